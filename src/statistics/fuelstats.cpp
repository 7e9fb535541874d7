#include "fuelstats.h"
#include "datetime.h"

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
    // The program's own date form, as its date fields show it; the system's short date
    // would read "14 Dec 2023" on a desk whose locale is not Chinese.
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace fuelstats
