#pragma once
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class Connection;

// When a maintenance item is due: by kilometres from the last service's odometer reading, by
// months from its date, whichever comes first. The plan window, the reminder list, the status
// bar count, the vehicle file and the fleet overview all ask here.
namespace maintenance {

enum class Urgency { None, Due, Overdue };

// One plan row's stored values, as read (nulls where nothing is set).
struct Plan {
    QVariant intervalKm, intervalMonths, advanceKm, advanceDays, lastDate, lastKm, paused;
};

// What the rule makes of a plan row on a day with the vehicle's odometer reading.
struct Judgement {
    Urgency urgency = Urgency::None;
    std::optional<double> nextKm;        // the reading the next service is due at
    std::optional<double> remainingKm;   // from the current reading; none without one
    QDate nextDate;                      // invalid without a month interval or a last date
    std::optional<int> remainingDays;
};

// The date the next service falls due: the last service's date and the months on, a month
// end kept inside the shorter month (31 August and 6 months: 29 February in a leap year).
// Invalid when the item has no month interval or was never serviced.
QDate nextDate(const QVariant &lastDate, const QVariant &months);

// Due once the remaining kilometres are at most the advance kilometres or the remaining days
// at most the advance days (an empty advance counts 0); overdue once either has passed. A paused
// item is never due; one never serviced (no last date nor reading) is due, its first service to
// be recorded. Without a last reading the kilometres are not judged, without a last date the months.
Judgement judge(const Plan &plan, std::optional<double> odometer, const QDate &today);

// "Which vehicles are looked after", the one condition on a registered vehicle's plate.
QString lookedAfterCondition(const QString &plate);

// Every looked-after plan row with its vehicle's odometer reading (当前里程), one statement on
// both engines; the due rule below reads its columns. kept: the reading as the database keeps
// it (当前里程's table, see maintenanceschema.h), else worked out from the rows, as a server
// not yet brought up to date needs.
QString planRowsSql(bool kept = true);
// The same rows of one vehicle, the parameter :plate: its reading alone is worked out.
QString vehiclePlanSql(bool kept = true);
// The due rule as a condition on those rows, today bound as :today (days since 1899-12-30),
// and the overdue part of it.
QString dueCondition();
QString overdueCondition();
// The due rows, and their count with the overdue ones in one statement.
QString dueRowsSql(bool kept = true);
QString countSql(bool kept = true);
// The vehicles with an overdue item, counted in one statement (today bound as :today).
QString overdueVehiclesSql(bool kept = true);
// Whether the database keeps the odometer in step with the rows (the statements may read it).
bool odometerKept(Connection &connection);

struct Count {
    int due = 0;
    int overdue = 0;
};
Count countDue(Connection &connection, const QDate &today);

// The text an odometer reading is kept as in 维修费用 (里程表读数): a number when it is digits with
// at most one point, blanks around allowed; the statements read it by the same rule.
std::optional<double> readingOf(const QVariant &text);

// One odometer reading of a vehicle from any of its three sources.
struct Reading {
    enum class Source { Trip, Repair, Typed };
    Source source;
    QDate date;
    double km = 0;
    qint64 id = 0;          // the typed reading's 编号 (0 for the others)
    bool setAside = false;  // a typed reading the office set aside
    bool backwards = false; // lower than a reading of an earlier day: never taken
    bool superseded = false; // a repair's reading before its latest repair: not taken
};
QString sourceName(Reading::Source source);

// A vehicle's readings, by date, with the backwards ones marked.
QList<Reading> readings(Connection &connection, const QString &plate);
// Marks the readings lower than a trustworthy one of an earlier day as backwards.
void markBackwards(QList<Reading> &readings);
// The highest reading neither set aside, backwards nor superseded, and its date; none when there is none.
std::optional<Reading> current(const QList<Reading> &readings);

// The average kilometres a day over the 90 days up to today, per plate (plates without two
// readings in that time are left out); one plate only when plate is given.
QHash<QString, double> dailyDistances(Connection &connection, const QDate &today, const QString &plate = {});
// The day an item due by kilometres is expected at that pace; invalid without one.
QDate estimatedDate(const Judgement &judgement, std::optional<double> dailyKm, const QDate &today);

// One vehicle's plan and its latest services, as a line of rich text for its file: each item's
// next due by km and date (overdue and due marked), then the services recorded.
QString vehicleSummary(Connection &connection, const QString &plate, const QDate &today);

} // namespace maintenance
