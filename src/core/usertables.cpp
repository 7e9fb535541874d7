/*
 * Gives the password table's DDL: case-insensitive unique user names, length-checked columns, and
 * a manager flag that must be an integer or null.
 */
#include "usertables.h"

QStringList usertables::createStatements()
{
    return {
        QStringLiteral("create table 用户口令 (职员姓名 varchar(50) COLLATE NOCASE CHECK (length(职员姓名) <= 50), "
                       "口令散列 varchar(255) CHECK (length(口令散列) <= 255), "
                       "管理员 integer CHECK (typeof(管理员) IN ('integer','null')))"),
        QStringLiteral("create unique index 用户口令_姓名 on 用户口令 (职员姓名)"),
    };
}

