#pragma once
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class Connection;

// The traffic violations: the states a violation goes through, a driver's points in his
// scoring year, the driver who had the vehicle at the time, and the unprocessed ones that
// have waited too long.
namespace violations {

inline constexpr const char16_t *Table = u"违章登记";

// 未处理 / 已处理 / 已缴款, in the order a violation goes through them.
const QStringList &processingStates();

// The first day of the scoring year that holds today: the last anniversary of the licence's
// first issue on or before today, or 1 January when the issue date is not known.
QDate scoringYearStart(const QDate &licenceIssued, const QDate &today);

// Amber from 9 points on, red from 12 (the licence is then withdrawn); none below.
QColor pointsColour(int points);

// Every driver's points in his current scoring year, over the violations registered
// under his name; drivers without points are left out.
QHash<QString, int> currentPoints(Connection &connection, const QDate &today);

// The driver of the trip of that vehicle covering that moment, empty when none does (the
// latest starting trip wins when trips overlap).
QString tripDriver(Connection &connection, const QString &plate, const QDateTime &when);

// Unprocessed violations are due once they are older than this many days.
inline constexpr int AdvanceDays = 15;
// An unprocessed violation's condition, the first day it is not yet due bound as :before
// (days since 1899-12-30): overdueSince(today).
QString overdueCondition();
double overdueSince(const QDate &today);
// The unprocessed violations older than the advance days, oldest first: one text each,
// "plate date driver what".
QStringList overdue(Connection &connection, const QDate &today);

} // namespace violations
