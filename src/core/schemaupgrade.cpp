/*
 * Builds the ordered list of schema steps (tables, indexes, triggers) the program needs, from
 * fixed sources and from callbacks other files register. It finds out which steps already exist in
 * SQLite's or PostgreSQL's catalog, and creates the missing ones, each in its own transaction.
 * Registrations go into a mutex-guarded registry made on first use. Separately, an older
 * database's version value picks a fixed list of ALTER and CREATE statements. missingNotice words
 * the missing steps for the user.
 */
#include "schemaupgrade.h"
#include "connection.h"
#include "dberror.h"
#include "lifeschema.h"
#include "sqltranslate.h"
#include "usertables.h"
#include "maintenanceschema.h"
#include "papertables.h"

#include <QLocale>
#include <mutex>

namespace {

// Ends every one of the three version lists, so each upgrade path also creates this table.
const QString kCreateCldt = QStringLiteral(
    "create table cldt(编号 counter,rq datetime,cphm char(20),jsy char(10),lxfs char(50),sfd char(50),mdd char(50),"
    "czhw char(200),fcsj datetime,ddsj datetime,bz char(100),zt char(10),cllx char(50))");

// Index 0 alters one column, indices 1 to 13 add columns, and index 14 creates the table; setA
// relies on this order.
QStringList setB()
{
    return {
        QStringLiteral("alter table 驾驶人员 alter COLUMN  何年参加工作 datetime"),
        QStringLiteral("alter table 驾驶人员 add COLUMN  民族 char(10)"),
        QStringLiteral("alter table 驾驶人员 add COLUMN  籍贯 char(20)"),
        QStringLiteral("alter table 驾驶人员 add COLUMN  学历 char(10)"),
        QStringLiteral("alter table 驾驶人员 add COLUMN  户口 char(50)"),
        QStringLiteral("alter table 驾驶人员 add COLUMN  婚否 char(10)"),
        QStringLiteral("alter table 驾驶人员 add COLUMN  身份证 char(20)"),
        QStringLiteral("alter table 驾驶人员 add COLUMN  血型 char(10)"),
        QStringLiteral("alter table 驾驶人员 add COLUMN  性格 char(10)"),
        QStringLiteral("alter table 驾驶人员 add COLUMN  档案号 char(10)"),
        QStringLiteral("alter table 驾驶人员 add COLUMN  发证机关 char(50)"),
        QStringLiteral("alter table 驾驶人员 add COLUMN  从业资格证号 char(30)"),
        QStringLiteral("alter table 驾驶人员 add COLUMN  从业资格证种类 char(20)"),
        QStringLiteral("alter table 驾驶人员 add COLUMN  备注 char(100)"),
        kCreateCldt,
    };
}

// Gives six statements of its own, then setB's thirteen added columns, then setB's column
// alteration, then the table: 21 in all.
QStringList setA()
{
    QStringList a{
        QStringLiteral("alter table 车辆登记 add COLUMN  车身颜色 char(10)"),
        QStringLiteral("alter table 使用记录 add COLUMN  截止日期 datetime"),
        QStringLiteral("alter table 使用记录 add column 驾驶员 char(10)"),
        QStringLiteral("alter table 使用记录 add column 起始里程 float"),
        QStringLiteral("alter table 使用记录 add column 终止里程 float"),
        QStringLiteral("alter table 使用记录 add column 行驶公里 float"),
    };
    const QStringList b = setB();
    // mid(1, 13) takes indices 1 to 13: the added columns without the alteration and without
    // kCreateCldt.
    a << b.mid(1, 13);
    a << b.first();
    a << kCreateCldt;
    return a;
}

// Reads the version value as a number with the system's decimal separator.
bool readVersion(const QString &text, double &value)
{
    // Only the first character of the system locale's decimal point is accepted as the separator.
    const QChar separator = QLocale::system().decimalPoint().at(0);
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Only digits, the separator and signs may appear: with a comma locale "6.1" is refused, and a
    // blank or spaces-only text has already returned false.
    for (const QChar c : t)
        if (!c.isDigit() && c != separator && c != QLatin1Char('+') && c != QLatin1Char('-'))
            return false;
    // Under a comma locale, "6,1" becomes "6.1" and "6," becomes "6.0".
    t.replace(separator, QLatin1Char('.'));
    if (t.endsWith(QLatin1Char('.')))
        t += QLatin1Char('0');
    bool ok = false;
    value = t.toDouble(&ok);
    return ok;
}

// Filled by registrations made while static objects are built: made on first use.
struct Registry {
    // Guards both vectors; registrations and the copy in steps() lock it.
    std::mutex mutex;
    std::vector<std::function<QList<schemaupgrade::SummedTable>()>> summed;
    std::vector<std::function<std::vector<schemaupgrade::Step>()>> steps;
};
Registry &registry()
{
    // A function-local static is built on first call, so a registration run from another file's
    // static initializer never finds it unbuilt.
    static Registry r;
    return r;
}

} // namespace

// Always returns true, which lets the call serve as a static variable's initializer.
bool schemaupgrade::registerSummedTables(std::function<QList<SummedTable>()> source)
{
    std::lock_guard lock(registry().mutex);
    registry().summed.push_back(std::move(source));
    return true;
}

bool schemaupgrade::registerSteps(std::function<std::vector<Step>()> source)
{
    std::lock_guard lock(registry().mutex);
    registry().steps.push_back(std::move(source));
    return true;
}

// Table "T" with amount column "金额" gives "T_车牌日期金额"; steps() creates the index under this name
// and present() looks it up by it.
QString schemaupgrade::summedIndexName(const SummedTable &table)
{
    return table.table + QStringLiteral("_车牌日期") + table.amount;
}

// Trigger leaves the switch, so it and any value outside the enum are described as a trigger.
QString schemaupgrade::Step::describe() const
{
    switch (kind) {
    case Kind::Table: return QStringLiteral("table ") + name;
    case Kind::Index: return QStringLiteral("index ") + name;
    case Kind::Trigger: break;
    }
    return QStringLiteral("trigger ") + name;
}

// Built afresh on each call. The order is the users' table, summed-table indexes, maintenance,
// life and paper tables, registered steps, then maintenance's later steps; apply() runs them in
// this order.
std::vector<schemaupgrade::Step> schemaupgrade::steps()
{
    std::vector<Step> list;
    // The users' password hashes and their unique names.
    list.push_back(Step{Step::Kind::Table, QString::fromUtf8(usertables::Table), usertables::createStatements()});
    // Per summed table one index on the plate, the date and the amount, which the totals
    // read without touching the rows.
    std::vector<std::function<QList<SummedTable>()>> sources;
    std::vector<std::function<std::vector<Step>()>> more;
    {
        std::lock_guard lock(registry().mutex);
        sources = registry().summed;
        more = registry().steps;
    }
    for (const auto &source : sources)
        for (const SummedTable &t : source()) {
            const QString name = summedIndexName(t);
            // For example "CREATE INDEX T_车牌日期金额 ON T (车牌号码, 日期, 金额)".
            list.push_back(Step{Step::Kind::Index, name,
                                {QStringLiteral("CREATE INDEX %1 ON %2 (车牌号码, 日期, %3)").arg(name, t.table, t.amount)}});
        }
    // The maintenance plans' tables.
    for (Step &step : maintenance::schemaSteps())
        list.push_back(std::move(step));
    // The traffic violations and the vehicles' states.
    for (Step &step : lifeschema::steps())
        list.push_back(std::move(step));
    // The papers attached to records and, apart, their bytes.
    for (Step &step : papertables::steps())
        list.push_back(std::move(step));
    for (const auto &source : more)
        for (Step &step : source())
            list.push_back(std::move(step));
    // Later additions, in the order they came.
    for (Step &step : maintenance::laterSteps())
        list.push_back(std::move(step));
    return list;
}

// Each step's filled tables in step order, with later duplicates removed.
QStringList schemaupgrade::filledTables()
{
    QStringList tables;
    for (const Step &step : steps())
        tables << step.fills;
    tables.removeDuplicates();
    return tables;
}

bool schemaupgrade::present(db::Backend *db, const Step &step)
{
    // A step's own check, when it has one, decides alone; otherwise the name is looked up in the
    // catalog.
    if (step.check)
        return step.check(db);
    const bool file = db->dialect() == db::Dialect::SQLite;
    QString sql;
    if (step.kind == Step::Kind::Table)
        sql = file ? QStringLiteral("select 1 from sqlite_master where type='table' and name=?")
                   : QStringLiteral("select 1 from pg_tables where schemaname=current_schema() and tablename=?");
    else
        sql = file ? QStringLiteral("select 1 from sqlite_master where type='index' and name=?")
                   : QStringLiteral("select 1 from pg_indexes where schemaname=current_schema() and indexname=?");
    Statement st(db, sql);
    st.bind(1, step.name);
    // True when the catalog gave back a row for the name.
    return st.step();
}

// Each step is checked outside any transaction, so the result reflects the database only at the
// time of the call.
std::vector<schemaupgrade::Step> schemaupgrade::missing(db::Backend *db)
{
    std::vector<Step> out;
    for (const Step &step : steps())
        if (!present(db, step))
            out.push_back(step);
    return out;
}

std::vector<schemaupgrade::Step> schemaupgrade::apply(db::Backend *db)
{
    std::vector<Step> taken;
    for (const Step &step : steps()) {
        // Looked at again inside the transaction: a second desk or makedb may have made it meanwhile.
        bool made = false;
        db->inTransaction([&] {
            if (present(db, step))
                return;
            const bool file = db->dialect() == db::Dialect::SQLite;
            // Native steps run their server statements on PostgreSQL and their plain statements on
            // SQLite; other steps are translated for the dialect.
            const QStringList &statements = step.native && !file ? step.serverStatements : step.statements;
            for (const QString &statement : statements) {
                Statement st(db, step.native ? statement : sqltranslate::translate(statement, db->dialect()).sql);
                // Stepped until done, so a statement that gives back rows is run to its end.
                while (st.step()) {
                }
            }
            made = true;
        });
        // Only steps created by this call are returned; steps found present inside the transaction
        // are skipped.
        if (made)
            taken.push_back(step);
    }
    return taken;
}

// "5" gives setA, "6.1" gives setB, "6.2" only the cldt table, and "7" nothing. Text that is not a
// number gives nothing, with *isNumber false; isNumber may be null.
QStringList schemaupgrade::versionStatements(const QString &versionValue, bool *isNumber)
{
    double v = 0;
    const bool ok = readVersion(versionValue, v);
    if (isNumber)
        *isNumber = ok;
    if (!ok)
        return {};
    if (v <= 6.0)
        return setA();
    if (v <= 6.1)
        return setB();
    if (v <= 6.2)
        return {kCreateCldt};
    return {};
}

// A missing table X and index Y are listed as "表 X、索引 Y"; any kind other than table or index is
// named as a trigger.
QString schemaupgrade::missingNotice(const std::vector<Step> &missing)
{
    QStringList items;
    for (const Step &step : missing)
        items << (step.kind == Step::Kind::Table   ? QStringLiteral("表 %1")
                  : step.kind == Step::Kind::Index ? QStringLiteral("索引 %1")
                                                   : QStringLiteral("触发器 %1"))
                     .arg(step.name);
    return QStringLiteral("服务器上的数据库还缺少本版本需要的内容：\n%1\n\n"
                          "程序不在服务器上建表、建索引或建触发器，用到它们的功能可能无法使用或较慢。"
                          "请数据库管理员运行 makedb --server 把数据库升级到本版本。")
        .arg(items.join(QStringLiteral("、")));
}
