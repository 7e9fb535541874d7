/*
 * Keeps the rules of traffic violations: the processing states, the scoring-year and colour
 * arithmetic, and three queries over the connection. Those queries total the points per driver
 * within his scoring year, find the driver of the trip that covered a moment, and list the
 * unprocessed violations past AdvanceDays. Times go to and from the database as day numbers
 * through the days helpers, and each query opens a Dataset of its own.
 */
#include "violations.h"
#include "dataset.h"
#include "datetime.h"

#include <cmath>

namespace violations {

const QStringList &processingStates()
{
    static const QStringList states{QStringLiteral("未处理"), QStringLiteral("已处理"), QStringLiteral("已缴款")};
    return states;
}

// If this year's licence anniversary is still ahead, the start is last year's anniversary. If it
// has passed or falls today, the start is this year's.
QDate scoringYearStart(const QDate &licenceIssued, const QDate &today)
{
    if (!licenceIssued.isValid() || licenceIssued > today)
        return QDate(today.year(), 1, 1);
    // QDate::addYears keeps 29 February as 28 February in the years without it.
    QDate start = licenceIssued.addYears(today.year() - licenceIssued.year());
    if (start > today)
        start = licenceIssued.addYears(today.year() - 1 - licenceIssued.year());
    return start;
}

QColor pointsColour(int points)
{
    if (points >= 12)
        return QColor(0xFF, 0x80, 0x80);
    if (points >= 9)
        return QColor(0xFF, 0xC8, 0x50);
    return {};
}

QHash<QString, int> currentPoints(Connection &connection, const QDate &today)
{
    // A scoring year starts at most a year back: older violations never count.
    Dataset q(&connection, QStringLiteral("qrypoints"));
    // When several drivers share a name, the latest licence date among them is taken.
    q.setSql(QStringLiteral("select v.驾驶员, v.发生时间, v.扣分, "
                            "(select max(d.领证日期) from 驾驶人员 d where d.姓名 = v.驾驶员) as 领证日期 "
                            "from 违章登记 v where v.扣分 > 0 and v.发生时间 >= :since and v.发生时间 < :until"));
    // Only the last year's violations are fetched. Each row's own scoring-year start then narrows
    // them further.
    q.setParam(QStringLiteral("since"), days::fromDate(today.addYears(-1)));
    q.setParam(QStringLiteral("until"), days::fromDate(today.addDays(1)));
    q.open();
    QHash<QString, int> points;
    Field &driver = q.field(0), &when = q.field(1), &score = q.field(2), &issued = q.field(3);
    for (q.first(); !q.eof(); q.next()) {
        const QString name = driver.asString().trimmed();
        if (name.isEmpty())
            continue;
        const QDate licence = issued.isNull() ? QDate() : days::toDateTime(issued.asFloat()).date();
        // A row with no licence date falls back to 1 January of today's year. Points are truncated
        // to whole numbers.
        if (days::toDateTime(when.asFloat()).date() >= scoringYearStart(licence, today))
            points[name] += int(score.asFloat());
    }
    return points;
}

QString tripDriver(Connection &connection, const QString &plate, const QDateTime &when)
{
    if (plate.trimmed().isEmpty() || !when.isValid())
        return {};
    // A trip without an end time runs to the end of its last day.
    Dataset q(&connection, QStringLiteral("qrytrip"));
    // A trip covers t when its start is at or before t and its end is after t. A trip with no end
    // time ends at the start of the day after its end date, or after its start date when that is
    // missing too.
    q.setSql(QStringLiteral(
        "select 驾驶员 from 使用记录 where 车牌号码 = :plate and 驾驶员 is not null and 驾驶员 <> '' "
        "and 发车日期 + coalesce(发车时间, 0) <= :t "
        "and (case when 截止时间 is null then coalesce(截止日期, 发车日期) + 1 "
        "else coalesce(截止日期, 发车日期) + 截止时间 end) > :t "
        "order by 发车日期 + coalesce(发车时间, 0) desc, 编号 desc"));
    q.setParam(QStringLiteral("plate"), plate.trimmed());
    q.setParam(QStringLiteral("t"), days::fromDateTime(when));
    q.open();
    // The first row is the latest start, with the highest 编号 breaking ties.
    return q.isEmpty() ? QString() : q.field(0).asString();
}

QString overdueCondition()
{
    return QStringLiteral("处理状态 = '未处理' and 发生时间 < :before");
}

double overdueSince(const QDate &today)
{
    // With AdvanceDays at 15, the day 15 days before today is bound. Any violation that happened
    // before that day is due.
    return days::fromDate(today.addDays(-AdvanceDays));
}

QStringList overdue(Connection &connection, const QDate &today)
{
    Dataset q(&connection, QStringLiteral("qryviolationsdue"));
    q.setSql(QStringLiteral("select 车牌号码, 发生时间, 驾驶员, 违章行为 from 违章登记 where ") + overdueCondition()
             + QStringLiteral(" order by 发生时间, 编号"));
    q.setParam(QStringLiteral("before"), overdueSince(today));
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << QStringList{q.field(0).asString(), days::display(days::dateOf(q.field(1).asFloat())),
                           q.field(2).asString(), q.field(3).asString()}
                   .join(u' ');
    return out;
}

} // namespace violations
