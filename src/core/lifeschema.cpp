/*
 * Lists the upgrade steps for two tables and their indexes. Each step carries its kind, its name
 * and one CREATE statement. Each table's step comes before the indexes on it, so an index is never
 * created before its table exists.
 */
#include "lifeschema.h"

std::vector<schemaupgrade::Step> lifeschema::steps()
{
    using Step = schemaupgrade::Step;
    // The names and statements are UTF-8 literals and are turned into QString here.
    const auto table = [](const char *name, const char *sql) {
        return Step{Step::Kind::Table, QString::fromUtf8(name), {QString::fromUtf8(sql)}};
    };
    const auto index = [](const char *name, const char *sql) {
        return Step{Step::Kind::Index, QString::fromUtf8(name), {QString::fromUtf8(sql)}};
    };
    // The CHECK clauses do what SQLite's declared types do not. The typeof checks keep dates
    // stored as numbers, and the length checks cap the varchar columns. A NULL passes a CHECK: a
    // NULL 罚款 is accepted, while -5 fails 罚款 >= 0. 车辆状态.日期 leaves 'null' out of its list, so that
    // date cannot be empty.
    return {
        table("违章登记",
              "CREATE TABLE 违章登记 (\n"
              "  编号 integer PRIMARY KEY AUTOINCREMENT,\n"
              "  发生时间 datetime CHECK (typeof(发生时间) IN ('integer','real','null')),\n"
              "  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),\n"
              "  驾驶员 varchar(255) CHECK (length(驾驶员) <= 255),\n"
              "  地点 varchar(255) CHECK (length(地点) <= 255),\n"
              "  违章行为 varchar(255) CHECK (length(违章行为) <= 255),\n"
              "  罚款 double CHECK (typeof(罚款) IN ('integer','real','null')) CHECK (罚款 >= 0),\n"
              "  扣分 integer CHECK (typeof(扣分) IN ('integer','null')) CHECK (扣分 >= 0),\n"
              "  处理状态 varchar(10) CHECK (处理状态 IN ('未处理','已处理','已缴款')),\n"
              "  处理日期 datetime CHECK (typeof(处理日期) IN ('integer','real','null')),\n"
              "  经手人 varchar(255) CHECK (length(经手人) <= 255),\n"
              "  备注 longtext\n"
              ")"),
        index("违章登记_车牌时间罚款", "CREATE INDEX 违章登记_车牌时间罚款 ON 违章登记 (车牌号码, 发生时间, 罚款)"),
        index("违章登记_驾驶员时间", "CREATE INDEX 违章登记_驾驶员时间 ON 违章登记 (驾驶员, 发生时间)"),
        table("车辆状态",
              "CREATE TABLE 车辆状态 (\n"
              "  编号 integer PRIMARY KEY AUTOINCREMENT,\n"
              "  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),\n"
              "  状态 varchar(10) CHECK (状态 IN ('在用','停用','报废')),\n"
              "  日期 datetime CHECK (typeof(日期) IN ('integer','real')),\n"
              "  备注 varchar(255) CHECK (length(备注) <= 255),\n"
              "  经手人 varchar(255) CHECK (length(经手人) <= 255),\n"
              "  登记时间 datetime CHECK (typeof(登记时间) IN ('integer','real','null'))\n"
              ")"),
        index("车辆状态_车牌日期", "CREATE INDEX 车辆状态_车牌日期 ON 车辆状态 (车牌号码, 日期)"),
    };
}
