#include "gridexport.h"
#include "datagrid.h"
#include "dataset.h"
#include "dberror.h"
#include "prompts.h"

#include <QSaveFile>
#include <QStringEncoder>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {

// The record stream, written into one growing buffer.
class Stream {
public:
    explicit Stream(qsizetype estimate) { m_bytes.resize(estimate); }
    void put16(quint16 v)
    {
        reserve(2);
        qToLittleEndian(v, m_bytes.data() + m_used);
        m_used += 2;
    }
    void put(const char *data, qsizetype n)
    {
        reserve(n);
        std::memcpy(m_bytes.data() + m_used, data, size_t(n));
        m_used += n;
    }
    void header(quint16 type, quint16 length)
    {
        put16(type);
        put16(length);
    }
    void cell(quint16 type, quint16 length, int row, int col, quint16 format)
    {
        reserve(10);
        char *p = m_bytes.data() + m_used;
        qToLittleEndian(type, p);
        qToLittleEndian(length, p + 2);
        qToLittleEndian(quint16(row), p + 4);
        qToLittleEndian(quint16(col), p + 6);
        qToLittleEndian(format, p + 8);
        m_used += 10;
    }
    QByteArray take()
    {
        m_bytes.truncate(m_used);
        return std::move(m_bytes);
    }

private:
    void reserve(qsizetype n)
    {
        if (m_used + n > m_bytes.size())
            m_bytes.resize(std::max(m_bytes.size() * 2, m_used + n));
    }
    QByteArray m_bytes;
    qsizetype m_used = 0;
};

void blank(Stream &s, int row, int col)
{
    s.cell(0x0201, 6, row, col, 0x0017);
}

void integer(Stream &s, int row, int col, qint64 value)
{
    s.cell(0x027E, 10, row, col, 0x0000);
    char b[4];
    qToLittleEndian(quint32(qint32(value) * 4 + 2), b);
    s.put(b, 4);
}

void number(Stream &s, int row, int col, double value)
{
    s.cell(0x0203, 14, row, col, 0x0000);
    char b[8];
    qToLittleEndian(value, b);
    s.put(b, 8);
}

void text(Stream &s, int row, int col, const QString &value)
{
    const QByteArray encoded = toGbk(value);
    s.cell(0x0204, quint16(8 + encoded.size()), row, col, 0x0000);
    s.put16(quint16(encoded.size()));
    s.put(encoded.constData(), encoded.size());
}

// A whole number the integer cell can hold: 30 bits, signed.
bool fitsIntegerCell(qint64 v)
{
    return v >= -(qint64(1) << 29) && v < (qint64(1) << 29);
}

} // namespace

QByteArray toGbk(const QString &value)
{
    // GBK holds ASCII as it is.
    bool ascii = true;
    for (const QChar c : value)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return value.toLatin1();

    static thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    encoder.resetState();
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

    Stream s(qsizetype(rows) * columns * 12 + 64);
    s.header(0x0809, 8);
    for (quint16 w : {0x0000, 0x0010, 0x0000, 0x0000})
        s.put16(w);
    s.header(0x0042, 2); // GBK, so that any spreadsheet program reads the text right
    s.put16(936);

    int row = 0;
    for (int c = 0; c < columns; ++c)
        text(s, row, c, grid.columns()[c].caption());
    ++row;

    // What each column writes, decided once.
    enum class Kind { Blank, Integer, Number, Text };
    std::vector<Kind> kinds(columns);
    std::vector<int> fields(columns, -1);
    for (int c = 0; c < columns; ++c) {
        const Field *f = grid.columnField(c);
        fields[c] = f ? f->index() : -1;
        if (!f)
            kinds[c] = Kind::Blank;
        else if (f->kind() == FieldKind::Integer || f->kind() == FieldKind::AutoNumber)
            kinds[c] = Kind::Integer;
        else if (f->kind() == FieldKind::Number)
            kinds[c] = Kind::Number;
        else
            kinds[c] = Kind::Text;
    }
    for (int r = 0; r < records; ++r, ++row) {
        for (int c = 0; c < columns; ++c) {
            if (kinds[c] == Kind::Blank || ds->isNullAt(r, fields[c])) {
                blank(s, row, c);
                continue;
            }
            switch (kinds[c]) {
            case Kind::Integer: {
                const double v = ds->numberAt(r, fields[c]);
                if (fitsIntegerCell(qint64(v)))
                    integer(s, row, c, qint64(v));
                else
                    number(s, row, c, v);
                break;
            }
            case Kind::Number:
                number(s, row, c, ds->numberAt(r, fields[c]));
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

    s.header(0x000A, 0);
    return s.take();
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

QString safeFileName(const QString &text)
{
    QString name = text;
    for (QChar &c : name)
        if (QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'.';
    return name;
}
