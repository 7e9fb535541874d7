/*
 * Builds the maintenance tables for the schema upgrader and keeps a per-plate odometer table,
 * 当前里程, in step with three source tables. schemaSteps creates the item, plan, record and
 * typed-reading tables with their indexes. laterSteps adds one more index and one step that
 * creates 当前里程, installs triggers for SQLite or PostgreSQL, and then refills the table from the
 * rows. Each entry of OdometerSources supplies the SQL for one plate's reading; its triggers store
 * that reading in the source's own column and set 里程 to the highest of the three. odometerKept
 * checks that every part exists, and odometerDifferences compares the kept values with values
 * computed afresh.
 */
#include "maintenanceschema.h"
#include "connection.h"
#include "dberror.h"

#include <cmath>

namespace maintenance {

namespace {

using Step = schemaupgrade::Step;

// Returns the item table's CREATE followed by one INSERT per common item, to be run in that order.
// The typeof CHECKs keep numeric columns to numbers or null, since SQLite lets any column hold any
// type.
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
    // Each row fills only the first five columns, so 车辆类型 and 备注 stay null; the row texts are
    // fixed literals placed into the VALUES list as they are.
    for (const char *row : rows)
        s << QStringLiteral("INSERT INTO 保养项目 (项目名称, 间隔公里, 间隔月数, 提前公里, 提前天数) VALUES (%1)").arg(QString::fromUtf8(row));
    return s;
}

} // namespace

// Returns the new tables in creation order. Each Table step carries its CREATE TABLE and then its
// index.
std::vector<Step> schemaSteps()
{
    std::vector<Step> steps;
    steps.push_back({Step::Kind::Table, QStringLiteral("保养项目"), itemTable()});
    // 上次日期 and 下次日期 are declared datetime, but their CHECKs admit only integer, real or null, so
    // dates are stored as numbers.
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
    // 计划编号 is a plain checked integer with no constraint tying it to 保养计划; the index is on the
    // plate, then the date.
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
    // Rows whose 搁置 is anything but 0 or null are left out of typedReadingSql; the (车牌号码, 读数)
    // index suits its max() for one plate.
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
    // These two indexes sit on tables this file doesn't create; their columns follow the WHERE and
    // ORDER BY of tripReadingSql and repairReadingSql.
    steps.push_back({Step::Kind::Index, QStringLiteral("使用记录_车牌终止里程"),
                     {QStringLiteral("CREATE INDEX 使用记录_车牌终止里程 ON 使用记录 (车牌号码, 终止里程)")}});
    steps.push_back({Step::Kind::Index, QStringLiteral("维修费用_车牌日期里程表读数"),
                     {QStringLiteral("CREATE INDEX 维修费用_车牌日期里程表读数 ON 维修费用 (车牌号码, 日期, 里程表读数)")}});
    return steps;
}

// The kept table's name, also used as the odometer step's name and in its fills list.
const QString OdometerTable = QStringLiteral("当前里程");

namespace {

// The stored text of 里程表读数 is a number when this holds; both engines read it alike.
QString numericText(const QString &column)
{
    // Wraps the column in ten nested replace() calls, one per digit. For ' 123.5 ', stripping
    // every digit leaves '.', so it counts as a number; '1.2.3' leaves '..' and '12a' leaves 'a',
    // so neither does. Blank text and a lone '.' are refused first.
    QString stripped = QStringLiteral("trim(%1)").arg(column);
    for (char digit = '0'; digit <= '9'; ++digit)
        stripped = QStringLiteral("replace(%1, '%2', '')").arg(stripped).arg(QChar::fromLatin1(digit));
    return QStringLiteral("(trim(%1) <> '' and trim(%1) <> '.' and %2 in ('', '.'))").arg(column, stripped);
}

// One source of the kept odometer: its table, the kept column, the columns whose change moves
// it and its reading for a plate.
struct OdometerSource {
    QString table;
    QString column;
    QString watched;
    QString (*reading)(const QString &plate);
};

// Each column must be one of the three kept columns made by createOdometer, because rebuild and
// odometerDifferences spell 行程, 维修 and 录入 directly. watched lists the plate and every column the
// reading uses, so updates to any other column fire no trigger.
const OdometerSource OdometerSources[] = {
    {QStringLiteral("使用记录"), QStringLiteral("行程"), QStringLiteral("车牌号码, 终止里程"), tripReadingSql},
    {QStringLiteral("维修费用"), QStringLiteral("维修"), QStringLiteral("车牌号码, 日期, 里程表读数"), repairReadingSql},
    {QStringLiteral("里程读数"), QStringLiteral("录入"), QStringLiteral("车牌号码, 读数, 搁置"), typedReadingSql},
};

// Gives names such as 使用记录_当前里程. The SQLite triggers add _增, _删 or _改; the server uses the name
// whole for its trigger function and adds _重算 and _清空.
QString triggerName(const OdometerSource &s)
{
    return s.table + QStringLiteral("_当前里程");
}

// The highest of the kept columns, the other two as the row holds them and this one as given.
QString highest(const OdometerSource &s, const QString &value, bool file)
{
    // Example for the 维修 source, given excluded.维修 = 100 with 行程 null and 录入 200: the file form's
    // three coalesces give 100, 100 and 200, so the max is 200. Only when all three are null is
    // the result null. The server's greatest() already skips nulls.
    QStringList values;
    for (const OdometerSource &o : OdometerSources)
        values << (o.column == s.column ? value : o.column);
    if (!file)
        return QStringLiteral("greatest(%1)").arg(values.join(QStringLiteral(", ")));
    // The file's max() of several is null when one is: each argument falls back on the others.
    return QStringLiteral("max(coalesce(%1, %2, %3), coalesce(%2, %3, %1), coalesce(%3, %1, %2))").arg(values[0], values[1], values[2]);
}

// The plate's value of one source made again from its rows, the plate's row made where it is
// missing; guard is a further condition.
QString fileRemake(const OdometerSource &s, const QString &plate, const QString &guard)
{
    // The SELECT yields a row only when the plate is not null and the guard holds, so a null plate
    // writes nothing. This WHERE is also what SQLite needs before ON CONFLICT in an INSERT…SELECT.
    // A new plate gets the reading as both its column and 里程. In DO UPDATE, bare names are the
    // existing row's, so 里程 becomes the highest of its other two columns and the new value.
    return QStringLiteral("insert into 当前里程 (车牌号码, %1, 里程) select %2, t.v, t.v from (select %3 as v) as t where %2 is not null%4 "
                          "on conflict (车牌号码) do update set %1 = excluded.%1, 里程 = %5")
        .arg(s.column, plate, s.reading(plate), guard, highest(s, QStringLiteral("excluded.") + s.column, true));
}

QStringList fileTriggers(const OdometerSource &s)
{
    // Each trigger is dropped before it is created, so running the step again replaces it. On an
    // update, the old plate is redone first, but only when the plate itself changed, because its
    // rows just lost this one; then the new plate is redone. `is not` compares nulls safely.
    const QString name = triggerName(s);
    return {QStringLiteral("drop trigger if exists %1_增").arg(name), QStringLiteral("drop trigger if exists %1_删").arg(name),
            QStringLiteral("drop trigger if exists %1_改").arg(name),
            QStringLiteral("create trigger %1_增 after insert on %2 when new.车牌号码 is not null begin\n%3;\nend")
                .arg(name, s.table, fileRemake(s, QStringLiteral("new.车牌号码"), {})),
            QStringLiteral("create trigger %1_删 after delete on %2 when old.车牌号码 is not null begin\n%3;\nend")
                .arg(name, s.table, fileRemake(s, QStringLiteral("old.车牌号码"), {})),
            QStringLiteral("create trigger %1_改 after update of %2 on %3 begin\n%4;\n%5;\nend")
                .arg(name, s.watched, s.table,
                     fileRemake(s, QStringLiteral("old.车牌号码"), QStringLiteral(" and old.车牌号码 is not new.车牌号码")),
                     fileRemake(s, QStringLiteral("new.车牌号码"), {}))};
}

QStringList serverTriggers(const OdometerSource &s)
{
    const QString name = triggerName(s);
    // Inside the body, the no-op upsert creates or locks the plate's row. The UPDATE then sets
    // this source's column to the reading and 里程 to the highest of that reading and the row's
    // other two columns, which PostgreSQL reads as they stood before the update.
    const QString remake = name + QStringLiteral("_重算");
    // The plate's row is taken first, made where it is missing: a second desk writing the same
    // vehicle waits for this one to commit, and its next statement then reads this one's rows.
    // One row lock for one plate, upserted by plate.
    const QString body = QStringLiteral(
        "begin\n"
        "  if p is null then return; end if;\n"
        "  insert into 当前里程 (车牌号码) values (p) on conflict (车牌号码) do update set %1 = 当前里程.%1;\n"
        "  update 当前里程 set %1 = t.v, 里程 = %2 from (select %3 as v) as t where 当前里程.车牌号码 = p;\n"
        "end")
                             .arg(s.column, highest(s, QStringLiteral("t.v"), false), s.reading(QStringLiteral("p")));
    // Calls the 重算 function for each plate a row change touches: the old plate on delete, the new
    // plate on insert, and both on a plate change. Returning null is ignored for AFTER row
    // triggers.
    const QString trigger = QStringLiteral(
        "begin\n"
        "  if tg_op = 'DELETE' then\n"
        "    perform %1(old.车牌号码);\n"
        "  elsif tg_op = 'UPDATE' then\n"
        "    if old.车牌号码 is distinct from new.车牌号码 then\n"
        "      perform %1(old.车牌号码);\n"
        "    end if;\n"
        "    perform %1(new.车牌号码);\n"
        "  else\n"
        "    perform %1(new.车牌号码);\n"
        "  end if;\n"
        "  return null;\n"
        "end")
                                .arg(remake);
    // Written with their owner's rights: a desk needs only to read the values.
    const QString definer = QStringLiteral("language plpgsql security definer set search_path from current");
    // A truncate leaves the source with no rows, so 清空 sets this source's column to null in every
    // kept row and 里程 to the highest of the other two; the rows themselves stay.
    return {QStringLiteral("create or replace function %1(p varchar) returns void %2 as $$\n%3\n$$").arg(remake, definer, body),
            QStringLiteral("create or replace function %1() returns trigger %2 as $$\n%3\n$$").arg(name, definer, trigger),
            QStringLiteral("create or replace function %1_清空() returns trigger %2 as $$\nbegin\n  update 当前里程 set %3 = null, 里程 = %4;\n"
                           "  return null;\nend\n$$")
                .arg(name, definer, s.column, highest(s, QStringLiteral("null::double precision"), false)),
            QStringLiteral("drop trigger if exists %1 on %2").arg(name, s.table),
            QStringLiteral("drop trigger if exists %1_清空 on %2").arg(name, s.table),
            QStringLiteral("create trigger %1 after insert or delete or update of %2 on %3 for each row execute function %1()")
                .arg(name, s.watched, s.table),
            QStringLiteral("create trigger %1_清空 after truncate on %2 for each statement execute function %1_清空()").arg(name, s.table)};
}

// Every plate with a row in any of the sources.
QString sourcePlates()
{
    // union already removes duplicates; distinct and the null filter leave each non-null plate
    // once.
    QStringList parts;
    for (const OdometerSource &s : OdometerSources)
        parts << QStringLiteral("select 车牌号码 from %1").arg(s.table);
    return QStringLiteral("(select distinct 车牌号码 from (%1) u where 车牌号码 is not null)").arg(parts.join(QStringLiteral(" union ")));
}

// The values of every plate from the rows, as the columns of the kept table.
QString fromRowsSql()
{
    // Each reading is a correlated subquery on p.车牌号码, null where the plate has no usable row in
    // that source.
    QStringList readings;
    for (const OdometerSource &s : OdometerSources)
        readings << QStringLiteral("%1 as %2").arg(s.reading(QStringLiteral("p.车牌号码")), s.column);
    return QStringLiteral("select p.车牌号码, %1 from %2 p").arg(readings.join(QStringLiteral(", ")), sourcePlates());
}

QStringList rebuild(bool file)
{
    // Empties the kept table and refills it from the rows, so plates with no source rows lose
    // their row. A separate UPDATE then sets 里程 from the three columns, null where all three are
    // null.
    QStringList values;
    for (const OdometerSource &o : OdometerSources)
        values << o.column;
    const QString all = file ? QStringLiteral("max(coalesce(行程, 维修, 录入), coalesce(维修, 录入, 行程), coalesce(录入, 行程, 维修))")
                             : QStringLiteral("greatest(行程, 维修, 录入)");
    return {QStringLiteral("delete from 当前里程"),
            QStringLiteral("insert into 当前里程 (车牌号码, %1) %2").arg(values.join(QStringLiteral(", ")), fromRowsSql()),
            QStringLiteral("update 当前里程 set 里程 = %1").arg(all)};
}

QString createOdometer(bool file)
{
    // `if not exists` leaves an existing table and its rows alone; the rebuild run after it
    // replaces those rows.
    const QString real = file ? QStringLiteral("double") : QStringLiteral("double precision");
    // With its row identity, indexed, as every table the program's lists may read.
    return QStringLiteral("create table if not exists 当前里程 (车牌号码 varchar(255) not null primary key, 行程 %1, 维修 %1, "
                          "录入 %1, 里程 %1%2)")
        .arg(real, file ? QString() : QStringLiteral(", rowid bigserial unique"));
}

bool odometerPresent(db::Backend *db)
{
    // SQLite needs all nine named triggers, three per source, plus the table. The query returns 1
    // only when both hold.
    if (db->dialect() == db::Dialect::SQLite) {
        QStringList names;
        for (const OdometerSource &s : OdometerSources)
            for (const char16_t *suffix : {u"_增", u"_删", u"_改"})
                names << QStringLiteral("'%1'").arg(triggerName(s) + QString::fromUtf16(suffix));
        Statement st(db, QStringLiteral("select (select count(*) from sqlite_master where type = 'trigger' and name in (%1)) = %2 "
                                        "and exists (select 1 from sqlite_master where type = 'table' and name = '当前里程')")
                             .arg(names.join(QStringLiteral(", ")))
                             .arg(names.size()));
        // Getting no row, or any value other than 1, counts as absent.
        return st.step() && st.columnInt64(0) == 1;
    }
    // On the server, both triggers of each source must exist in the current schema, with internal
    // triggers left out. The table, every 重算(varchar) function and select rights on the table are
    // also required.
    QStringList names, functions;
    for (const OdometerSource &s : OdometerSources) {
        names << QStringLiteral("'%1'").arg(triggerName(s)) << QStringLiteral("'%1_清空'").arg(triggerName(s));
        functions << QStringLiteral("to_regprocedure('%1_重算(varchar)') is not null").arg(triggerName(s));
    }
    Statement st(db, QStringLiteral("select (select count(*) from pg_trigger t join pg_class c on c.oid = t.tgrelid "
                                    "where c.relnamespace = current_schema()::regnamespace and t.tgname in (%1) and not t.tgisinternal) = %2 "
                                    "and to_regclass('当前里程') is not null and %3 and has_table_privilege('当前里程', 'select')")
                         .arg(names.join(QStringLiteral(", ")))
                         .arg(names.size())
                         .arg(functions.join(QStringLiteral(" and "))));
    return st.step() && st.columnInt64(0) == 1;
}

} // namespace

// plate is SQL text, such as a column or parameter name, inserted as it stands.
QString tripReadingSql(const QString &plate)
{
    return QStringLiteral("(select max(终止里程) from 使用记录 where 车牌号码 = %1)").arg(plate);
}

// Ordering by text length and then by text makes '10500' win over '9800' on the same date, since
// longer digit text is the larger number.
QString repairReadingSql(const QString &plate)
{
    // The reading of the latest repair (the garage's last word): the latest date, then the
    // longer and the greater text; none when that text is no number.
    return QStringLiteral("(select case when %1 then cast(trim(里程表读数) as double precision) end from 维修费用 "
                          "where 车牌号码 = %2 and 日期 is not null and 里程表读数 is not null "
                          "order by 日期 desc, length(trim(里程表读数)) desc, trim(里程表读数) desc limit 1)")
        .arg(numericText(QStringLiteral("里程表读数")), plate);
}

// A null 搁置 counts as not set aside.
QString typedReadingSql(const QString &plate)
{
    return QStringLiteral("(select max(读数) from 里程读数 where 车牌号码 = %1 and coalesce(搁置, 0) = 0)").arg(plate);
}

// Any DbError raised while checking reads as not kept.
bool odometerKept(db::Backend *db)
{
    try {
        return odometerPresent(db);
    } catch (const DbError &) {
        return false;
    }
}

// Returns one line for each plate and column where 当前里程 and a fresh computation from the rows
// disagree, and an empty list when they match. It only reads.
QStringList odometerDifferences(db::Backend *db)
{
    using Values = QList<QVariant>;
    // Maps plate text to result columns 1 through 4, each a double or null; a plate appearing
    // twice would keep its last row.
    const auto read = [&](const QString &sql) {
        QHash<QString, Values> rows;
        Statement st(db, sql);
        while (st.step()) {
            Values v;
            for (int c = 1; c <= 4; ++c)
                v << (st.columnType(c) == db::ColumnType::Null ? QVariant() : QVariant(st.columnDouble(c)));
            rows.insert(st.columnText(0), v);
        }
        return rows;
    };
    // The same highest-of-three used by rebuild, in each dialect's form.
    const QString all = db->dialect() == db::Dialect::SQLite
                            ? QStringLiteral("max(coalesce(行程, 维修, 录入), coalesce(维修, 录入, 行程), coalesce(录入, 行程, 维修))")
                            : QStringLiteral("greatest(行程, 维修, 录入)");
    const QHash<QString, Values> fromRows = read(QStringLiteral("select 车牌号码, 行程, 维修, 录入, %1 from (%2) r").arg(all, fromRowsSql()));
    const QHash<QString, Values> kept = read(QStringLiteral("select 车牌号码, 行程, 维修, 录入, 里程 from 当前里程"));
    const QStringList names{QStringLiteral("行程"), QStringLiteral("维修"), QStringLiteral("录入"), QStringLiteral("里程")};
    // Plates from both sides, sorted and deduplicated so the output order is stable.
    QStringList plates = fromRows.keys() + kept.keys();
    plates.sort();
    plates.removeDuplicates();
    QStringList out;
    const Values none{QVariant(), QVariant(), QVariant(), QVariant()};
    for (const QString &plate : std::as_const(plates)) {
        // A plate whose rows are all gone may keep its row with nothing in it.
        const Values a = kept.value(plate, none), b = fromRows.value(plate, none);
        for (int i = 0; i < 4; ++i) {
            // Values agree when both are null, or when neither is and they differ by under 1e-9.
            // For example, kept null against rows 1200 gives "P 录入: kept null, rows 1200".
            const bool same = a[i].isNull() == b[i].isNull() && (a[i].isNull() || std::abs(a[i].toDouble() - b[i].toDouble()) < 1e-9);
            if (!same)
                out << QStringLiteral("%1 %2: kept %3, rows %4")
                           .arg(plate, names[i], a[i].isNull() ? QStringLiteral("null") : QString::number(a[i].toDouble(), 'g', 17),
                                b[i].isNull() ? QStringLiteral("null") : QString::number(b[i].toDouble(), 'g', 17));
        }
    }
    return out;
}

// The 发车日期 index comes first. The odometer step then holds SQLite's statements and the server's
// separately, each as table, per-source triggers, then rebuild. The rebuild is last so the values
// are recomputed with every trigger already in place.
std::vector<Step> laterSteps()
{
    std::vector<Step> steps{{Step::Kind::Index, QStringLiteral("使用记录_发车日期车牌终止里程"),
                             {QStringLiteral("CREATE INDEX 使用记录_发车日期车牌终止里程 ON 使用记录 (发车日期, 车牌号码, 终止里程)")}}};
    // The kept odometer: its table, its triggers and its values from the rows, made again
    // together whenever a part is missing.
    Step odometer{Step::Kind::Trigger, OdometerTable, {createOdometer(true)}};
    odometer.native = true;
    // `set local` keeps the raised message level to the current transaction, hiding the notices
    // that `drop … if exists` gives for missing objects.
    odometer.serverStatements << QStringLiteral("set local client_min_messages = warning") << createOdometer(false);
    for (const OdometerSource &s : OdometerSources) {
        odometer.statements << fileTriggers(s);
        odometer.serverStatements << serverTriggers(s);
    }
    odometer.statements << rebuild(true);
    odometer.serverStatements << rebuild(false);
    // Unlike odometerKept, this check calls odometerPresent directly and does not turn a DbError
    // into false.
    odometer.check = [](db::Backend *db) { return odometerPresent(db); };
    odometer.fills = {OdometerTable};
    steps.push_back(std::move(odometer));
    return steps;
}

} // namespace maintenance
