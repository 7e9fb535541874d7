#pragma once
// The cells one input of the conversion's fuzz target stands for; the tests read the kept
// regression inputs through this too.
//
// The input's first byte chooses the cell's kind, the rest is its content: text as UTF-8
// (then also as GB18030), a number's eight bytes, a date's day number, a time's milliseconds.
#include "importer.h"
#include "sheetreader.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QStringDecoder>
#include <QTime>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace fuzzing {

template <typename T>
inline T take(const uint8_t *data, size_t size)
{
    T value{};
    std::memcpy(&value, data, std::min(size, sizeof value));
    return value;
}

inline QList<QVariant> cellsOf(const uint8_t *data, size_t size)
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

// What is wrong with converting the cell for a column of each kind and width, or null:
// the value must be of the column's kind, within its range and width, or a problem must
// say why not.
inline const char *conversionFault(const QVariant &cell)
{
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
                        return "a number or date column takes a finite number";
                    if (kind == FieldKind::DateTime && (value.toDouble() < 0 || value.toDouble() > 2958466))
                        return "a date between 1899-12-30 and 9999-12-31";
                    if ((kind == FieldKind::Integer || kind == FieldKind::AutoNumber)
                        && value.toDouble() != std::floor(value.toDouble()))
                        return "a whole number for a whole-number column";
                    break;
                case FieldKind::Text:
                case FieldKind::NotFixed:
                    if (value.typeId() != QMetaType::QString)
                        return "a text column takes text";
                    if (width > 0 && value.toString().toUcs4().size() > width)
                        return "text within the column's width";
                    break;
                }
            } catch (const ImportProblem &p) {
                if (p.text.trimmed().isEmpty())
                    return "a problem without a text";
                if (p.text.size() > 200)
                    return "a problem that quotes more than a few dozen characters";
            }
        }
    }
    return nullptr;
}

} // namespace fuzzing
