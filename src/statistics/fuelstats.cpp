#include "fuelstats.h"
#include "datetime.h"

#include <QLocale>
#include <cmath>

namespace fuelstats {

QString twoDecimals(double value)
{
    // nearbyint rounds halves to even in the default rounding mode.
    const double rounded = std::nearbyint(value / 0.01) * 0.01;
    return formatGeneral(rounded);
}

int months(double firstDay, double lastDay)
{
    const int n = int(std::nearbyint((lastDay - firstDay) / 30.0));
    return n == 0 ? 1 : n;
}

QString shortDate(const QDate &date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

} // namespace fuelstats
