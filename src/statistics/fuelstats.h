#pragma once
#include <QDate>
#include <QString>

// Numbers of the fuel statistics.
namespace fuelstats {

// The two-decimal shortest form: v / 0.01 rounded half to even, times 0.01, in the
// general number format (12.5, 12, 0.125 -> 0.12).
QString twoDecimals(double value);

// Months between a vehicle's first and last fuel record: days / 30 rounded half to
// even, at least one.
int months(double firstDay, double lastDay);

// A date as the program writes it whatever the locale: 2023-12-14.
QString shortDate(const QDate &date);

} // namespace fuelstats
