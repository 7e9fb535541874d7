#pragma once
#include <QDateTime>
#include <QString>

// Dates are held as days since 1899-12-30, the time of day as the fraction.
namespace days {

double fromDate(const QDate &date);
double fromDateTime(const QDateTime &dateTime);
double fromTime(const QTime &time); // a fraction of day 0
QDateTime toDateTime(double value);
// The day of a value without its time of day, and the time of day alone (a fraction of day 0),
// both rounded to the millisecond as toDateTime reads them.
double dateOf(double value);
double timeOf(double value);
double today();

// Reads "2010-04-13", "2010/4/13", "2010-04-13 03:34[:02]", "03:34[:02]"; false when it is no date.
bool parse(const QString &text, double &value);

// The text a date/time value shows: date only when there is no time of day, time only on day 0.
QString display(double value, const QString &format = QString());

} // namespace days

// General number format: at most 15 significant digits, no trailing zeros, no thousands separators.
QString formatGeneral(double value);

// A number typed by the user: the system's decimal separator or '.', blanks around allowed.
bool parseNumber(const QString &text, double &value);

// Applies a display format such as "0.00", "￥0.00" or "#,##0.00" to a number.
QString formatNumber(double value, const QString &format);
