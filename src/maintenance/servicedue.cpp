/*
 * Judges when a plan row is due in two forms that must agree. judge does it in C++ for one row,
 * and dueCondition and overdueCondition do it in SQL for whole lists. planRows builds the
 * statement every list statement wraps. It gives each looked-after plan row its vehicle's
 * odometer, either read from 当前里程 or worked out from the three reading sources. countSql,
 * dueRowsSql and overdueVehiclesSql filter that statement, with :today bound as a day number.
 * readings, markBackwards and current work out one vehicle's odometer in C++ from the same
 * sources. dailyDistances and estimatedDate turn recent readings into an expected due day, and
 * vehicleSummary joins judge with the recorded services into rich text.
 */
#include "servicedue.h"
#include "connection.h"
#include "dataset.h"
#include "maintenanceschema.h"
#include "datetime.h"
#include "vehiclestate.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace maintenance {

namespace {

// Null, invalid, non-numeric, infinite and NaN values all become none, so callers only test
// whether a value is present.
std::optional<double> number(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Accepts a date, a date-time (its day only) or a day number counted from 1899-12-30, the form the
// statements bind. A fractional day such as 45000.75 is floored to 45000, so a time of day never
// moves the date.
QDate dateOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime().date();
    case QMetaType::QDate: return v.toDate();
    default: break;
    }
    const std::optional<double> d = number(v);
    // The day alone: no time of day, no zone to look up.
    return d ? QDate(1899, 12, 30).addDays(qint64(std::floor(*d))) : QDate();
}

} // namespace

// The months are truncated to whole months: 6.9 counts as 6, and 0.5 passes the test but adds 0
// months, which gives the last date itself.
QDate nextDate(const QVariant &lastDate, const QVariant &months)
{
    const QDate last = dateOf(lastDate);
    const std::optional<double> m = number(months);
    if (!last.isValid() || !m || *m <= 0)
        return {};
    return last.addMonths(int(*m));
}

// The next and remaining values are worked out before the paused test, so a paused item still
// shows them while its urgency stays None. Example: interval 5000, last 20000, odometer 24600 and
// advance 500 give nextKm 25000 and remainingKm 400, which is at most 500, so Due. An odometer of
// 25100 gives -100, so Overdue.
Judgement judge(const Plan &plan, std::optional<double> odometer, const QDate &today)
{
    Judgement j;
    const std::optional<double> interval = number(plan.intervalKm), lastKm = number(plan.lastKm);
    // A zero or negative interval, or no last reading, leaves nextKm and remainingKm empty, so the
    // kilometres take no part in the judgement.
    if (interval && *interval > 0 && lastKm) {
        j.nextKm = *lastKm + *interval;
        if (odometer)
            j.remainingKm = *j.nextKm - *odometer;
    }
    j.nextDate = nextDate(plan.lastDate, plan.intervalMonths);
    if (j.nextDate.isValid())
        j.remainingDays = int(today.daysTo(j.nextDate));
    // Any nonzero 暂停 stops here, before the never-serviced case, so a paused item that was never
    // serviced also stays None.
    if (number(plan.paused).value_or(0) != 0)
        return j;
    // Its first service is still to be recorded.
    if (!lastKm && dateOf(plan.lastDate).isNull()) {
        j.urgency = Urgency::Due;
        return j;
    }
    // A missing advance counts as 0, the same as coalesce(…, 0) in dueCondition. Without an
    // advance, an item becomes due exactly at its reading or on its day.
    const bool byKm = j.remainingKm && *j.remainingKm <= number(plan.advanceKm).value_or(0);
    const bool byDate = j.remainingDays && *j.remainingDays <= number(plan.advanceDays).value_or(0);
    if (!byKm && !byDate)
        return j;
    // Overdue needs a strictly negative remainder. Exactly at the due reading or on the due day
    // the item is only Due, matching the strict comparisons in overdueCondition.
    const bool passed = (j.remainingKm && *j.remainingKm < 0) || (j.remainingDays && *j.remainingDays < 0);
    j.urgency = passed ? Urgency::Overdue : Urgency::Due;
    return j;
}

QString lookedAfterCondition(const QString &plate)
{
    // A vehicle laid up or scrapped leaves the plans and the due lists; its plan is kept for
    // the day it is in use again.
    return vehiclestate::inUseTodaySql(plate);
}

namespace {

// vehicles: the plates whose readings are worked out; onePlate: only the plans of :plate;
// kept: the odometer as the database keeps it, else read from the rows.
QString planRows(const QString &vehicles, bool onePlate, bool kept)
{
    // Each vehicle's reading once: kept, one lookup by plate; from the rows, the highest trip
    // end and typed reading through their indexes, and the reading of its latest repair.
    const QString plate = QStringLiteral("v.车牌号码");
    // In the rows form, max over a union of three scalar subqueries lets a vehicle that lacks one
    // source still take the highest of the others. The result is null only when all three are
    // null, because max skips nulls.
    const QString odometer =
        kept ? QStringLiteral("(select k.里程 from 当前里程 k where k.车牌号码 = %1)").arg(plate)
             : QStringLiteral("(select max(r.km) from (select %1 as km union all select %2 as km union all select %3 as km) r)")
                   .arg(tripReadingSql(plate), repairReadingSql(plate), typedReadingSql(plate));
    // Materialised: read once, however often the conditions name the reading. The vehicles
    // looked after are told once each, not once for each of their plan rows.
    return QStringLiteral("select * from (with o as materialized "
                          "(select v.车牌号码, %1 as km from %3 v where %2) "
                          "select p.编号, p.车牌号码, p.项目名称, p.间隔公里, p.间隔月数, p.提前公里, p.提前天数, p.上次日期, "
                          "p.上次里程, p.下次日期, p.暂停, p.备注, o.km as 当前里程 from 保养计划 p join o on o.车牌号码 = p.车牌号码%4) x")
        .arg(odometer, lookedAfterCondition(QStringLiteral("v.车牌号码")), vehicles,
             onePlate ? QStringLiteral(" where p.车牌号码 = :plate") : QString());
}

} // namespace

// Distinct plates: a plate registered twice would otherwise appear twice in o and double each of
// its plan rows in the join.
QString planRowsSql(bool kept)
{
    return planRows(QStringLiteral("(select distinct 车牌号码 from 车辆登记)"), false, kept);
}

// With onePlate the :plate filter is applied to the plan rows as well as to the vehicles, so the
// statement uses :plate twice.
QString vehiclePlanSql(bool kept)
{
    return QStringLiteral("select * from (%1) m order by m.项目名称")
        .arg(planRows(QStringLiteral("(select distinct 车牌号码 from 车辆登记 where 车牌号码 = :plate)"), true, kept));
}

// Mirrors judge branch by branch: the never-serviced case, then the kilometre rule, then the date
// rule. A null 上次里程 makes the sum null and that branch false, just as judge skips kilometres
// without a last reading. The date branch reads the stored 下次日期, not one worked out from 上次日期.
// Example: 下次日期 - :today = 3 with advance 3 passes as 3 < 4.
QString dueCondition()
{
    // 下次日期 - today < advance + 1 is "whole remaining days <= advance" without floor().
    return QStringLiteral(
        "coalesce(m.暂停, 0) = 0 and ((m.上次里程 is null and m.上次日期 is null) "
        "or (m.间隔公里 > 0 and m.当前里程 is not null and m.上次里程 + m.间隔公里 - m.当前里程 <= coalesce(m.提前公里, 0)) "
        "or (m.间隔月数 > 0 and m.下次日期 is not null and m.下次日期 - :today < coalesce(m.提前天数, 0) + 1))");
}

// Meant to be combined with dueCondition, which removes the paused rows. Never-serviced rows can
// be due but never overdue here, because their null columns make both comparisons false.
QString overdueCondition()
{
    return QStringLiteral("((m.间隔公里 > 0 and m.上次里程 + m.间隔公里 < m.当前里程) "
                          "or (m.间隔月数 > 0 and m.下次日期 < :today))");
}

QString dueRowsSql(bool kept)
{
    return QStringLiteral("select * from (%1) m where %2").arg(planRowsSql(kept), dueCondition());
}

QString countSql(bool kept)
{
    // count(case …) counts only the rows where the case yields 1, because count skips the nulls it
    // gives otherwise. Both counts come from the one set already filtered by dueCondition.
    return QStringLiteral("select count(*) as due, count(case when %1 then 1 end) as overdue from (%2) m where %3")
        .arg(overdueCondition(), planRowsSql(kept), dueCondition());
}

QString overdueVehiclesSql(bool kept)
{
    // Distinct plates: a vehicle with several overdue items is counted once.
    return QStringLiteral("select count(distinct m.车牌号码) from (%1) m where %2 and %3")
        .arg(planRowsSql(kept), dueCondition(), overdueCondition());
}

// Asked afresh on every call and not cached here; each statement-building caller below passes the
// answer on as kept.
bool odometerKept(Connection &connection)
{
    return odometerKept(connection.handle());
}

// today is bound as its day number because dueCondition subtracts it from 下次日期. Both counts are
// read back as floats and truncated to int.
Count countDue(Connection &connection, const QDate &today)
{
    Dataset q(&connection, QStringLiteral("qrymaintenancedue"));
    q.setSql(countSql(odometerKept(connection)));
    q.setParam(QStringLiteral("today"), days::fromDate(today));
    q.open();
    return {int(q.field(0).asFloat()), int(q.field(1).asFloat())};
}

// Typed numbers pass only when they are finite and not negative. Text must be digits with at most
// one point once the spaces around it are trimmed, and only spaces are trimmed. So "12,300", "-5",
// "1e3" and a tab-padded value give none. Examples: " 12.5 " gives 12.5, ".5" gives 0.5 and "5."
// gives 5.
std::optional<double> readingOf(const QVariant &text)
{
    if (!text.isValid() || text.isNull())
        return std::nullopt;
    if (text.typeId() == QMetaType::Double || text.typeId() == QMetaType::Int || text.typeId() == QMetaType::LongLong) {
        const double d = text.toDouble();
        return d >= 0 && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    QString t = text.toString();
    qsizetype from = 0, to = t.size();
    while (from < to && t[from] == u' ')
        ++from;
    while (to > from && t[to - 1] == u' ')
        --to;
    t = t.mid(from, to - from);
    if (t.isEmpty() || t == u"." || t.count(u'.') > 1)
        return std::nullopt;
    for (QChar c : t)
        if (c != u'.' && (c < u'0' || c > u'9'))
            return std::nullopt;
    return t.toDouble();
}

// A Source value outside the three cases gives an empty name.
QString sourceName(Reading::Source source)
{
    switch (source) {
    case Reading::Source::Trip: return QStringLiteral("里程登记");
    case Reading::Source::Repair: return QStringLiteral("维修费用");
    case Reading::Source::Typed: return QStringLiteral("录入");
    }
    return {};
}

// One statement gathers all three sources, each tagged in 来源. The repair reading arrives as text
// in 文本 and is parsed by readingOf, the others arrive as numbers in 读数. Rows that do not parse are
// dropped from out, but the latest-repair pass below reads the dataset itself. So a latest repair
// whose text does not parse still wins the choice, and every repair in out is then marked
// superseded.
QList<Reading> readings(Connection &connection, const QString &plate)
{
    QList<Reading> out;
    Dataset q(&connection, QStringLiteral("qryreadings"));
    q.setSql(QStringLiteral("select 0 as 来源, 0 as 编号, coalesce(截止日期, 发车日期) as 日期, 终止里程 as 读数, "
                            "cast(null as varchar(255)) as 文本, 0 as 搁置 "
                            "from 使用记录 where 车牌号码 = :plate and 终止里程 is not null "
                            "union all select 1, 0, 日期, null, 里程表读数, 0 from 维修费用 where 车牌号码 = :plate and 里程表读数 is not null "
                            "union all select 2, 编号, 日期, 读数, null, 搁置 from 里程读数 where 车牌号码 = :plate and 读数 is not null"));
    q.setParam(QStringLiteral("plate"), plate);
    q.open();
    for (int p = 0; p < q.recordCount(); ++p) {
        Reading r;
        // The tags follow the order of the statement: 0 for a trip, 1 for a repair, 2 for a typed
        // reading.
        r.source = Reading::Source(int(q.valueAt(p, 0).toDouble()));
        const std::optional<double> km =
            r.source == Reading::Source::Repair ? readingOf(q.valueAt(p, 4)) : number(q.valueAt(p, 3));
        if (!km)
            continue;
        r.km = *km;
        r.id = qint64(q.valueAt(p, 1).toDouble());
        r.date = dateOf(q.valueAt(p, 2));
        // The statement selects 0 for trip and repair rows, so only typed readings can be set
        // aside.
        r.setAside = number(q.valueAt(p, 5)).value_or(0) != 0;
        out << r;
    }
    // Of the repairs only the latest one's reading counts, as the statements take it: the
    // latest date, then the longer and the greater text.
    {
        // Days are compared as numbers, with date-times converted through days, so a time of day
        // takes part. Ties go to the longer trimmed text, then to the greater QString. For digit
        // strings of equal length, the greater string is also the greater number.
        int latest = -1;
        double latestDate = 0;
        QString latestText;
        const auto text = [](const QVariant &v) {
            QString t = v.toString();
            qsizetype from = 0, to = t.size();
            while (from < to && t[from] == u' ')
                ++from;
            while (to > from && t[to - 1] == u' ')
                --to;
            return t.mid(from, to - from);
        };
        for (int p = 0; p < q.recordCount(); ++p) {
            // A repair without a date can never be the latest.
            if (int(q.valueAt(p, 0).toDouble()) != int(Reading::Source::Repair) || q.isNullAt(p, 2))
                continue;
            const QVariant d = q.valueAt(p, 2);
            const double day = d.typeId() == QMetaType::QDateTime ? days::fromDateTime(d.toDateTime()) : d.toDouble();
            const QString t = text(q.valueAt(p, 4));
            if (latest < 0 || day > latestDate || (day == latestDate && (t.size() > latestText.size()
                                                                         || (t.size() == latestText.size() && t > latestText)))) {
                latest = p;
                latestDate = day;
                latestText = t;
            }
        }
        const std::optional<double> taken = latest >= 0 ? readingOf(q.valueAt(latest, 4)) : std::nullopt;
        const QDate takenDay = latest >= 0 ? dateOf(q.valueAt(latest, 2)) : QDate();
        bool kept = false;
        for (Reading &r : out)
            if (r.source == Reading::Source::Repair) {
                // out keeps no dataset row index, so the chosen repair is found again by its km
                // and its day. kept lets only the first match be taken, so a second repair with
                // the same reading and day stays superseded.
                const bool isTaken = !kept && taken && r.km == *taken && r.date == takenDay;
                kept = kept || isTaken;
                r.superseded = !isTaken;
            }
    }
    // Within a day, readings are ordered by km, so markBackwards sees that day's trips in rising
    // order. stable_sort keeps the statement order for readings with equal date and km.
    std::stable_sort(out.begin(), out.end(), [](const Reading &a, const Reading &b) {
        if (a.date != b.date)
            return a.date < b.date;
        return a.km < b.km;
    });
    markBackwards(out);
    return out;
}

// Expects the readings sorted by date. before holds the highest trusted reading of all earlier
// days and only takes in a day's best when the next day starts, so readings of the same day never
// mark each other. Example: day 1 has 100 and 120, day 2 has 110 and 125. 110 < 120 is marked
// backwards and 125 is trusted. A reading that is set aside, backwards or superseded never raises
// the bar.
void markBackwards(QList<Reading> &readings)
{
    // The highest trustworthy reading of the days before; a reading on the same day may be
    // lower (an earlier trip of that day).
    bool any = false, anyToday = false;
    double before = 0, sameDay = 0;
    QDate day;
    for (Reading &r : readings) {
        if (r.date != day) {
            if (anyToday) {
                before = any ? std::max(before, sameDay) : sameDay;
                any = true;
            }
            anyToday = false;
            day = r.date;
        }
        r.backwards = any && r.km < before;
        if (!r.setAside && !r.backwards && !r.superseded) {
            sameDay = anyToday ? std::max(sameDay, r.km) : r.km;
            anyToday = true;
        }
    }
}

// Uses the same three exclusions as markBackwards. Ties on km go to the later date, and the input
// need not be sorted.
std::optional<Reading> current(const QList<Reading> &readings)
{
    std::optional<Reading> best;
    for (const Reading &r : readings)
        if (!r.setAside && !r.backwards && !r.superseded && (!best || r.km > best->km || (r.km == best->km && r.date > best->date)))
            best = r;
    return best;
}

// Per plate, the spread of readings (max - min) over the spread of dates, with the two spreads
// taken separately. The window runs from 90 days back up to and including today, because :to is
// the day after. Only trips and typed readings that are not set aside count; repair readings do
// not. A null plate asks for every plate, but an empty non-null one filters on ''. Example: 10000
// and 10450 fifteen days apart give 30 km a day.
QHash<QString, double> dailyDistances(Connection &connection, const QDate &today, const QString &plate)
{
    const QString only = plate.isNull() ? QString() : QStringLiteral(" and 车牌号码 = :plate");
    Dataset q(&connection, QStringLiteral("qrydailykm"));
    q.setSql(QStringLiteral("select 车牌号码, max(读数) - min(读数) as km, max(日期) - min(日期) as span from ("
                            "select 车牌号码, 发车日期 as 日期, 终止里程 as 读数 from 使用记录 "
                            "where 发车日期 >= :from and 发车日期 < :to and 终止里程 is not null%1 "
                            "union all select 车牌号码, 日期, 读数 from 里程读数 "
                            "where 日期 >= :from and 日期 < :to and 读数 is not null and coalesce(搁置, 0) = 0%1) r "
                            "group by 车牌号码")
                 .arg(only));
    q.setParam(QStringLiteral("from"), days::fromDate(today.addDays(-90)));
    q.setParam(QStringLiteral("to"), days::fromDate(today.addDays(1)));
    if (!only.isEmpty())
        q.setParam(QStringLiteral("plate"), plate);
    q.open();
    QHash<QString, double> out;
    for (int p = 0; p < q.recordCount(); ++p) {
        const std::optional<double> km = number(q.valueAt(p, 1)), span = number(q.valueAt(p, 2));
        // A span below 1 means every reading fell on one day. A fractional span is floored, so 2.5
        // days divides by 2.
        if (km && span && *span >= 1 && *km > 0)
            out.insert(q.valueAt(p, 0).toString(), *km / std::floor(*span));
    }
    return out;
}

// The days are rounded up: 130 km left at 40 km a day is 3.25, so the date is today + 4.
QDate estimatedDate(const Judgement &judgement, std::optional<double> dailyKm, const QDate &today)
{
    if (!judgement.remainingKm || !dailyKm || *dailyKm <= 0)
        return {};
    if (*judgement.remainingKm <= 0)
        return {}; // passed already: nothing to expect
    return today.addDays(qint64(std::ceil(*judgement.remainingKm / *dailyKm)));
}

// Reads the same rows as the plan window but judges each row in C++ with judge. Its next date is
// therefore worked out from 上次日期, not taken from the stored 下次日期 that dueCondition reads.
QString vehicleSummary(Connection &connection, const QString &plate, const QDate &today)
{
    Dataset q(&connection, QStringLiteral("qryvehicleplan"));
    q.setSql(vehiclePlanSql(odometerKept(connection)));
    q.setParam(QStringLiteral("plate"), plate);
    q.open();
    // vehiclePlanSql selects *, so each column is found by name.
    const auto col = [&](const char16_t *name) { return q.fieldByName(QString::fromUtf16(name)).index(); };
    QStringList items;
    for (int p = 0; p < q.recordCount(); ++p) {
        const Plan plan{q.valueAt(p, col(u"间隔公里")), q.valueAt(p, col(u"间隔月数")), q.valueAt(p, col(u"提前公里")),
                        q.valueAt(p, col(u"提前天数")), q.valueAt(p, col(u"上次日期")), q.valueAt(p, col(u"上次里程")),
                        q.valueAt(p, col(u"暂停"))};
        const QVariant odometer = q.valueAt(p, col(u"当前里程"));
        const Judgement j = judge(plan, number(odometer), today);
        QStringList next;
        if (j.nextKm)
            next << QStringLiteral("%1 km").arg(formatGeneral(*j.nextKm));
        if (j.nextDate.isValid())
            next << j.nextDate.toString(QStringLiteral("yyyy-MM-dd"));
        // Item and service names are HTML-escaped because the result is rich text.
        QString text = QStringLiteral("%1 下次 %2").arg(q.valueAt(p, col(u"项目名称")).toString().toHtmlEscaped(),
                                                      next.isEmpty() ? QStringLiteral("—") : next.join(QStringLiteral(" / ")));
        if (number(plan.paused).value_or(0) != 0)
            text += QStringLiteral("（暂停）");
        else if (j.urgency == Urgency::Overdue)
            text = QStringLiteral("<span style='color:#C00000'><b>%1（已逾期）</b></span>").arg(text);
        else if (j.urgency == Urgency::Due)
            text = QStringLiteral("<span style='color:#B06000'><b>%1（到期）</b></span>").arg(text);
        items << text;
    }
    Dataset h(&connection, QStringLiteral("qryvehicleservices"));
    h.setSql(QStringLiteral("select 日期, 项目名称, 里程 from 保养记录 where 车牌号码 = :plate order by 日期 desc, 编号 desc"));
    h.setParam(QStringLiteral("plate"), plate);
    h.open();
    QStringList done;
    // Shows the eight latest services, newest first by date and then by 编号. When there are more,
    // the total follows after an ellipsis.
    for (int p = 0; p < h.recordCount() && p < 8; ++p)
        done << QStringLiteral("%1 %2%3").arg(dateOf(h.valueAt(p, 0)).toString(QStringLiteral("yyyy-MM-dd")),
                                             h.valueAt(p, 1).toString().toHtmlEscaped(),
                                             h.isNullAt(p, 2) ? QString() : QStringLiteral(" %1 km").arg(formatGeneral(h.valueAt(p, 2).toDouble())));
    if (h.recordCount() > 8)
        done << QStringLiteral("…共 %1 次").arg(h.recordCount());
    return QStringLiteral("<b>保养计划</b>：%1<br><b>保养记录</b>：%2")
        .arg(items.isEmpty() ? QStringLiteral("无") : items.join(QStringLiteral("；")),
             done.isEmpty() ? QStringLiteral("无") : done.join(QStringLiteral("；")));
}

} // namespace maintenance
