#include "overviewengine.h"
#include "servicedue.h"
#include "maintenanceschema.h"
#include "connection.h"
#include "datetime.h"
#include "feekinds.h"
#include "keptsums.h"
#include "sqltranslate.h"
#include "vehiclestate.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace overview {

namespace {

// The litres of a fuel record: bought and pumped, an empty quantity as 0.
const QString FuelLitres = u"coalesce(外购油量,0)+coalesce(厂内加油量,0)"_s;
const QString Registered = u"车牌号码 in (select 车牌号码 from 车辆登记)"_s;
const QString NullNumber = u"cast(null as double precision)"_s;
const QString NullText = u"cast(null as varchar(255))"_s;

void checkCancel(const std::atomic<bool> *cancel)
{
    if (cancel && cancel->load(std::memory_order_relaxed))
        throw Cancelled{};
}

// One statement in the engine's dialect with the period bound as p1 and p2.
class Query {
public:
    Query(db::Backend *db, const QString &jetSql, const QVariantMap &params = {})
        : m_st(db, sqltranslate::translate(jetSql, db->dialect()).sql)
    {
        for (auto it = params.begin(); it != params.end(); ++it)
            m_st.bind(it.key(), it.value());
    }
    bool next(const std::atomic<bool> *cancel)
    {
        if ((++m_rows & 1023) == 0)
            checkCancel(cancel);
        return m_st.step();
    }
    bool isNull(int c) const { return m_st.columnType(c) == db::ColumnType::Null; }
    double number(int c) const { return isNull(c) ? 0 : m_st.columnDouble(c); }
    std::optional<double> optionalNumber(int c) const
    {
        if (isNull(c))
            return std::nullopt;
        return m_st.columnDouble(c);
    }
    qint64 integer(int c) const { return isNull(c) ? 0 : m_st.columnInt64(c); }
    QString text(int c) const { return isNull(c) ? QString() : m_st.columnText(c); }
    // The text as the engine holds it, valid until the next row; empty for null.
    std::string_view utf8(int c) const { return isNull(c) ? std::string_view() : m_st.columnUtf8(c); }
    QDate date(int c) const { return isNull(c) ? QDate() : days::toDateTime(m_st.columnDouble(c)).date(); }

private:
    Statement m_st;
    int m_rows = 0;
};

// A period is its first day's midnight up to, not including, the midnight after its last
// day: a row that holds a time of day is counted on its day, and adjacent periods add up.
QString inPeriod(const QString &column)
{
    return u"%1 >= :p1 and %1 < :p2"_s.arg(column);
}

QVariantMap periodParams(const Period &period)
{
    return {{u"p1"_s, QDateTime(period.from, QTime(0, 0))}, {u"p2"_s, QDateTime(period.to.addDays(1), QTime(0, 0))}};
}

// Every expense of the period of a registered plate, as kind number, plate, date, amount and litres.
QString expensesOfPeriod()
{
    QStringList parts;
    const QList<FeeKindInfo> &kinds = feeKinds();
    for (int k = 0; k < kinds.size(); ++k) {
        const FeeKindInfo &kind = kinds[k];
        parts << u"select %1 as k, 车牌号码, 日期, %2 as je, %3 as yl from %4 where %5 and %6"_s
                     .arg(k)
                     .arg(kind.summedColumn, kind.kind == FeeKind::Fuel ? FuelLitres : u"0"_s, kind.table,
                          inPeriod(u"日期"_s), Registered);
    }
    return parts.join(u" union all "_s);
}

QString kindByPlateSql()
{
    return u"select k, 车牌号码, sum(je), sum(yl), count(*) from (%1) as t group by k, 车牌号码"_s.arg(expensesOfPeriod());
}

QString kindByDaySql()
{
    return u"select k, 日期, sum(je), sum(yl) from (%1) as t group by k, 日期"_s.arg(expensesOfPeriod());
}

// Per plate: the distance recorded, the trips, the trips without a distance, and the lowest
// and highest odometer readings (a reading of 0 is one not taken).
QString tripsByPlateSql(const QString &plates = Registered)
{
    return u"select 车牌号码, sum(行驶公里), count(*), sum(case when coalesce(行驶公里,0) <= 0 then 1 else 0 end), "
           u"min(case when 起始里程 > 0 then 起始里程 end), max(case when 起始里程 > 0 then 起始里程 end), "
           u"min(case when 终止里程 > 0 then 终止里程 end), max(case when 终止里程 > 0 then 终止里程 end) "
           u"from 使用记录 where %1 and %2 group by 车牌号码"_s.arg(inPeriod(u"发车日期"_s), plates);
}

// The trips of the period one by one, each as tripsByPlateSql() counts it: plate, day, the
// distance recorded, 1 when it has none, and its odometer readings taken (others null).
QString tripsOfPeriodSql()
{
    return u"select 车牌号码, 发车日期, 行驶公里, case when coalesce(行驶公里,0) <= 0 then 1 else 0 end, "
           u"case when 起始里程 > 0 then 起始里程 end, case when 终止里程 > 0 then 终止里程 end "
           u"from 使用记录 where %1 and %2"_s.arg(inPeriod(u"发车日期"_s), Registered);
}

QString tripsByPlateDaySql()
{
    return u"select 车牌号码, 发车日期, sum(行驶公里) from 使用记录 where %1 and %2 "
           u"group by 车牌号码, 发车日期"_s.arg(inPeriod(u"发车日期"_s), Registered);
}

QString fuelByPlateDaySql()
{
    return u"select 车牌号码, 日期, sum(%1) from 燃料费用 where %2 and %3 group by 车牌号码, 日期"_s.arg(
        FuelLitres, inPeriod(u"日期"_s), Registered);
}

QString fuelByPlateSql()
{
    return u"select 车牌号码, sum(%1), count(*) from 燃料费用 where %2 and %3 group by 车牌号码"_s.arg(
        FuelLitres, inPeriod(u"日期"_s), Registered);
}

QString vehiclesSql()
{
    return u"select count(distinct 车牌号码) from 车辆登记"_s;
}

// The twelve months before a period.
Period yearBefore(const Period &period)
{
    return {period.from.addMonths(-12), period.from.addDays(-1)};
}

int monthIndex(const QList<QDate> &months, const QDate &date)
{
    if (months.isEmpty() || !date.isValid())
        return -1;
    const QDate first = months.first();
    const int i = (date.year() - first.year()) * 12 + date.month() - first.month();
    return i >= 0 && i < months.size() ? i : -1;
}

// The statements with the period written in, for the shell.
// The period's traffic fines of registered vehicles, as time and amount.
QString finesSql()
{
    return u"select 发生时间, 罚款 from 违章登记 where 罚款 is not null and "_s + inPeriod(u"发生时间"_s)
           + u" and 车牌号码 in (select 车牌号码 from 车辆登记)"_s;
}

// Every state change of a registered vehicle.
QString stateChangesSql()
{
    return u"select s.车牌号码, s.日期, s.状态, s.编号 from 车辆状态 s where s.车牌号码 in (select 车牌号码 from 车辆登记)"_s;
}

QString withDates(QString sql, const Period &period)
{
    sql.replace(u":p1"_s, QString::number(days::fromDate(period.from), 'f', 0));
    sql.replace(u":p2"_s, QString::number(days::fromDate(period.to.addDays(1)), 'f', 0));
    return sql;
}

// A period as the kept sums give it: the whole calendar months inside it, read from the
// sums, and the days before and after them, read from the rows. Without the sums, or
// without a whole month, every day is read from the rows.
struct Parts {
    std::optional<std::pair<QDate, QDate>> months; // the first days of the first and last whole month
    QList<Period> days;
};

Parts partsOf(const Period &period, bool kept)
{
    Parts parts;
    if (!period.from.isValid() || !period.to.isValid() || period.from > period.to)
        return parts;
    const QDate first = period.from.day() == 1 ? period.from : QDate(period.from.year(), period.from.month(), 1).addMonths(1);
    const QDate afterLast = period.to.addDays(1).day() == 1 ? period.to.addDays(1) : QDate(period.to.year(), period.to.month(), 1);
    if (!kept || first >= afterLast) {
        parts.days << period;
        return parts;
    }
    parts.months = std::pair{first, afterLast.addMonths(-1)};
    if (period.from < first)
        parts.days << Period{period.from, first.addDays(-1)};
    if (afterLast <= period.to)
        parts.days << Period{afterLast, period.to};
    return parts;
}

QVariantMap monthParams(const std::pair<QDate, QDate> &months)
{
    return {{u"p1"_s, keptsums::monthKey(months.first)}, {u"p2"_s, keptsums::monthKey(months.second)}};
}

QDate monthOfKey(qint64 key)
{
    return QDate(int(key / 100), int(key % 100), 1);
}

// The kept sums are read by their months alone, every plate of them, and the plates not in
// the register are passed over as they come (registeredPlates()). With the register's plates
// in the statement, the file's engine may go plate by plate through every month the sums
// hold instead of through the period's: on a large fleet with years of sums, many times the
// period's rows, and more so the longer the history.

// The kept sums of the expense kinds in whole months: kind table, plate, month, amount, rows, litres.
QString keptExpensesSql()
{
    return u"select 种类, 车牌号码, 月份, 金额, 笔数, 油量 from %1 where 月份 >= :p1 and 月份 <= :p2 and 笔数 > 0"_s.arg(
        keptsums::ExpenseSums);
}

// The kept sums of the trips in whole months, their columns as tripsByPlateSql() gives them, then the month.
QString keptTripsSql()
{
    return u"select 车牌号码, 行驶公里, 出车次数, 未填公里次数, 起始最低, 起始最高, 终止最低, 终止最高, 月份 from %1 "
           u"where 月份 >= :p1 and 月份 <= :p2 and 出车次数 > 0"_s.arg(keptsums::TripSums);
}

// The kept fuel of whole months by plate: plate, litres, rows.
QString keptFuelSql()
{
    return u"select 车牌号码, sum(油量), sum(笔数) from %1 where 种类 = '%2' and 月份 >= :p1 and 月份 <= :p2 and 笔数 > 0 "
           u"group by 车牌号码"_s.arg(keptsums::ExpenseSums, feeKind(FeeKind::Fuel).table);
}

// The plates of the register, as the condition Registered compares them.
QSet<QString> registeredPlates(db::Backend *db, const std::atomic<bool> *cancel)
{
    QSet<QString> plates;
    Query q(db, u"select distinct 车牌号码 from 车辆登记 where 车牌号码 is not null"_s);
    while (q.next(cancel))
        plates.insert(q.text(0));
    return plates;
}

struct Kind {
    QString title;
    QString table;
    QString date;
    QString plate;
    QString amount;
    QString text;
    QString distance;
    QString fuel;
    QString person;
    QString remark;
};

QString orNull(const QString &expression, const QString &null)
{
    return expression.isEmpty() ? null : expression;
}

QString joined(const QStringList &columns, const QString &separator)
{
    QStringList parts;
    for (const QString &c : columns)
        parts << u"coalesce(%1,'')"_s.arg(c);
    return parts.join(u" || '%1' || "_s.arg(separator));
}

// The tables of a vehicle's history, the nine expense kinds first.
const QList<Kind> &historyTables()
{
    static const QList<Kind> tables = [] {
        QList<Kind> list;
        for (const FeeKindInfo &kind : feeKinds()) {
            bool handled = false;
            for (const FeeField &f : kind.fields)
                handled = handled || f.column == u"经手人"_s;
            list << Kind{kind.title,
                         kind.table,
                         u"日期"_s,
                         u"车牌号码"_s,
                         kind.summedColumn,
                         kind.historyText.isEmpty() ? QString() : u"cast(%1 as varchar(255))"_s.arg(kind.historyText),
                         {},
                         kind.kind == FeeKind::Fuel ? FuelLitres : QString(),
                         handled ? u"经手人"_s : QString(),
                         u"cast(备注 as varchar(255))"_s};
        }
        list << Kind{u"出车"_s, u"使用记录"_s, u"发车日期"_s, u"车牌号码"_s, {},
                     joined({u"发车地点"_s, u"到达地点"_s}, u"—"_s), u"行驶公里"_s, {}, u"驾驶员"_s, u"备注"_s};
        list << Kind{u"轮胎"_s, u"ltdj"_s, u"登记日期"_s, u"车牌号码"_s, {},
                     joined({u"\"装用/卸下\""_s, u"轮胎编号"_s, u"车胎厂牌"_s, u"轮胎规格"_s}, u" "_s), {}, {}, {},
                     u"备注"_s};
        list << Kind{u"事故"_s, u"事故管理"_s, u"发生时间"_s, u"车牌号码"_s, {}, u"发生地点"_s, {}, {}, u"驾驭员"_s,
                     u"cast(事故概要 as varchar(255))"_s};
        list << Kind{u"车辆动态"_s, u"cldt"_s, u"rq"_s, u"cphm"_s, {}, joined({u"sfd"_s, u"mdd"_s, u"zt"_s}, u" "_s), {},
                     {}, u"jsy"_s, u"bz"_s};
        list << Kind{u"提醒"_s, u"warning"_s, u"expiretime"_s, u"carID"_s, {}, u"warningItem"_s, {}, {}, {},
                     u"remark"_s};
        list << Kind{u"违章"_s, u"违章登记"_s, u"发生时间"_s, u"车牌号码"_s, u"罚款"_s,
                     joined({u"地点"_s, u"违章行为"_s, u"处理状态"_s}, u" "_s), {}, {}, u"驾驶员"_s,
                     u"cast(备注 as varchar(255))"_s};
        list << Kind{u"车辆状态"_s, u"车辆状态"_s, u"日期"_s, u"车牌号码"_s, {}, u"状态"_s, {}, {}, u"经手人"_s, u"备注"_s};
        return list;
    }();
    return tables;
}

// A plate's rows of every history table (or one), dated in the period when withPeriod.
QString historySql(const QString &kind, bool withPeriod)
{
    QStringList parts;
    const QList<Kind> &tables = historyTables();
    for (int k = 0; k < tables.size(); ++k) {
        const Kind &t = tables[k];
        if (!kind.isEmpty() && kind != t.title)
            continue;
        parts << u"select %1 as k, %2 as rq, %3 as je, %4 as nr, %5 as gl, %6 as yl, %7 as ry, %8 as bz, rowid as id "
                 u"from %9 where %10=:p3%11"_s.arg(QString::number(k), t.date, orNull(t.amount, NullNumber),
                                                   orNull(t.text, NullText), orNull(t.distance, NullNumber),
                                                   orNull(t.fuel, NullNumber), orNull(t.person, NullText),
                                                   orNull(t.remark, NullText), t.table)
                      .arg(t.plate, withPeriod ? u" and "_s + inPeriod(t.date) : QString());
    }
    return parts.join(u" union all "_s);
}

// The plates one computation meets, each numbered as it first comes, so that what is added
// up per plate sits in plain arrays. The kept sums come month by month, plate after plate,
// every kind of a plate together: a row's plate is mostly the one before it, compared by its
// bytes; another is looked up by its bytes, and only a plate not met before becomes a QString
// (two spellings of the same text are one plate, as QString compares them).
class PlateNumbers {
public:
    int of(std::string_view bytes)
    {
        if (m_last >= 0 && bytes == m_lastBytes)
            return m_last;
        auto it = m_byBytes.find(bytes);
        if (it == m_byBytes.end())
            it = m_byBytes.emplace(std::string(bytes), of(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())))).first;
        m_last = it->second;
        m_lastBytes = it->first; // the map's nodes stay where they are
        return m_last;
    }
    int of(const QString &plate)
    {
        const auto it = m_byName.constFind(plate);
        if (it != m_byName.cend())
            return *it;
        const int n = int(m_names.size());
        m_byName.insert(plate, n);
        m_names.push_back(plate);
        return n;
    }
    const QString &name(int n) const { return m_names[size_t(n)]; }
    int size() const { return int(m_names.size()); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
    };
    std::unordered_map<std::string, int, Hash, std::equal_to<>> m_byBytes;
    QHash<QString, int> m_byName;
    std::vector<QString> m_names;
    int m_last = -1;
    std::string_view m_lastBytes;
};

// The kind of a kept sums row by its table's name as the engine gives it; -1 for none.
class KindNumbers {
public:
    KindNumbers()
    {
        for (const FeeKindInfo &kind : feeKinds())
            m_tables.push_back(kind.table.toStdString());
    }
    int of(std::string_view table) const
    {
        for (size_t k = 0; k < m_tables.size(); ++k)
            if (table == m_tables[k])
                return int(k);
        return -1;
    }

private:
    std::vector<std::string> m_tables;
};

// What the period's statements give for one plate.
struct PerPlate {
    double cost = 0;
    double distance = 0;
    double fuel = 0;
    bool hasCost = false;
    qint64 fills = 0;
    qint64 trips = 0;
    qint64 tripsWithoutDistance = 0;
    std::optional<double> lowestReading, highestReading;
    // The trips of tripsByPlateSql(): their distance, number and odometer readings.
    void addTrips(const Query &q)
    {
        distance += q.number(1);
        trips += q.integer(2);
        tripsWithoutDistance += q.integer(3);
        for (int c = 4; c < 8; ++c) {
            if (q.isNull(c))
                continue;
            const double reading = q.number(c);
            lowestReading = std::min(lowestReading.value_or(reading), reading);
            highestReading = std::max(highestReading.value_or(reading), reading);
        }
    }
    // One trip of tripsOfPeriodSql().
    void addTrip(const Query &q)
    {
        distance += q.number(2);
        ++trips;
        tripsWithoutDistance += q.integer(3);
        for (int c = 4; c < 6; ++c) {
            if (q.isNull(c))
                continue;
            const double reading = q.number(c);
            lowestReading = std::min(lowestReading.value_or(reading), reading);
            highestReading = std::max(highestReading.value_or(reading), reading);
        }
    }
    // Some trips without a distance while the odometer readings show more than was recorded.
    bool partial() const
    {
        return tripsWithoutDistance > 0 && lowestReading && highestReading
               && *highestReading - *lowestReading > distance;
    }
};

} // namespace

const QList<std::pair<PeriodChoice, QString>> &periodChoices()
{
    static const QList<std::pair<PeriodChoice, QString>> choices{
        {PeriodChoice::ThisMonth, u"本月"_s},        {PeriodChoice::ThisQuarter, u"本季度"_s},
        {PeriodChoice::ThisYear, u"本年"_s},         {PeriodChoice::Last12Months, u"近12个月"_s},
        {PeriodChoice::Custom, u"自定义"_s},
    };
    return choices;
}

Period periodFor(PeriodChoice choice, const QDate &today, const Period &custom)
{
    switch (choice) {
    case PeriodChoice::ThisMonth: return {QDate(today.year(), today.month(), 1), today};
    case PeriodChoice::ThisQuarter: return {QDate(today.year(), (today.month() - 1) / 3 * 3 + 1, 1), today};
    case PeriodChoice::ThisYear: return {QDate(today.year(), 1, 1), today};
    case PeriodChoice::Last12Months: return {QDate(today.year(), today.month(), 1).addMonths(-11), today};
    case PeriodChoice::Custom: break;
    }
    return custom;
}

QString periodText(const Period &period)
{
    return u"%1 至 %2"_s.arg(period.from.toString(u"yyyy-MM-dd"_s), period.to.toString(u"yyyy-MM-dd"_s));
}

QList<QDate> monthsOf(const Period &period)
{
    QList<QDate> months;
    if (!period.from.isValid() || !period.to.isValid() || period.from > period.to)
        return months;
    for (QDate m(period.from.year(), period.from.month(), 1); m <= period.to; m = m.addMonths(1))
        months << m;
    return months;
}

QString partialMonthNote(const Period &period, const QDate &month)
{
    const QDate first(month.year(), month.month(), 1);
    const QDate last = first.addMonths(1).addDays(-1);
    const bool startsInside = period.from > first && period.from <= last;
    const bool endsInside = period.to >= first && period.to < last;
    const QString format = u"MM-dd"_s;
    if (startsInside && endsInside)
        return u"%1至%2"_s.arg(period.from.toString(format), period.to.toString(format));
    if (startsInside)
        return u"自"_s + period.from.toString(format);
    if (endsInside)
        return u"截至"_s + period.to.toString(format);
    return {};
}

QString monthCaption(const Period &period, const QDate &month)
{
    const QString note = partialMonthNote(period, month);
    const QString caption = month.toString(u"yyyy-MM"_s);
    return note.isEmpty() ? caption : caption + u"\n"_s + note;
}

std::optional<double> ratio(double a, double b)
{
    if (!(b > 0))
        return std::nullopt;
    return a / b;
}

QStringList fleetStatements(const Period &period)
{
    const Period before = yearBefore(period);
    return {withDates(kindByPlateSql(), period), withDates(kindByDaySql(), period), withDates(tripsByPlateSql(), period),
            withDates(tripsByPlateDaySql(), period), withDates(fuelByPlateDaySql(), period), vehiclesSql(),                     withDates(tripsByPlateSql(), before),
            withDates(fuelByPlateSql(), before), withDates(finesSql(), period), stateChangesSql()};
}

QString anomalyRuleText()
{
    return u"油耗异常：本期百公里油耗比本车此前12个月高出%1%以上；两段各须行驶至少%2公里、各有至少%3次加油记录"
           u"（加油在行驶之前，记录少时加油时间的先后就足以使油耗偏离）。"_s
        .arg(qRound(AnomalyRise * 100))
        .arg(AnomalyMinDistance, 0, 'f', 0)
        .arg(AnomalyMinFills);
}

QString partialDistanceRuleText()
{
    return u"里程不全：本期有出车记录未填行驶公里，而里程表读数（起始里程、终止里程）显示的里程多于已填的行驶公里。"
           u"这些车辆不排名，也不计入每公里费用和百公里油耗。"_s;
}

FleetOverview computeFleet(db::Backend *db, const Period &period, const std::atomic<bool> *cancel)
{
    return computeFleet(db, period, keptsums::kept(db), cancel);
}

FleetOverview computeFleet(db::Backend *db, const Period &period, bool fromKeptSums, const std::atomic<bool> *cancel)
{
    const int kinds = int(feeKinds().size());
    const int fuelKind = int(FeeKind::Fuel);
    FleetOverview o;
    o.period = period;
    o.months = monthsOf(period);
    o.kindCost = QList<double>(kinds, 0);
    o.monthlyCost = QList<QList<double>>(kinds, QList<double>(o.months.size(), 0));
    o.monthlyDistance = QList<double>(o.months.size(), 0);
    o.monthlyFuel = QList<double>(o.months.size(), 0);
    const Parts parts = partsOf(period, fromKeptSums);
    const size_t monthCount = size_t(o.months.size());
    // A kept month's place among the period's months, by arithmetic on its key.
    const int firstKey = o.months.isEmpty() ? 0 : keptsums::monthKey(o.months.first());
    auto monthOfSums = [&](qint64 key) {
        if (key % 100 < 1 || key % 100 > 12)
            return -1;
        const qint64 i = (key / 100 - firstKey / 100) * 12 + key % 100 - firstKey % 100;
        return i >= 0 && i < qint64(monthCount) ? int(i) : -1;
    };

    PlateNumbers numbers;
    const KindNumbers kindOf;
    // Per plate number: the period's figures, the twelve months' before, whether the plate is
    // registered (-1 not asked yet), and the distance and litres by month for the consumption
    // of the vehicles counted.
    std::vector<PerPlate> plates, before;
    std::vector<signed char> registeredNumber;
    std::vector<double> distanceByMonth, fuelByMonth;
    auto number = [&](std::string_view bytes) {
        const int n = numbers.of(bytes);
        if (size_t(n) >= plates.size()) {
            const size_t size = size_t(numbers.size());
            plates.resize(size);
            before.resize(size);
            registeredNumber.resize(size, -1);
            distanceByMonth.resize(size * monthCount, 0);
            fuelByMonth.resize(size * monthCount, 0);
        }
        return n;
    };
    auto addCost = [&](int k, int plate, double amount, double litres, qint64 rows) {
        PerPlate &p = plates[size_t(plate)];
        p.cost += amount;
        p.hasCost = true;
        if (k == fuelKind) {
            p.fuel += litres;
            p.fills += rows;
        }
        o.kindCost[k] += amount;
    };
    auto addMonthlyCost = [&](int k, int m, double amount, double litres) {
        o.monthlyCost[k][m] += amount;
        if (k == fuelKind) {
            o.monthlyFuel[m] += litres;
            o.fuel += litres;
        }
    };

    std::optional<QSet<QString>> registered;
    auto isRegistered = [&](int plate) {
        signed char &known = registeredNumber[size_t(plate)];
        if (known < 0) {
            if (!registered)
                registered = registeredPlates(db, cancel);
            known = registered->contains(numbers.name(plate)) ? 1 : 0;
        }
        return known == 1;
    };
    if (parts.months) {
        const QVariantMap params = monthParams(*parts.months);
        {
            Query q(db, keptExpensesSql(), params);
            while (q.next(cancel)) {
                const int k = kindOf.of(q.utf8(0));
                if (k < 0)
                    continue;
                const int plate = number(q.utf8(1));
                if (!isRegistered(plate))
                    continue;
                const int m = monthOfSums(q.integer(2));
                const double amount = q.number(3), litres = q.number(5);
                addCost(k, plate, amount, litres, q.integer(4));
                if (m < 0)
                    continue;
                addMonthlyCost(k, m, amount, litres);
                if (k == fuelKind)
                    fuelByMonth[size_t(plate) * monthCount + size_t(m)] += litres;
            }
        }
        checkCancel(cancel);
        {
            Query q(db, keptTripsSql(), params);
            while (q.next(cancel)) {
                const int plate = number(q.utf8(0));
                if (!isRegistered(plate))
                    continue;
                plates[size_t(plate)].addTrips(q);
                o.trips += q.integer(2);
                const int m = monthOfSums(q.integer(8));
                if (m >= 0) {
                    o.monthlyDistance[m] += q.number(1);
                    distanceByMonth[size_t(plate) * monthCount + size_t(m)] += q.number(1);
                }
                o.distance += q.number(1);
            }
        }
        checkCancel(cancel);
    }

    for (const Period &days : parts.days) {
        const QVariantMap params = periodParams(days);
        {
            // The expenses of the days one by one, as the plates' indexes give them: one pass
            // over the nine tables adds them up by plate, by month and, for fuel, by plate and
            // month; grouping them in the statement would take a pass and a sort for each.
            Query q(db, expensesOfPeriod(), params);
            double lastDay = std::numeric_limits<double>::quiet_NaN();
            int m = -1;
            while (q.next(cancel)) {
                const int k = int(q.integer(0));
                if (k < 0 || k >= kinds)
                    continue;
                const int plate = number(q.utf8(1));
                const double amount = q.number(3), litres = q.number(4);
                addCost(k, plate, amount, litres, 1);
                if (q.isNull(2)) {
                    m = -1;
                    lastDay = std::numeric_limits<double>::quiet_NaN();
                } else if (const double day = q.number(2); day != lastDay) {
                    m = monthIndex(o.months, q.date(2));
                    lastDay = day;
                }
                if (m < 0)
                    continue;
                addMonthlyCost(k, m, amount, litres);
                if (k == fuelKind)
                    fuelByMonth[size_t(plate) * monthCount + size_t(m)] += litres;
            }
        }
        checkCancel(cancel);
        {
            // The trips the same way: one pass, added up by plate and by month here.
            Query q(db, tripsOfPeriodSql(), params);
            double lastDay = std::numeric_limits<double>::quiet_NaN();
            int m = -1;
            while (q.next(cancel)) {
                const int plate = number(q.utf8(0));
                plates[size_t(plate)].addTrip(q);
                ++o.trips;
                if (q.isNull(1)) {
                    m = -1;
                    lastDay = std::numeric_limits<double>::quiet_NaN();
                } else if (const double day = q.number(1); day != lastDay) {
                    m = monthIndex(o.months, q.date(1));
                    lastDay = day;
                }
                const double distance = q.number(2);
                if (m >= 0) {
                    o.monthlyDistance[m] += distance;
                    distanceByMonth[size_t(plate) * monthCount + size_t(m)] += distance;
                }
                o.distance += distance;
            }
        }
        checkCancel(cancel);
    }
    checkCancel(cancel);
    countVehiclesInUse(db, period, QDate::currentDate(), o, cancel);
    for (double c : o.kindCost)
        o.totalCost += c;
    addFines(db, period, o, cancel);

    // Cost per km: vehicles with a whole distance, the highest first; those with cost and no
    // distance, and those with a partial distance, apart.
    QList<double> coveredDistance(o.months.size(), 0), coveredFuel(o.months.size(), 0);
    for (int plate = 0; plate < numbers.size(); ++plate) {
        const PerPlate &p = plates[size_t(plate)];
        const QString &name = numbers.name(plate);
        if (p.partial()) {
            o.partialDistance << PartialDistance{name, p.cost, p.distance, *p.highestReading - *p.lowestReading,
                                                 p.trips, p.tripsWithoutDistance};
            continue;
        }
        if (p.distance > 0 && p.hasCost) {
            o.topCostPerKm << VehicleCost{name, p.cost, p.distance, ratio(p.cost, p.distance)};
            ++o.costPerKm.vehicles;
            o.costPerKm.numerator += p.cost;
            o.costPerKm.distance += p.distance;
        } else if (!(p.distance > 0) && p.hasCost && p.cost != 0) {
            o.costWithoutDistance << VehicleCost{name, p.cost, p.distance, std::nullopt};
        }
        if (p.distance > 0 && p.fuel > 0) {
            ++o.fuelPer100Km.vehicles;
            o.fuelPer100Km.numerator += p.fuel;
            o.fuelPer100Km.distance += p.distance;
            for (size_t m = 0; m < monthCount; ++m) {
                coveredDistance[m] += distanceByMonth[size_t(plate) * monthCount + m];
                coveredFuel[m] += fuelByMonth[size_t(plate) * monthCount + m];
            }
        }
    }
    // A month's consumption over the same vehicles as the period's.
    for (int m = 0; m < o.months.size(); ++m)
        o.monthlyFuelPer100Km << ratio(100 * coveredFuel[m], coveredDistance[m]);
    o.costPerKm.value = ratio(o.costPerKm.numerator, o.costPerKm.distance);
    o.fuelPer100Km.value = ratio(100 * o.fuelPer100Km.numerator, o.fuelPer100Km.distance);
    std::sort(o.topCostPerKm.begin(), o.topCostPerKm.end(), [](const VehicleCost &a, const VehicleCost &b) {
        return *a.costPerKm != *b.costPerKm ? *a.costPerKm > *b.costPerKm : a.plate < b.plate;
    });
    if (o.topCostPerKm.size() > TopVehicles)
        o.topCostPerKm.resize(TopVehicles);
    std::sort(o.costWithoutDistance.begin(), o.costWithoutDistance.end(),
              [](const VehicleCost &a, const VehicleCost &b) { return a.cost != b.cost ? a.cost > b.cost : a.plate < b.plate; });
    std::sort(o.partialDistance.begin(), o.partialDistance.end(), [](const PartialDistance &a, const PartialDistance &b) {
        return a.cost != b.cost ? a.cost > b.cost : a.plate < b.plate;
    });

    // Consumption against the vehicle's own twelve months before.
    const Parts beforeParts = partsOf(yearBefore(period), fromKeptSums);
    checkCancel(cancel);
    if (beforeParts.months) {
        const QVariantMap params = monthParams(*beforeParts.months);
        {
            Query q(db, keptTripsSql(), params);
            while (q.next(cancel))
                if (const int plate = number(q.utf8(0)); isRegistered(plate))
                    before[size_t(plate)].addTrips(q);
        }
        checkCancel(cancel);
        {
            Query q(db, keptFuelSql(), params);
            while (q.next(cancel)) {
                const int plate = number(q.utf8(0));
                if (!isRegistered(plate))
                    continue;
                PerPlate &b = before[size_t(plate)];
                b.fuel += q.number(1);
                b.fills += q.integer(2);
            }
        }
        checkCancel(cancel);
    }
    for (const Period &days : beforeParts.days) {
        const QVariantMap beforeParams = periodParams(days);
        {
            Query q(db, tripsByPlateSql(), beforeParams);
            while (q.next(cancel)) {
                before[size_t(number(q.utf8(0)))].addTrips(q);
            }
        }
        checkCancel(cancel);
        {
            Query q(db, fuelByPlateSql(), beforeParams);
            while (q.next(cancel)) {
                PerPlate &b = before[size_t(number(q.utf8(0)))];
                b.fuel += q.number(1);
                b.fills += q.integer(2);
            }
        }
        checkCancel(cancel);
    }
    // A plate met only before the period has nothing in it, and one met only in it nothing
    // before: neither passes the rules below.
    for (int plate = 0; plate < numbers.size(); ++plate) {
        const PerPlate &p = plates[size_t(plate)];
        const PerPlate &b = before[size_t(plate)];
        if (p.partial() || b.partial() || p.distance < AnomalyMinDistance || b.distance < AnomalyMinDistance
            || p.fills < AnomalyMinFills || b.fills < AnomalyMinFills)
            continue;
        const double during = 100 * p.fuel / p.distance;
        const double was = 100 * b.fuel / b.distance;
        if (!(was > 0) || !(during > was * (1 + AnomalyRise)))
            continue;
        o.anomalies << FuelAnomaly{numbers.name(plate), was, during, during / was - 1, b.distance, p.distance, b.fills,
                                   p.fills};
    }
    std::sort(o.anomalies.begin(), o.anomalies.end(), [](const FuelAnomaly &a, const FuelAnomaly &b) {
        return a.rise != b.rise ? a.rise > b.rise : a.plate < b.plate;
    });
    checkCancel(cancel);
    {
        // Whatever the period: overdue is today's state.
        Query q(db, maintenance::overdueVehiclesSql(maintenance::odometerKept(db)), {{u"today"_s, days::fromDate(QDate::currentDate())}});
        if (q.next(cancel))
            o.overdueMaintenance = q.integer(0);
    }
    return o;
}

QString finesTitle()
{
    return u"违章罚款"_s;
}

void addFines(db::Backend *db, const Period &period, FleetOverview &o, const std::atomic<bool> *cancel)
{
    o.fines = 0;
    o.monthlyFines = QList<double>(o.months.size(), 0);
    Query q(db, finesSql(), periodParams(period));
    while (q.next(cancel)) {
        o.fines += q.number(1);
        if (const int m = monthIndex(o.months, q.date(0)); m >= 0)
            o.monthlyFines[m] += q.number(1);
    }
    o.totalCost += o.fines;
}

void countVehiclesInUse(db::Backend *db, const Period &period, const QDate &today, FleetOverview &o,
                        const std::atomic<bool> *cancel)
{
    qint64 registered = 0;
    {
        Query q(db, vehiclesSql());
        if (q.next(cancel))
            registered = q.integer(0);
    }
    // Only the vehicles whose state ever changed need looking at day by day.
    QHash<QString, std::vector<vehiclestate::Change>> changes;
    {
        Query q(db, stateChangesSql());
        while (q.next(cancel))
            changes[q.text(0)].push_back({q.date(1), q.text(2), q.integer(3)});
    }
    const auto inUseOn = [&](const QDate &day) {
        qint64 n = registered;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            n -= !vehiclestate::inUse(it.value(), day);
        return n;
    };
    if (!period.from.isValid() || !period.to.isValid() || period.to < period.from) {
        o.vehicles = o.fewestVehicles = o.mostVehicles = inUseOn(today);
        o.vehiclesPerDay = double(o.vehicles);
        return;
    }
    qint64 sum = 0, daysCounted = 0;
    o.fewestVehicles = std::numeric_limits<qint64>::max();
    o.mostVehicles = 0;
    for (QDate d = period.from; d <= period.to; d = d.addDays(1)) {
        const qint64 n = changes.isEmpty() ? registered : inUseOn(d);
        sum += n;
        ++daysCounted;
        o.fewestVehicles = std::min(o.fewestVehicles, n);
        o.mostVehicles = std::max(o.mostVehicles, n);
        if ((daysCounted & 255) == 0)
            checkCancel(cancel);
    }
    o.vehiclesPerDay = double(sum) / double(daysCounted);
    o.vehicles = inUseOn(std::clamp(today, period.from, period.to));
}

QStringList historyKinds()
{
    QStringList kinds;
    for (const Kind &t : historyTables())
        kinds << t.title;
    return kinds;
}

Period recordedSpan(db::Backend *db, const QString &plate)
{
    Query q(db, u"select min(rq), max(rq) from (%1) as t"_s.arg(historySql({}, false)), {{u"p3"_s, plate}});
    if (!q.next(nullptr) || q.isNull(0))
        return {};
    return {q.date(0), q.date(1)};
}

VehicleFile computeVehicle(db::Backend *db, const QString &plate, const Period &period, const QString &kind)
{
    return computeVehicle(db, plate, period, kind, keptsums::kept(db));
}

VehicleFile computeVehicle(db::Backend *db, const QString &plate, const Period &period, const QString &kind,
                           bool fromKeptSums)
{
    const int kinds = int(feeKinds().size());
    const QList<Kind> &tables = historyTables();
    VehicleFile f;
    f.plate = plate;
    f.period = period;
    f.kindCost = QList<double>(kinds, 0);
    f.months = monthsOf(period);
    f.monthlyDistance = QList<double>(f.months.size(), 0);
    f.monthlyCost = QList<double>(f.months.size(), 0);
    QVariantMap params = periodParams(period);
    params.insert(u"p3"_s, plate);
    // The totals and charts of the whole months come from the kept sums, those of the days
    // around them from the entries listed.
    const Parts parts = partsOf(period, fromKeptSums);
    auto inWholeMonths = [&](const QDate &date) {
        return parts.months && date >= parts.months->first && date < parts.months->second.addMonths(1);
    };
    Query q(db, historySql(kind, true) + u" order by rq desc, k, id desc"_s, params);
    while (q.next(nullptr)) {
        const int k = int(q.integer(0));
        if (k < 0 || k >= tables.size())
            continue;
        HistoryEntry e;
        e.kind = tables[k].title;
        e.table = tables[k].table;
        e.date = q.date(1);
        e.amount = q.optionalNumber(2);
        e.text = q.text(3);
        e.distance = q.optionalNumber(4);
        e.fuel = q.optionalNumber(5);
        e.person = q.text(6);
        e.remark = q.text(7);
        e.rowid = q.integer(8);
        f.entries << e;
        if (inWholeMonths(e.date))
            continue;
        const int m = monthIndex(f.months, e.date);
        if (k < kinds) {
            f.kindCost[k] += e.amount.value_or(0);
            f.totalCost += e.amount.value_or(0);
            f.fuel += e.fuel.value_or(0);
            if (m >= 0)
                f.monthlyCost[m] += e.amount.value_or(0);
        } else if (e.distance) {
            f.distance += *e.distance;
            if (m >= 0)
                f.monthlyDistance[m] += *e.distance;
        }
    }
    if (parts.months) {
        QVariantMap monthly = monthParams(*parts.months);
        monthly.insert(u"p3"_s, plate);
        int only = -1; // the expense kind chosen
        for (int k = 0; k < kinds; ++k)
            if (tables[k].title == kind)
                only = k;
        if (kind.isEmpty() || only >= 0) {
            QVariantMap byKind = monthly;
            if (only >= 0)
                byKind.insert(u"p4"_s, tables[only].table);
            Query sums(db, u"select 种类, 月份, 金额, 油量 from %1 where 车牌号码 = :p3 and 月份 >= :p1 and 月份 <= :p2 and 笔数 > 0%2"_s.arg(
                               keptsums::ExpenseSums, only >= 0 ? u" and 种类 = :p4"_s : QString()),
                           byKind);
            while (sums.next(nullptr)) {
                int k = -1;
                for (int i = 0; i < kinds; ++i)
                    if (tables[i].table == sums.text(0))
                        k = i;
                if (k < 0)
                    continue;
                const int m = monthIndex(f.months, monthOfKey(sums.integer(1)));
                f.kindCost[k] += sums.number(2);
                f.totalCost += sums.number(2);
                f.fuel += sums.number(3);
                if (m >= 0)
                    f.monthlyCost[m] += sums.number(2);
            }
        }
        if (kind.isEmpty() || kind == u"出车"_s) {
            Query trips(db, u"select 月份, 行驶公里 from %1 where 车牌号码 = :p3 and 月份 >= :p1 and 月份 <= :p2 and 出车次数 > 0"_s.arg(
                                keptsums::TripSums),
                        monthly);
            while (trips.next(nullptr)) {
                if (trips.isNull(1))
                    continue;
                const int m = monthIndex(f.months, monthOfKey(trips.integer(0)));
                f.distance += trips.number(1);
                if (m >= 0)
                    f.monthlyDistance[m] += trips.number(1);
            }
        }
    }
    // The trips' own distance and readings, whatever kind of entry is listed.
    Query trips(db, tripsByPlateSql(u"车牌号码=:p3"_s), params);
    PerPlate p;
    if (trips.next(nullptr))
        p.addTrips(trips);
    if (p.partial()) {
        f.partialDistance = PartialDistance{plate, f.totalCost, p.distance, *p.highestReading - *p.lowestReading,
                                            p.trips, p.tripsWithoutDistance};
    } else {
        f.costPerKm = ratio(f.totalCost, f.distance);
        f.fuelPer100Km = ratio(100 * f.fuel, f.distance);
    }
    return f;
}

} // namespace overview
