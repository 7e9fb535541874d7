/*
 * Builds the upgrade steps that create the three paper tables: the description of each paper, its
 * bytes kept apart under the same number, and the link from a reminder to its paper.
 */
#include "papertables.h"

std::vector<schemaupgrade::Step> papertables::steps()
{
    using Step = schemaupgrade::Step;
    // Each step names its table and lists its statements in order. The index on 归属 and 归属键 comes
    // after the create, which it needs. The CHECKs refuse a value that is too long or of another
    // storage type.
    return {
        Step{Step::Kind::Table, QString::fromUtf8(Table),
             {QStringLiteral("create table 附件 (编号 integer primary key, "
                             "归属 varchar(20) CHECK (length(归属) <= 20), "
                             "归属键 varchar(255) CHECK (length(归属键) <= 255), "
                             "文件名 varchar(255) CHECK (length(文件名) <= 255), "
                             "类型 varchar(100) CHECK (length(类型) <= 100), "
                             "大小 integer CHECK (typeof(大小) IN ('integer','null')), "
                             "添加时间 datetime CHECK (typeof(添加时间) IN ('integer','real','null')), "
                             "添加人 varchar(50) CHECK (length(添加人) <= 50), "
                             "缩略图 blob)"),
              QStringLiteral("create index 附件_归属 on 附件 (归属, 归属键)")}},
        Step{Step::Kind::Table, QString::fromUtf8(ContentTable),
             {QStringLiteral("create table 附件内容 (附件编号 integer primary key, 内容 blob)")}},
        Step{Step::Kind::Table, QString::fromUtf8(ReminderTable),
             {QStringLiteral("create table 提醒附件 (提醒 integer primary key, 附件编号 integer)")}},
    };
}
