/*
 * Converts between Qt dates and day numbers, whose whole part counts days from the epoch and whose
 * fraction is the time of day. It also parses and displays such values, and parses and formats
 * plain numbers. toDateTime rounds to the millisecond, and dateOf, timeOf and display share that
 * rounding. Typed numbers are read in the C locale first and then in the system locale, with group
 * separators refused in both.
 */
#include "datetime.h"
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>

namespace {
constexpr qint64 kEpochJulianDay = 2415019; // 1899-12-30
constexpr double kSecondsPerDay = 86400.0;
}

namespace days {

double fromDate(const QDate &date)
{
    // 1899-12-31 gives 1; days before the epoch give negative numbers.
    return double(date.toJulianDay() - kEpochJulianDay);
}

double fromTime(const QTime &time)
{
    // 12:00 gives 0.5.
    return time.msecsSinceStartOfDay() / (kSecondsPerDay * 1000.0);
}

double fromDateTime(const QDateTime &dateTime)
{
    return fromDate(dateTime.date()) + fromTime(dateTime.time());
}

QDateTime toDateTime(double value)
{
    // Flooring keeps the fraction non-negative: -0.25 splits into day -1 plus 0.75, which is
    // 1899-12-29 18:00.
    double whole = std::floor(value);
    qint64 ms = qint64(std::llround((value - whole) * kSecondsPerDay * 1000.0));
    // Rounding can reach a whole day, for example a fraction of 0.9999999999. This carries it to
    // midnight of the next day, because QTime has no 24:00.
    if (ms >= qint64(kSecondsPerDay) * 1000) {
        whole += 1;
        ms = 0;
    }
    QDate date = QDate::fromJulianDay(qint64(whole) + kEpochJulianDay);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

double dateOf(double value)
{
    return fromDate(toDateTime(value).date());
}

double timeOf(double value)
{
    return fromTime(toDateTime(value).time());
}

double today()
{
    return fromDate(QDate::currentDate());
}

bool parse(const QString &text, double &value)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(\d{4})[-/.](\d{1,2})[-/.](\d{1,2}))?\s*(?:(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    const auto m = re.match(text);
    // Both the date and the time groups are optional, so blank text matches the pattern and is
    // rejected here.
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(4).isEmpty()))
        return false;
    double result = 0;
    if (!m.captured(1).isEmpty()) {
        // Text such as "2010-13-40" matches the pattern but gives an invalid QDate, so it is no
        // date.
        QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!date.isValid())
            return false;
        result = fromDate(date);
    }
    if (!m.captured(4).isEmpty()) {
        // Missing seconds capture as empty text, and toInt reads that as 0; an hour such as 25
        // fails isValid.
        QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (!time.isValid())
            return false;
        // With no date part, the result is a fraction of day 0.
        result += fromTime(time);
    }
    value = result;
    return true;
}

QString display(double value, const QString &format)
{
    // Any format other than empty or "hh:mm" is passed to Qt's own date-time formatting in the C
    // locale.
    if (!format.isEmpty() && format != QLatin1String("hh:mm"))
        return QLocale::c().toString(toDateTime(value), format);
    double whole = std::floor(value);
    qint64 ms = qint64(std::llround((value - whole) * kSecondsPerDay * 1000.0));
    if (ms >= qint64(kSecondsPerDay) * 1000) {
        whole += 1;
        ms = 0;
    }
    int y = 0, m = 0, d = 0;
    QDate::fromJulianDay(qint64(whole) + kEpochJulianDay).getDate(&y, &m, &d);
    const qint64 s = ms / 1000;
    const int hh = int(s / 3600), mm = int(s / 60 % 60), ss = int(s % 60);
    char text[40];
    // With an empty format, 2.0 shows "1900-01-01" and 0.5 shows "12:00:00". A value of 0 has no
    // time of day, so it shows the date "1899-12-30" instead.
    if (!format.isEmpty())
        std::snprintf(text, sizeof text, "%02d:%02d", hh, mm);
    else if (ms == 0)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    else if (whole == 0)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hh, mm, ss);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, hh, mm, ss);
    return QString::fromLatin1(text);
}

} // namespace days

QString formatGeneral(double value)
{
    QString text = QString::number(value, 'g', 15);
    // "1e+20" becomes "1E20" and "1e-05" becomes "1E-05".
    text.replace(QLatin1String("e+"), QLatin1String("E"));
    text.replace(QLatin1Char('e'), QLatin1Char('E'));
    return text;
}

bool parseNumber(const QString &text, double &value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // A typed number has no group separators: "1,234" under a comma locale is 1.234, not 1234.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    QLocale system = QLocale::system();
    system.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    // The C locale goes first so that '.' is always accepted; the system locale only gets text the
    // C locale refused.
    value = c.toDouble(t, &ok);
    if (!ok)
        value = system.toDouble(t, &ok);
    // Text that parses to infinity or NaN is refused as well.
    return ok && std::isfinite(value);
}

QString formatNumber(double value, const QString &format)
{
    if (format.isEmpty())
        return formatGeneral(value);
    // Literal text before and after the digit pattern ("￥0.00") is kept as it stands.
    static const QRegularExpression pattern(QStringLiteral("[#0,]+(\\.[0#]+)?"));
    const auto m = pattern.match(format);
    // A format with no digit pattern is returned unchanged, without the number.
    if (!m.hasMatch())
        return format;
    const QString digits = m.captured(0);
    const int point = digits.indexOf(QLatin1Char('.'));
    // For "#,##0.00" the pattern is the whole text and the number has 2 decimals.
    const int decimals = point < 0 ? 0 : digits.size() - point - 1;
    QLocale locale = QLocale::c();
    // Thousands separators appear only when the pattern holds a comma.
    if (!digits.contains(QLatin1Char(',')))
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString number = locale.toString(value, 'f', decimals);
    // No "-0.00" for a value that rounds to zero.
    if (number.startsWith(QLatin1Char('-')) && number.count(QLatin1Char('0')) + number.count(QLatin1Char('.')) == number.size() - 1)
        number.remove(0, 1);
    // "￥0.00" with 3.456 gives "￥3.46".
    return format.left(m.capturedStart()) + number + format.mid(m.capturedEnd());
}
