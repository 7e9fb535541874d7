#include "sheetreader.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace sheets {

Format formatOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法打开文件“%1”：%2").arg(QFileInfo(path).fileName(), file.errorString()));
    const QByteArray head = file.read(8);
    if (head.startsWith("PK\x03\x04"))
        return Format::Xlsx;
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return Format::Xls;
    // A bare worksheet stream, as this program and some older ones write an .xls.
    if (head.size() >= 4 && head[0] == '\x09' && head[1] == '\x08')
        return Format::Xls;
    return Format::Csv;
}

Info read(const QString &path, const Options &options, const RowSink &sink)
{
    switch (formatOf(path)) {
    case Format::Xlsx:
        return readXlsx(path, options.sheet, sink);
    case Format::Xls:
        return readXls(path, options.sheet, sink);
    case Format::Csv:
        break;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法打开文件“%1”：%2").arg(QFileInfo(path).fileName(), file.errorString()));
    if (file.size() > kLargestPart)
        throw Error(QStringLiteral("“%1”超过 %2 MB，无法读取。请把数据分成几个较小的文件。")
                        .arg(QFileInfo(path).fileName())
                        .arg(kLargestPart >> 20));
    return readCsv(file.readAll(), options.encoding, sink);
}

QString lineBreaks(QString text)
{
    if (!text.contains(u'\r'))
        return text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QVariant dateOfSerial(double serial)
{
    // A number far past any calendar (or not a number) stays the number it is.
    if (!(std::abs(serial) <= 1e8))
        return serial;
    // Whole milliseconds, so that 0.5 days is exactly noon and a stored second stays that second.
    const qint64 ms = std::llround(serial * 86400000.0);
    const qint64 day = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    const qint64 rest = ms - day * 86400000;
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(rest));
    if (day == 0 && rest != 0)
        return time;
    const QDate date = QDate(1899, 12, 30).addDays(day);
    if (rest == 0)
        return date;
    return QDateTime(date, time);
}

} // namespace sheets
