#include "gridexport.h"
#include "datagrid.h"
#include "dataset.h"
#include "dberror.h"
#include "prompts.h"

#include <QSaveFile>
#include <QStringEncoder>
#include <QtEndian>
#include <cmath>

namespace {

class Stream {
public:
    void record(quint16 type, const QByteArray &body)
    {
        put16(type);
        put16(quint16(body.size()));
        bytes += body;
    }
    static QByteArray words(std::initializer_list<quint16> values)
    {
        QByteArray out;
        for (quint16 v : values) {
            char b[2];
            qToLittleEndian(v, b);
            out.append(b, 2);
        }
        return out;
    }
    QByteArray bytes;

private:
    void put16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    }
};

void blank(Stream &s, int row, int col)
{
    s.record(0x0201, Stream::words({quint16(row), quint16(col), 0x0017}));
}

void integer(Stream &s, int row, int col, qint64 value)
{
    QByteArray body = Stream::words({quint16(row), quint16(col), 0x0000});
    char b[4];
    qToLittleEndian(quint32(qint32(value) * 4 + 2), b);
    body.append(b, 4);
    s.record(0x027E, body);
}

void number(Stream &s, int row, int col, double value)
{
    QByteArray body = Stream::words({quint16(row), quint16(col), 0x0000});
    char b[8];
    qToLittleEndian(value, b);
    body.append(b, 8);
    s.record(0x0203, body);
}

void text(Stream &s, int row, int col, const QString &value)
{
    const QByteArray encoded = toGbk(value);
    QByteArray body = Stream::words({quint16(row), quint16(col), 0x0000, quint16(encoded.size())});
    body += encoded;
    s.record(0x0204, body);
}

// A whole number the integer cell can hold: 30 bits, signed.
bool fitsIntegerCell(qint64 v)
{
    return v >= -(qint64(1) << 29) && v < (qint64(1) << 29);
}

} // namespace

QByteArray toGbk(const QString &value)
{
    QStringEncoder encoder("GBK");
    QByteArray whole = encoder.encode(value);
    if (!encoder.hasError() && !whole.contains('\x1a'))
        return whole;
    // Character by character, so that one that GBK cannot hold becomes "?" and nothing else is lost.
    QByteArray out;
    for (int i = 0; i < value.size(); ++i) {
        const int len = value[i].isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const QString ch = value.mid(i, len);
        i += len - 1;
        QStringEncoder one("GBK");
        const QByteArray b = one.encode(ch);
        out += (one.hasError() || b.isEmpty() || (b.contains('\x1a') && ch != QLatin1String("\x1a"))) ? QByteArray("?") : b;
    }
    return out;
}

QString exportFileName(const QString &chosen)
{
    return chosen.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".xls");
}

QByteArray worksheetBytes(const DataGrid &grid)
{
    const Dataset *ds = grid.dataset();
    const int columns = int(grid.columns().size());
    const int records = ds->isOpen() ? ds->recordCount() : 0;
    const int rows = 1 + records + (grid.hasFooter() ? 1 : 0);
    if (rows > 65536)
        throw DbError(QStringLiteral("共 %1 行，超过电子表格文件最多可容纳的 65536 行，无法导出。").arg(rows));

    Stream s;
    s.record(0x0809, Stream::words({0x0000, 0x0010, 0x0000, 0x0000}));
    s.record(0x0042, Stream::words({936})); // GBK, so that any spreadsheet program reads the text right

    int row = 0;
    for (int c = 0; c < columns; ++c)
        text(s, row, c, grid.columns()[c].caption());
    ++row;

    for (int r = 0; r < records; ++r, ++row) {
        for (int c = 0; c < columns; ++c) {
            const Field *f = grid.columnField(c);
            const QVariant v = f ? grid.cellValue(r, c) : QVariant();
            if (!f || !v.isValid() || v.isNull()) {
                blank(s, row, c);
                continue;
            }
            switch (f->kind()) {
            case FieldKind::Integer:
            case FieldKind::AutoNumber:
                if (fitsIntegerCell(v.toLongLong()))
                    integer(s, row, c, v.toLongLong());
                else
                    number(s, row, c, v.toDouble());
                break;
            case FieldKind::Number:
                number(s, row, c, v.toDouble());
                break;
            default:
                text(s, row, c, grid.cellText(r, c));
            }
        }
    }

    if (grid.hasFooter()) {
        for (int c = 0; c < columns; ++c) {
            const QVariant v = grid.footerValue(c);
            if (v.typeId() == QMetaType::Double)
                number(s, row, c, v.toDouble());
            else
                text(s, row, c, v.toString());
        }
    }

    s.record(0x000A, {});
    return s.bytes;
}

void ExportGridToXls(DataGrid &grid, const QString &presetName)
{
    const QString chosen = prompts::saveFile(presetName, QStringLiteral("Excel|*.xls"));
    if (chosen.isEmpty())
        return;
    const QString path = exportFileName(chosen);
    const QByteArray bytes = worksheetBytes(grid);
    // Written beside the target and renamed at the end: a failure never leaves a partial file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw DbError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
}
