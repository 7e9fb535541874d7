#include "keptsums.h"
#include "connection.h"
#include "dberror.h"
#include "feekinds.h"

#include <QDate>
#include <QHash>
#include <cmath>

using namespace Qt::StringLiterals;

const QString keptsums::ExpenseSums = u"月度费用合计"_s;
const QString keptsums::TripSums = u"月度出车合计"_s;

namespace keptsums {

namespace {

// One summed figure: the column it is kept in, the aggregate over a month's rows, and for a
// row added alone its value (ROW. standing for the row) and how it joins the month's.
struct Figure {
    enum class Join { Sum, Min, Max, None };
    QString column;
    QString aggregate;
    QString row;
    Join join = Join::Sum;
};

// A table whose rows are summed by plate and month.
struct Source {
    QString table;
    QString date;
    QString sums;         // the table of the sums
    QString kind;         // the value of 种类, for the expense kinds; empty for the trips
    QList<Figure> figures;
    QStringList watched;  // the columns whose change moves the sums
};

QList<Source> sources()
{
    QList<Source> list;
    const QString litres = u"coalesce(外购油量,0)+coalesce(厂内加油量,0)"_s;
    const QString none = u"cast(null as double precision)"_s;
    for (const FeeKindInfo &k : feeKinds()) {
        const bool fuel = k.kind == FeeKind::Fuel;
        Source s{k.table, u"日期"_s, ExpenseSums, k.table, {}, {u"车牌号码"_s, u"日期"_s, k.summedColumn}};
        const Figure noLitres{{}, none, none, Figure::Join::None};
        s.figures = {{u"金额"_s, u"sum(%1)"_s.arg(k.summedColumn), u"ROW."_s + k.summedColumn},
                     {u"笔数"_s, u"count(*)"_s, u"1"_s},
                     fuel ? Figure{u"外购油量"_s, u"sum(外购油量)"_s, u"ROW.外购油量"_s} : noLitres,
                     fuel ? Figure{u"厂内加油量"_s, u"sum(厂内加油量)"_s, u"ROW.厂内加油量"_s} : noLitres,
                     fuel ? Figure{u"油量"_s, u"sum(%1)"_s.arg(litres), u"coalesce(ROW.外购油量,0)+coalesce(ROW.厂内加油量,0)"_s}
                          : noLitres};
        s.figures[2].column = u"外购油量"_s;
        s.figures[3].column = u"厂内加油量"_s;
        s.figures[4].column = u"油量"_s;
        if (fuel)
            s.watched << u"外购油量"_s << u"厂内加油量"_s;
        list << s;
    }
    Source trips{u"使用记录"_s, u"发车日期"_s, TripSums, {}, {},
                 {u"车牌号码"_s, u"发车日期"_s, u"行驶公里"_s, u"起始里程"_s, u"终止里程"_s}};
    using J = Figure::Join;
    trips.figures = {{u"行驶公里"_s, u"sum(行驶公里)"_s, u"ROW.行驶公里"_s},
                     {u"出车次数"_s, u"count(*)"_s, u"1"_s},
                     {u"未填公里次数"_s, u"sum(case when coalesce(行驶公里,0) <= 0 then 1 else 0 end)"_s,
                      u"(case when coalesce(ROW.行驶公里,0) <= 0 then 1 else 0 end)"_s},
                     {u"起始最低"_s, u"min(case when 起始里程 > 0 then 起始里程 end)"_s,
                      u"(case when ROW.起始里程 > 0 then ROW.起始里程 end)"_s, J::Min},
                     {u"起始最高"_s, u"max(case when 起始里程 > 0 then 起始里程 end)"_s,
                      u"(case when ROW.起始里程 > 0 then ROW.起始里程 end)"_s, J::Max},
                     {u"终止最低"_s, u"min(case when 终止里程 > 0 then 终止里程 end)"_s,
                      u"(case when ROW.终止里程 > 0 then ROW.终止里程 end)"_s, J::Min},
                     {u"终止最高"_s, u"max(case when 终止里程 > 0 then 终止里程 end)"_s,
                      u"(case when ROW.终止里程 > 0 then ROW.终止里程 end)"_s, J::Max}};
    list << trips;
    return list;
}

// The month of a date value, its first day and the first day of the next, as each engine
// reads days since 1899-12-30. The file's engine knows no day before year 0 or after 9999;
// the server takes the years 1 to 9999.
// A value that is no number (text put in past the table's checks) is in no month, as it is
// in no period.
QString fileMonth(const QString &x)
{
    return u"(case when typeof(%1) in ('integer', 'real') then cast(strftime('%Y%m', %1 + 2415018.5) as integer) end)"_s.arg(x);
}
QString fileMonthStart(const QString &x)
{
    return u"(julianday(%1 + 2415018.5, 'start of month') - 2415018.5)"_s.arg(x);
}
QString fileMonthEnd(const QString &x)
{
    return u"(julianday(%1 + 2415018.5, 'start of month', '+1 month') - 2415018.5)"_s.arg(x);
}
QString serverMonth(const QString &x)
{
    const QString day = u"(date '1899-12-30' + floor(%1)::integer)"_s.arg(x);
    return u"(case when %1 >= -693593 and %1 < 2958466 then (extract(year from %2) * 100 + extract(month from %2))::integer end)"_s
        .arg(x, day);
}

QString q(const QString &text)
{
    QString t = text;
    return u"'"_s + t.replace(u"'"_s, u"''"_s) + u"'"_s;
}

QString stepName(const Source &s)
{
    return s.table + u"_月度合计"_s;
}

// The sums' key columns and figure columns, in the order they are written.
QStringList keyColumns(const Source &s)
{
    return s.kind.isEmpty() ? QStringList{u"月份"_s, u"车牌号码"_s} : QStringList{u"月份"_s, u"车牌号码"_s, u"种类"_s};
}
QStringList columns(const Source &s)
{
    QStringList c = keyColumns(s);
    for (const Figure &f : s.figures)
        c << f.column;
    return c;
}

QString createSums(const Source &s, bool file)
{
    const QString real = file ? u"double"_s : u"double precision"_s;
    QStringList defs{u"月份 integer not null"_s, u"车牌号码 varchar(255) not null"_s};
    if (!s.kind.isEmpty())
        defs << u"种类 varchar(50) not null"_s;
    for (const Figure &f : s.figures)
        defs << f.column + u" "_s + (f.aggregate.startsWith(u"count"_s) || f.column == u"未填公里次数"_s ? u"integer"_s : real);
    defs << u"primary key (%1)"_s.arg(keyColumns(s).join(u", "_s));
    return u"create table if not exists %1 (%2)%3"_s.arg(s.sums, defs.join(u", "_s), file ? u" without rowid"_s : QString());
}

// The aggregates of one plate's rows between two dates, named a0, a1...
QString monthAggregates(const Source &s, const QString &plate, const QString &from, const QString &to)
{
    QStringList parts;
    for (int i = 0; i < s.figures.size(); ++i)
        parts << u"%1 as a%2"_s.arg(s.figures[i].aggregate).arg(i);
    return u"select %1 from %2 where 车牌号码 = %3 and %4 >= %5 and %4 < %6"_s.arg(parts.join(u", "_s), s.table, plate,
                                                                               s.date, from, to);
}

QString aggregateNames(const Source &s)
{
    QStringList names;
    for (int i = 0; i < s.figures.size(); ++i)
        names << u"a%1"_s.arg(i);
    return names.join(u", "_s);
}

QString kindCondition(const Source &s)
{
    return s.kind.isEmpty() ? QString() : u" and 种类 = %1"_s.arg(q(s.kind));
}

// The statements that make one month of one plate again from its rows; month, plate, from
// and to are expressions of the engine; guard is added to both conditions.
QStringList remakeMonth(const Source &s, const QString &month, const QString &plate, const QString &from,
                        const QString &to, const QString &guard = {})
{
    const QString kindValue = s.kind.isEmpty() ? QString() : q(s.kind) + u", "_s;
    return {u"delete from %1 where 月份 = %2 and 车牌号码 = %3%4%5"_s.arg(s.sums, month, plate, kindCondition(s), guard),
            u"insert into %1 (%2) select %3, %4, %5%6 from (%7) as t where a1 > 0%8"_s.arg(
                s.sums, columns(s).join(u", "_s), month, plate, kindValue, aggregateNames(s),
                monthAggregates(s, plate, from, to), guard)};
}

// A row added: its values joined to its month's, the month made where it is missing. Exact
// for counts, lowest and highest; a sum of the amounts as the rows' own sum gives it up to
// the order of adding. The key must not be empty (the caller's condition).
QString addRow(const Source &s, const QString &row, const QString &month)
{
    QStringList values{month, row + u".车牌号码"_s};
    if (!s.kind.isEmpty())
        values << q(s.kind);
    QStringList sets;
    for (const Figure &f : s.figures) {
        values << QString(f.row).replace(u"ROW."_s, row + u"."_s);
        const QString kept = s.sums + u"."_s + f.column, added = u"excluded."_s + f.column;
        switch (f.join) {
        case Figure::Join::Sum:
            sets << u"%1 = case when %3 is null then %2 when %2 is null then %3 else %2 + %3 end"_s.arg(f.column, kept, added);
            break;
        case Figure::Join::Min:
        case Figure::Join::Max:
            sets << u"%1 = case when %3 is null then %2 when %2 is null or %3 %4 %2 then %3 else %2 end"_s.arg(
                f.column, kept, added, f.join == Figure::Join::Min ? u"<"_s : u">"_s);
            break;
        case Figure::Join::None: break;
        }
    }
    return u"insert into %1 (%2) values (%3) on conflict (%4) do update set %5"_s.arg(
        s.sums, columns(s).join(u", "_s), values.join(u", "_s), keyColumns(s).join(u", "_s), sets.join(u", "_s));
}

// Every month of the table made again from its rows.
QStringList rebuild(const Source &s, bool file)
{
    QStringList figures;
    for (const Figure &f : s.figures)
        figures << f.aggregate;
    const QString month = file ? fileMonth(s.date) : serverMonth(s.date);
    const QString kindValue = s.kind.isEmpty() ? QString() : q(s.kind) + u", "_s;
    return {u"delete from %1 where 1 = 1%2"_s.arg(s.sums, kindCondition(s)),
            u"insert into %1 (%2) select 月份, 车牌号码, %3%4 from (select %5 as 月份, * from %6 where 车牌号码 is not null) as r "
            u"where 月份 is not null group by 月份, 车牌号码"_s.arg(s.sums, columns(s).join(u", "_s), kindValue,
                                                                   figures.join(u", "_s), month, s.table)};
}

QStringList fileTriggers(const Source &s)
{
    const QString name = stepName(s);
    auto block = [&](const QString &row, const QString &guard) {
        const QString date = row + u"."_s + s.date;
        return remakeMonth(s, fileMonth(date), row + u".车牌号码"_s, fileMonthStart(date), fileMonthEnd(date), guard)
            .join(u";\n"_s);
    };
    const QString moved = u" and (old.车牌号码 is not new.车牌号码 or old.%1 is not new.%1)"_s.arg(s.date);
    return {u"drop trigger if exists %1_增"_s.arg(name),
            u"drop trigger if exists %1_删"_s.arg(name),
            u"drop trigger if exists %1_改"_s.arg(name),
            u"create trigger %1_增 after insert on %2 when new.车牌号码 is not null and %3 is not null begin\n%4;\nend"_s.arg(
                name, s.table, fileMonth(u"new."_s + s.date), addRow(s, u"new"_s, fileMonth(u"new."_s + s.date))),
            u"create trigger %1_删 after delete on %2 begin\n%3;\nend"_s.arg(name, s.table, block(u"old"_s, {})),
            u"create trigger %1_改 after update of %2 on %3 begin\n%4;\n%5;\nend"_s.arg(
                name, s.watched.join(u", "_s), s.table, block(u"old"_s, moved), block(u"new"_s, {}))};
}

QStringList serverTriggers(const Source &s)
{
    const QString name = stepName(s);
    const QString remake = name + u"_重算"_s;
    // The month's row is taken first, made where it is missing: a second desk's write to the
    // same month waits for this one to commit, and its next statement then counts this one's
    // rows. A row lock, not a lock of the server's shared table, so that one transaction may
    // write any number of months. A month whose rows are all gone keeps its row with none.
    const QStringList keys = keyColumns(s);
    QStringList keyValues{u"m"_s, u"p"_s};
    if (!s.kind.isEmpty())
        keyValues << q(s.kind);
    const QString count = s.figures[1].column;
    QStringList figureColumns;
    for (const Figure &f : s.figures)
        figureColumns << f.column;
    const QString body =
        u"declare d date; m integer; lo double precision; hi double precision;\n"
        u"begin\n"
        u"  if p is null or x is null or not (x >= -693593 and x < 2958466) then return; end if;\n"
        u"  d := date '1899-12-30' + floor(x)::integer;\n"
        u"  m := (extract(year from d) * 100 + extract(month from d))::integer;\n"
        u"  lo := date_trunc('month', d)::date - date '1899-12-30';\n"
        u"  hi := (date_trunc('month', d) + interval '1 month')::date - date '1899-12-30';\n"
        u"  insert into %1 (%2, %3) values (%4, 0) on conflict (%2) do update set %3 = %1.%3;\n"
        u"  update %1 set (%5) = (%6) where 月份 = m and 车牌号码 = p%7;\n"
        u"end"_s.arg(s.sums, keys.join(u", "_s), count, keyValues.join(u", "_s), figureColumns.join(u", "_s),
                    monthAggregates(s, u"p"_s, u"lo"_s, u"hi"_s), kindCondition(s));
    const QString trigger =
        u"begin\n"
        u"  if tg_op = 'DELETE' then\n"
        u"    perform %1(old.车牌号码, old.%2);\n"
        u"  elsif tg_op = 'UPDATE' then\n"
        u"    if old.车牌号码 is distinct from new.车牌号码 or old.%2 is distinct from new.%2 then\n"
        u"      perform %1(old.车牌号码, old.%2);\n"
        u"    end if;\n"
        u"    perform %1(new.车牌号码, new.%2);\n"
        u"  elsif new.车牌号码 is not null and %3 is not null then\n"
        u"    %4;\n"
        u"  end if;\n"
        u"  return null;\n"
        u"end"_s.arg(remake, s.date, serverMonth(u"new."_s + s.date), addRow(s, u"new"_s, serverMonth(u"new."_s + s.date)));
    // The sums are written with their owner's rights: a desk needs only to read them.
    return {u"create or replace function %1(p varchar, x double precision) returns void language plpgsql "
            u"security definer set search_path from current as $$\n%2\n$$"_s.arg(remake, body),
            u"create or replace function %1() returns trigger language plpgsql security definer set search_path from current "
            u"as $$\n%2\n$$"_s.arg(name, trigger),
            u"create or replace function %1_清空() returns trigger language plpgsql security definer set search_path "
            u"from current as $$\nbegin\n  delete from %2 where 1 = 1%3;\n  return null;\nend\n$$"_s.arg(
                name, s.sums, kindCondition(s)),
            u"drop trigger if exists %1 on %2"_s.arg(name, s.table),
            u"drop trigger if exists %1_清空 on %2"_s.arg(name, s.table),
            u"create trigger %1 after insert or delete or update of %2 on %3 for each row execute function %1()"_s.arg(
                name, s.watched.join(u", "_s), s.table),
            u"create trigger %1_清空 after truncate on %2 for each statement execute function %1_清空()"_s.arg(name, s.table)};
}

// The index by plate and date the trips' months are read with.
const QString TripIndex = u"create index if not exists 使用记录_车牌发车日期 on 使用记录 (车牌号码, 发车日期)"_s;

bool present(db::Backend *db, const Source &s)
{
    const QString name = stepName(s);
    if (db->dialect() == db::Dialect::SQLite) {
        Statement st(db, u"select (select count(*) from sqlite_master where type = 'trigger' and tbl_name = ? and name in (?, ?, ?)) = 3 "
                         u"and exists (select 1 from sqlite_master where type = 'table' and name = ?)"_s);
        st.bind(1, s.table);
        st.bind(2, name + u"_增"_s);
        st.bind(3, name + u"_删"_s);
        st.bind(4, name + u"_改"_s);
        st.bind(5, s.sums);
        return st.step() && st.columnInt64(0) == 1;
    }
    Statement st(db, u"select (select count(*) from pg_trigger t join pg_class c on c.oid = t.tgrelid "
                     u"where c.relnamespace = current_schema()::regnamespace and c.relname = ? and t.tgname in (?, ?) "
                     u"and not t.tgisinternal) = 2 and to_regclass(?) is not null "
                     u"and to_regprocedure(?) is not null"_s);
    st.bind(1, s.table);
    st.bind(2, name);
    st.bind(3, name + u"_清空"_s);
    st.bind(4, s.sums);
    st.bind(5, name + u"_重算(varchar, double precision)"_s);
    return st.step() && st.columnInt64(0) == 1;
}

} // namespace

std::vector<schemaupgrade::Step> steps()
{
    std::vector<schemaupgrade::Step> list;
    for (const Source &s : sources()) {
        schemaupgrade::Step step{schemaupgrade::Step::Kind::Trigger, stepName(s), {}};
        step.native = true;
        step.statements << createSums(s, true);
        step.serverStatements << u"set local client_min_messages = warning"_s << createSums(s, false);
        if (s.kind.isEmpty()) {
            step.statements << TripIndex;
            step.serverStatements << TripIndex;
        }
        step.statements << fileTriggers(s) << rebuild(s, true);
        step.serverStatements << serverTriggers(s) << rebuild(s, false);
        step.check = [s](db::Backend *db) { return present(db, s); };
        step.fills = {s.sums};
        list.push_back(std::move(step));
    }
    return list;
}

bool kept(db::Backend *db)
{
    try {
        for (const Source &s : sources())
            if (!present(db, s))
                return false;
        if (db->dialect() == db::Dialect::PostgreSQL) {
            Statement st(db, u"select has_table_privilege(?, 'select') and has_table_privilege(?, 'select')"_s);
            st.bind(1, ExpenseSums);
            st.bind(2, TripSums);
            return st.step() && st.columnInt64(0) == 1;
        }
        return true;
    } catch (const DbError &) {
        return false;
    }
}

int monthKey(const QDate &month)
{
    return month.year() * 100 + month.month();
}

QStringList differences(db::Backend *db)
{
    const bool file = db->dialect() == db::Dialect::SQLite;
    QStringList out;
    for (const Source &s : sources()) {
        QStringList figures;
        for (const Figure &f : s.figures)
            figures << f.aggregate;
        QStringList kept;
        for (const Figure &f : s.figures)
            kept << f.column;
        const QString month = file ? fileMonth(s.date) : serverMonth(s.date);
        const QString rowsSql = u"select 月份, 车牌号码, %1 from (select %2 as 月份, * from %3 where 车牌号码 is not null) as r "
                                u"where 月份 is not null group by 月份, 车牌号码"_s.arg(figures.join(u", "_s), month, s.table);
        // A month whose rows are all gone may keep its row with none.
        const QString keptSql = u"select 月份, 车牌号码, %1 from %2 where %3 > 0%4"_s.arg(kept.join(u", "_s), s.sums,
                                                                                       s.figures[1].column, kindCondition(s));
        using Values = QList<QVariant>;
        auto read = [&](const QString &sql) {
            QHash<QString, Values> rows;
            Statement st(db, sql);
            while (st.step()) {
                Values v;
                for (int c = 2; c < 2 + s.figures.size(); ++c)
                    v << (st.columnType(c) == db::ColumnType::Null ? QVariant() : QVariant(st.columnDouble(c)));
                rows.insert(u"%1 %2"_s.arg(st.columnText(1), QString::number(st.columnInt64(0))), v);
            }
            return rows;
        };
        const QHash<QString, Values> fromRows = read(rowsSql);
        const QHash<QString, Values> fromSums = read(keptSql);
        const QString label = s.table + u" "_s;
        for (auto it = fromRows.cbegin(); it != fromRows.cend(); ++it) {
            const auto k = fromSums.constFind(it.key());
            if (k == fromSums.cend()) {
                out << label + it.key() + u": not kept"_s;
                continue;
            }
            for (int i = 0; i < s.figures.size(); ++i) {
                const QVariant a = k->at(i), b = it->at(i);
                const bool same = a.isNull() == b.isNull()
                                  && (a.isNull()
                                      || std::abs(a.toDouble() - b.toDouble())
                                             <= 1e-9 * std::max(1.0, std::max(std::abs(a.toDouble()), std::abs(b.toDouble()))));
                if (!same)
                    out << u"%1%2: %3 kept %4, rows %5"_s.arg(label, it.key(), s.figures[i].column,
                                                            a.isNull() ? u"null"_s : QString::number(a.toDouble(), 'g', 17),
                                                            b.isNull() ? u"null"_s : QString::number(b.toDouble(), 'g', 17));
            }
        }
        for (auto it = fromSums.cbegin(); it != fromSums.cend(); ++it)
            if (!fromRows.contains(it.key()))
                out << label + it.key() + u": kept without rows"_s;
    }
    return out;
}

} // namespace keptsums
