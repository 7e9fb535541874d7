/*
 * Decides which reminders are due or overdue, in two forms meant to agree: per row in C++
 * (remainingDays, switchedOn, urgency) and as an SQL condition for counting (dueCondition,
 * countSql). countDue adds unprocessed overdue violations to both counts. The colours mark each
 * urgency in lists. Changes is a single notifier that is also fired when a vehicle's state
 * changes.
 */
#include "due.h"
#include "dataset.h"
#include "datetime.h"
#include "frmvehiclestate.h"
#include "vehiclestate.h"
#include "violations.h"

#include <cmath>

namespace reminders {

// Works in day numbers. For example, an expiry stored as 45000.75 with today as day 44998 gives
// floor(45000.75) − 44998 = 2. A value that is null, not numeric or not finite gives nullopt.
std::optional<int> remainingDays(const QVariant &expiretime, const QDate &today)
{
    if (!expiretime.isValid() || expiretime.isNull())
        return std::nullopt;
    double value = 0;
    switch (expiretime.typeId()) {
    case QMetaType::QDateTime: value = days::fromDateTime(expiretime.toDateTime()); break;
    case QMetaType::QDate: value = days::fromDate(expiretime.toDate()); break;
    default: {
        bool ok = false;
        value = expiretime.toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    }
    if (!std::isfinite(value))
        return std::nullopt;
    // The time of day a stored date may carry does not make it a day later.
    return int(std::floor(value) - days::fromDate(today));
}

bool switchedOn(const QVariant &iswarning)
{
    // Only the blanks both engines' trim() removes, so the count and the list agree.
    QString text = iswarning.toString();
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == u' ')
        ++from;
    while (to > from && text[to - 1] == u' ')
        --to;
    return QStringView(text).mid(from, to - from) == u"是";
}

Urgency urgency(const QVariant &expiretime, const QVariant &warningdays, const QVariant &iswarning, const QDate &today)
{
    if (!switchedOn(iswarning))
        return Urgency::None;
    const std::optional<int> remaining = remainingDays(expiretime, today);
    if (!remaining)
        return Urgency::None;
    // A null advance counts as 0, so a reminder becomes due only on its expiry day. With advance
    // 5: 3 days left is Due, −1 is Overdue and 6 is None.
    const double advance = warningdays.isNull() ? 0 : warningdays.toDouble();
    if (*remaining > advance)
        return Urgency::None;
    return *remaining < 0 ? Urgency::Overdue : Urgency::Due;
}

QString dueCondition()
{
    // expiretime - today < advance + 1 is "whole remaining days <= advance" without floor().
    // A vehicle laid up or scrapped has nothing due.
    return QStringLiteral("trim(iswarning) = '是' and expiretime - :today < coalesce(warningdays, 0) + 1 and ")
           + vehiclestate::inUseSql(QStringLiteral("warning.carID"), QStringLiteral(":today"));
}

QString countSql()
{
    // Overdue compares the raw expiry with today, so an expiry later on today's date is due, not
    // overdue, just as floor gives 0 in urgency.
    return QStringLiteral("select count(*) as due, count(case when expiretime < :today then 1 end) as overdue "
                          "from warning where ")
           + dueCondition();
}

Count countDue(Connection &connection, const QDate &today)
{
    Dataset q(&connection, QStringLiteral("qrydue"));
    q.setSql(countSql());
    q.setParam(QStringLiteral("today"), days::fromDate(today));
    q.open();
    // Both counts are read as floats and cut to int.
    Count count{int(q.field(0).asFloat()), int(q.field(1).asFloat())};
    // Unprocessed violations past their days are overdue too.
    const int violations = int(violations::overdue(connection, today).size());
    // Each overdue violation counts as both due and overdue.
    count.due += violations;
    count.overdue += violations;
    return count;
}

const QStringList &reminderColumns()
{
    static const QStringList columns{QStringLiteral("orderID"),  QStringLiteral("warningItem"), QStringLiteral("carID"),
                                     QStringLiteral("expiretime"), QStringLiteral("warningdays"), QStringLiteral("iswarning"),
                                     QStringLiteral("remark")};
    return columns;
}

QColor overdueColour()
{
    return QColor(0xFF, 0x80, 0x80);
}

QPalette chosenRowPalette(QPalette palette)
{
    // Set for both active and inactive groups so the chosen row keeps its colour when the window
    // loses focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, QColor(0xB8, 0xD0, 0xF0));
        palette.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    return palette;
}

QColor dueColour()
{
    return QColor(0xFF, 0xC8, 0x50);
}

QColor colourOf(Urgency urgency)
{
    switch (urgency) {
    case Urgency::Overdue: return overdueColour();
    case Urgency::Due: return dueColour();
    case Urgency::None: break;
    }
    // None gives an invalid QColor.
    return {};
}

Changes &Changes::instance()
{
    static Changes changes;
    // A vehicle laid up, scrapped or back in use changes what is due.
    static const bool followsStates = bool(QObject::connect(&vehiclestate::Changes::instance(),
                                                            &vehiclestate::Changes::changed, &changes, &Changes::notify));
    Q_UNUSED(followsStates);
    return changes;
}

} // namespace reminders
