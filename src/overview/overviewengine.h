#pragma once
#include "backend.h"
#include "job.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <atomic>
#include <optional>
#include <vector>

class Connection;

// The fleet figures and a vehicle's history: periods in, plain figures out. The whole
// months of a period are read from the monthly sums the database keeps, the days around
// them with a handful of grouped statements over the rows; nothing is asked
// per vehicle or per month. Only plates of the vehicle register count, each once, as in
// the expense totals.
namespace overview {

// Both end days included.
struct Period {
    QDate from;
    QDate to;
    bool operator==(const Period &) const = default;
};

// 近12个月 is the twelve whole calendar months ending with the current one, that one up to
// today: a year of bars of whole months, the last marked as partial.
enum class PeriodChoice { ThisMonth, ThisQuarter, ThisYear, Last12Months, Custom };

// The choices in the order the period box offers them, with their captions.
const QList<std::pair<PeriodChoice, QString>> &periodChoices();
// The period a choice stands for on a day; Custom gives custom back.
Period periodFor(PeriodChoice choice, const QDate &today, const Period &custom = {});
// "2026-01-01 至 2026-12-31".
QString periodText(const Period &period);

// The first day of every month the period touches, in order.
QList<QDate> monthsOf(const Period &period);

// What part of a month a period covers when it does not cover all of it: "截至12-13" for a
// month the period ends in, "自01-18" for one it starts in, "01-05至01-20" for one it both
// starts and ends in; empty for a whole month.
QString partialMonthNote(const Period &period, const QDate &month);
// A month's caption over a period: "2026-11", or "2026-12" and its partial note on a
// second line ("2026-12\n截至12-13").
QString monthCaption(const Period &period, const QDate &month);

// a / b, empty when b is not above 0.
std::optional<double> ratio(double a, double b);

struct VehicleCost {
    QString plate;
    double cost = 0;
    double distance = 0;
    std::optional<double> costPerKm;
};

// A vehicle whose distance in the period is known only in part: some of its trips have no
// 行驶公里 (empty or 0) while the odometer readings of its trips (起始里程, 终止里程) span
// more than the 行驶公里 recorded. Its cost per km and consumption would come out too high,
// so it is listed apart and left out of every per-km figure and ranking.
struct PartialDistance {
    QString plate;
    double cost = 0;
    double distance = 0;         // the 行驶公里 recorded
    double odometerDistance = 0; // the highest reading of the period's trips less the lowest
    qint64 trips = 0;
    qint64 tripsWithoutDistance = 0;
};

struct FuelAnomaly {
    QString plate;
    double before = 0;   // L/100 km over the twelve months before the period
    double during = 0;   // L/100 km in the period
    double rise = 0;     // during / before - 1
    double distanceBefore = 0;
    double distanceDuring = 0;
    qint64 fillsBefore = 0; // fuel records
    qint64 fillsDuring = 0;
};

// A quotient and what it is taken over: the vehicles that have both of its parts.
struct Coverage {
    std::optional<double> value;
    qint64 vehicles = 0; // the vehicles counted
    double numerator = 0;
    double distance = 0;
};

struct FleetOverview {
    Period period;
    double totalCost = 0;
    QList<double> kindCost; // per kind, in the register's tab order
    double distance = 0;
    double fuel = 0; // litres: bought and pumped, empty as 0
    // Cost per km over the vehicles with cost and a whole distance; litres per 100 km over
    // the vehicles with fuel and a whole distance. Cost without distance, distance without
    // fuel and partial distances stay out of both.
    Coverage costPerKm;
    Coverage fuelPer100Km;
    qint64 trips = 0;
    // The vehicles in use on the period's last day (today's, for a period still running), and
    // the fewest, the most and the average in use over its days: a vehicle laid up or scrapped
    // counts on the days before that.
    qint64 vehicles = 0;
    qint64 overdueMaintenance = 0; // vehicles with a maintenance item overdue today
    qint64 fewestVehicles = 0;
    qint64 mostVehicles = 0;
    double vehiclesPerDay = 0;
    // The traffic fines of the period, a cost of their own beside the expense kinds; the
    // total cost holds them.
    double fines = 0;
    QList<double> monthlyFines;

    QList<QDate> months;
    QList<QList<double>> monthlyCost; // [kind][month]
    QList<double> monthlyDistance;
    QList<double> monthlyFuel;
    QList<std::optional<double>> monthlyFuelPer100Km; // over the vehicles fuelPer100Km counts

    QList<VehicleCost> topCostPerKm;      // the highest cost per km first, at most 15
    QList<VehicleCost> costWithoutDistance; // cost but no distance: their cost per km is unknown
    QList<PartialDistance> partialDistance; // the highest cost first
    QList<FuelAnomaly> anomalies;         // the largest rise first
};

// Rules of the consumption anomaly: a rise above 15 % over the vehicle's own twelve months
// before the period, at least 500 km driven and at least 5 fuel records in each. A fill-up
// is bought before the distance it is burnt on: over a few fill-ups their timing alone
// moves the figure by a tankful (a third with three), more than the rise looked for; with
// five or more on each side it moves it by a fifth of that at most and mostly evens out.
constexpr double AnomalyRise = 0.15;
constexpr double AnomalyMinDistance = 500;
constexpr int AnomalyMinFills = 5;
constexpr int TopVehicles = 15;

// The rule as the window states it.
QString anomalyRuleText();
// What a partial distance is, as the window states it.
QString partialDistanceRuleText();

// Runs the statements on one connection's engine; cancel, when set, stops the run between
// statements and rows (Cancelled is thrown). Throws DbError.
// The whole months of the period come from the monthly sums the database keeps where they
// are kept (keptsums), the other days from the rows.
FleetOverview computeFleet(db::Backend *db, const Period &period, const std::atomic<bool> *cancel = nullptr);
// The same with the choice made: fromKeptSums false reads every figure from the rows.
FleetOverview computeFleet(db::Backend *db, const Period &period, bool fromKeptSums,
                           const std::atomic<bool> *cancel = nullptr);

// The grouped statements a fleet computation runs, with their dates written in, as the
// sqlite3 shell can run them.
QStringList fleetStatements(const Period &period);

// The caption of the fines wherever the kinds are listed.
QString finesTitle();
// Adds the period's traffic fines of the registered vehicles to the overview: their own
// figure and months, and the total cost.
void addFines(db::Backend *db, const Period &period, FleetOverview &o, const std::atomic<bool> *cancel = nullptr);
// Counts the vehicles in use on each day of the period (vehicles, fewestVehicles, ...).
void countVehiclesInUse(db::Backend *db, const Period &period, const QDate &today, FleetOverview &o,
                        const std::atomic<bool> *cancel = nullptr);

// One line of a vehicle's history.
struct HistoryEntry {
    QString kind;    // the expense kind's title, or 出车 / 轮胎 / 事故 / 车辆动态 / 提醒
    QString table;   // the table the record is in
    QDate date;
    std::optional<double> amount;
    QString text;    // parts, insurer, route, tire, place...
    std::optional<double> distance;
    std::optional<double> fuel;
    QString person;  // driver or whoever handled it
    QString remark;
    qint64 rowid = -1;
};

// The kinds of entry a vehicle's history holds, in the filter's order: the nine expense
// kinds, then trips, tires, accidents, status-board entries, reminders, violations (with
// their fine as the amount) and the changes of the vehicle's state.
QStringList historyKinds();

struct VehicleFile {
    QString plate;
    Period period;
    QStringList registrationColumns;
    QVariantList registration; // the first register row of the plate; empty when unregistered
    QList<HistoryEntry> entries; // newest first
    QList<double> kindCost;      // per expense kind, tab order
    double totalCost = 0;
    double distance = 0;
    double fuel = 0;
    std::optional<double> costPerKm;   // empty too when the distance is partial
    std::optional<double> fuelPer100Km;
    std::optional<PartialDistance> partialDistance; // the period's distance is known only in part
    QList<QDate> months;
    QList<double> monthlyDistance;
    QList<double> monthlyCost;
};

// The span of dates recorded for a plate in its expenses and trips; invalid when none.
Period recordedSpan(db::Backend *db, const QString &plate);
// Everything recorded for a plate in the period; kind empty for every kind.
// Its totals and charts read the whole months from the kept sums where they are kept;
// fromKeptSums false reads them from the rows listed.
VehicleFile computeVehicle(db::Backend *db, const QString &plate, const Period &period, const QString &kind = {});
VehicleFile computeVehicle(db::Backend *db, const QString &plate, const Period &period, const QString &kind,
                           bool fromKeptSums);

} // namespace overview
