// Any cell a reader can deliver, converted for a column of every kind as the import does:
// a value of the column's kind or a problem that says why, never anything else.
//
// The input's first byte chooses the cell's kind, the rest is its content: text as UTF-8
// (then also as GB18030), a number's eight bytes, a date's day number, a time's milliseconds.
#include "fuzzinput.h"
#include "importer.h"

#include <QStringDecoder>
#include <cmath>
#include <cstring>

namespace {

template <typename T>
T take(const uint8_t *data, size_t size)
{
    T value{};
    std::memcpy(&value, data, std::min(size, sizeof value));
    return value;
}

QList<QVariant> cellsOf(const uint8_t *data, size_t size)
{
    if (size == 0)
        return {QVariant()};
    const uint8_t kind = data[0];
    ++data, --size;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    switch (kind % 6) {
    case 0: {
        QStringDecoder gb("GB18030");
        return {QString::fromUtf8(bytes), QString(gb.decode(bytes))};
    }
    case 1:
        return {take<double>(data, size)};
    case 2:
        return {QDate::fromJulianDay(take<qint32>(data, size))};
    case 3:
        return {QDateTime(QDate::fromJulianDay(take<qint32>(data, size)),
                          QTime::fromMSecsSinceStartOfDay(int(take<quint32>(data + std::min<size_t>(size, 4), size > 4 ? size - 4 : 0) % 86400000u)))};
    case 4:
        return {QTime::fromMSecsSinceStartOfDay(int(take<quint32>(data, size) % 86400000u)), sheets::dateOfSerial(take<double>(data, size))};
    default:
        return {size > 0 && (data[0] & 1)};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A cell's day number that the reader makes a date must stay finite and in range too.
    if (size > 1000000)
        return 0;
    for (const QVariant &cell : cellsOf(data, size)) {
        for (const FieldKind kind : {FieldKind::Text, FieldKind::Number, FieldKind::Integer, FieldKind::DateTime,
                                     FieldKind::AutoNumber, FieldKind::NotFixed}) {
            for (const int width : {0, 3, 50}) {
                const ImportColumn column{QStringLiteral("字段"), QStringLiteral("标题"), kind, width, {}};
                try {
                    const QVariant value = importValue(cell, column);
                    if (value.isNull() || !value.isValid())
                        continue;
                    switch (kind) {
                    case FieldKind::Number:
                    case FieldKind::Integer:
                    case FieldKind::AutoNumber:
                    case FieldKind::DateTime:
                        if (value.typeId() != QMetaType::Double || !std::isfinite(value.toDouble()))
                            fuzzing::fail("a number or date column takes a finite number");
                        if (kind == FieldKind::DateTime && (value.toDouble() < 0 || value.toDouble() > 2958466))
                            fuzzing::fail("a date between 1899-12-30 and 9999-12-31");
                        if ((kind == FieldKind::Integer || kind == FieldKind::AutoNumber)
                            && value.toDouble() != std::floor(value.toDouble()))
                            fuzzing::fail("a whole number for a whole-number column");
                        break;
                    case FieldKind::Text:
                    case FieldKind::NotFixed:
                        if (value.typeId() != QMetaType::QString)
                            fuzzing::fail("a text column takes text");
                        if (width > 0 && value.toString().toUcs4().size() > width)
                            fuzzing::fail("text within the column's width");
                        break;
                    }
                } catch (const ImportProblem &p) {
                    if (p.text.trimmed().isEmpty())
                        fuzzing::fail("a problem without a text");
                }
            }
        }
    }
    return 0;
}
