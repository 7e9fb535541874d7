#include "maintenanceschema.h"

namespace maintenance {

namespace {

using Step = schemaupgrade::Step;

QStringList itemTable()
{
    QStringList s{QStringLiteral(
        "CREATE TABLE 保养项目 (\n"
        "  项目名称 varchar(50) CHECK (length(项目名称) <= 50),\n"
        "  间隔公里 double CHECK (typeof(间隔公里) IN ('integer','real','null')),\n"
        "  间隔月数 integer CHECK (typeof(间隔月数) IN ('integer','null')),\n"
        "  提前公里 double CHECK (typeof(提前公里) IN ('integer','real','null')),\n"
        "  提前天数 integer CHECK (typeof(提前天数) IN ('integer','null')),\n"
        "  车辆类型 varchar(50) CHECK (length(车辆类型) <= 50),\n"
        "  备注 varchar(255) CHECK (length(备注) <= 255)\n"
        ")")};
    // The common items, which the office may change or remove.
    const char *rows[] = {
        "'机油机滤', 5000, 6, 500, 15",  "'空气滤清器', 20000, 12, 1000, 30", "'轮胎换位', 10000, null, 500, null",
        "'刹车油', 40000, 24, 2000, 30", "'二级维护', 15000, 6, 1000, 15",
    };
    for (const char *row : rows)
        s << QStringLiteral("INSERT INTO 保养项目 (项目名称, 间隔公里, 间隔月数, 提前公里, 提前天数) VALUES (%1)").arg(QString::fromUtf8(row));
    return s;
}

} // namespace

std::vector<Step> schemaSteps()
{
    std::vector<Step> steps;
    steps.push_back({Step::Kind::Table, QStringLiteral("保养项目"), itemTable()});
    steps.push_back({Step::Kind::Table, QStringLiteral("保养计划"),
                     {QStringLiteral("CREATE TABLE 保养计划 (\n"
                                     "  编号 integer PRIMARY KEY AUTOINCREMENT,\n"
                                     "  车牌号码 varchar(50) CHECK (length(车牌号码) <= 50),\n"
                                     "  项目名称 varchar(50) CHECK (length(项目名称) <= 50),\n"
                                     "  间隔公里 double CHECK (typeof(间隔公里) IN ('integer','real','null')),\n"
                                     "  间隔月数 integer CHECK (typeof(间隔月数) IN ('integer','null')),\n"
                                     "  提前公里 double CHECK (typeof(提前公里) IN ('integer','real','null')),\n"
                                     "  提前天数 integer CHECK (typeof(提前天数) IN ('integer','null')),\n"
                                     "  上次日期 datetime CHECK (typeof(上次日期) IN ('integer','real','null')),\n"
                                     "  上次里程 double CHECK (typeof(上次里程) IN ('integer','real','null')),\n"
                                     "  下次日期 datetime CHECK (typeof(下次日期) IN ('integer','real','null')),\n"
                                     "  暂停 integer CHECK (typeof(暂停) IN ('integer','null')),\n"
                                     "  备注 varchar(255) CHECK (length(备注) <= 255)\n"
                                     ")"),
                      QStringLiteral("CREATE INDEX 保养计划_车牌 ON 保养计划 (车牌号码)")}});
    steps.push_back({Step::Kind::Table, QStringLiteral("保养记录"),
                     {QStringLiteral("CREATE TABLE 保养记录 (\n"
                                     "  编号 integer PRIMARY KEY AUTOINCREMENT,\n"
                                     "  计划编号 integer CHECK (typeof(计划编号) IN ('integer','null')),\n"
                                     "  车牌号码 varchar(50) CHECK (length(车牌号码) <= 50),\n"
                                     "  项目名称 varchar(50) CHECK (length(项目名称) <= 50),\n"
                                     "  日期 datetime CHECK (typeof(日期) IN ('integer','real','null')),\n"
                                     "  里程 double CHECK (typeof(里程) IN ('integer','real','null')),\n"
                                     "  备注 varchar(255) CHECK (length(备注) <= 255)\n"
                                     ")"),
                      QStringLiteral("CREATE INDEX 保养记录_车牌 ON 保养记录 (车牌号码, 日期)")}});
    steps.push_back({Step::Kind::Table, QStringLiteral("里程读数"),
                     {QStringLiteral("CREATE TABLE 里程读数 (\n"
                                     "  编号 integer PRIMARY KEY AUTOINCREMENT,\n"
                                     "  车牌号码 varchar(50) CHECK (length(车牌号码) <= 50),\n"
                                     "  日期 datetime CHECK (typeof(日期) IN ('integer','real','null')),\n"
                                     "  读数 double CHECK (typeof(读数) IN ('integer','real','null')),\n"
                                     "  搁置 integer CHECK (typeof(搁置) IN ('integer','null')),\n"
                                     "  备注 varchar(255) CHECK (length(备注) <= 255)\n"
                                     ")"),
                      QStringLiteral("CREATE INDEX 里程读数_车牌 ON 里程读数 (车牌号码, 读数)")}});
    steps.push_back({Step::Kind::Index, QStringLiteral("使用记录_车牌终止里程"),
                     {QStringLiteral("CREATE INDEX 使用记录_车牌终止里程 ON 使用记录 (车牌号码, 终止里程)")}});
    steps.push_back({Step::Kind::Index, QStringLiteral("维修费用_车牌日期里程表读数"),
                     {QStringLiteral("CREATE INDEX 维修费用_车牌日期里程表读数 ON 维修费用 (车牌号码, 日期, 里程表读数)")}});
    return steps;
}

std::vector<Step> laterSteps()
{
    return {{Step::Kind::Index, QStringLiteral("使用记录_发车日期车牌终止里程"),
             {QStringLiteral("CREATE INDEX 使用记录_发车日期车牌终止里程 ON 使用记录 (发车日期, 车牌号码, 终止里程)")}}};
}

} // namespace maintenance
