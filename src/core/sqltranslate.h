#pragma once
#include "backend.h"
#include <QString>
#include <QStringList>

// Maps the Jet SQL the windows send onto what SQLite understands. Everything that
// SQLite already accepts passes unchanged, so a failing statement still fails.
namespace sqltranslate {

struct Statement {
    enum class Kind { Plain, AlterColumnType };
    Kind kind = Kind::Plain;
    QString sql;      // Plain: the statement to run
    QString table;    // AlterColumnType: "alter table T alter column C type"
    QString column;
    QString type;
};

Statement translate(const QString &jetSql, db::Dialect dialect = db::Dialect::SQLite);

// Today as days since 1899-12-30, an SQLite expression.
QString todayExpression();

// A column type of the Jet and SQLite data definitions as PostgreSQL declares it.
QString serverType(const QString &type);

// Splits a script into its statements at semicolons outside literals.
QStringList splitScript(const QString &script);

// Double quotes around an identifier, for the statements the data layer writes itself.
QString quoteIdentifier(const QString &name);

// Replaces the declared type of one column in a CREATE TABLE text; empty when the column is not there.
QString replaceColumnType(const QString &createSql, const QString &column, const QString &type);

} // namespace sqltranslate
