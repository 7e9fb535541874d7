#include "gridexport.h"
#include "datagrid.h"
#include "dataset.h"
#include "dberror.h"
#include "safewrite.h"
#include "l10n.h"
#include "prompts.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMainWindow>
#include <QStatusBar>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <QtEndian>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <xlsxwriter.h>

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
    qsizetype size() const { return m_used; }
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

// The workbook's own part before the one worksheet: the code page, the fonts and the cell
// formats (XF) the cells name, and where the worksheet starts. A lenient reader does
// without them; a strict one (Gnumeric) looks every cell's format up.
void writeGlobals(Stream &s)
{
    auto bof = [&s](quint16 type) {
        s.header(0x0809, 8);
        for (quint16 w : {quint16(0x0500), type, quint16(0), quint16(0)})
            s.put16(w);
    };
    bof(0x0005);
    s.header(0x0042, 2); // GBK, so that any spreadsheet program reads the text right
    s.put16(936);
    // Four fonts, the fifth index being skipped by the format: 10 points, regular, GB2312 charset.
    const QByteArray fontName = toGbk(QStringLiteral("宋体"));
    for (int i = 0; i < 4; ++i) {
        s.header(0x0031, quint16(15 + fontName.size()));
        for (quint16 w : {quint16(200), quint16(0), quint16(0x7FFF), quint16(400), quint16(0)})
            s.put16(w);
        const char tail[] = {0, 0, char(0x86), 0, char(fontName.size())};
        s.put(tail, 5);
        s.put(fontName.constData(), fontName.size());
    }
    // Fifteen style formats and the cell formats up to the highest index a cell uses (0x17
    // for blanks): general number format, first font, bottom aligned.
    for (int i = 0; i < 24; ++i) {
        s.header(0x00E0, 16);
        for (quint16 w : {quint16(0), quint16(0), quint16(i < 15 ? 0xFFF5 : 0x0001), quint16(0x0020), quint16(0x20C0),
                          quint16(0), quint16(0), quint16(0)})
            s.put16(w);
    }
    // The worksheet begins right after this record and the globals' end.
    const QByteArray name("Sheet1");
    const quint16 length = quint16(7 + name.size());
    char offset[4];
    qToLittleEndian(quint32(s.size() + 4 + length + 4), offset);
    s.header(0x0085, length);
    s.put(offset, 4);
    const char flags[] = {0, 0, char(name.size())};
    s.put(flags, 3);
    s.put(name.constData(), name.size());
    s.header(0x000A, 0);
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

QString exportFileName(const QString &chosen, const QString &extension)
{
    return chosen.endsWith(extension, Qt::CaseInsensitive) ? chosen : chosen + extension;
}

QString exportFilter()
{
    return QStringLiteral("Excel|*.xls|Excel 2007 工作簿(*.xlsx)|*.xlsx");
}

QByteArray worksheetBytes(const DataGrid &grid, const QString &heading)
{
    const Dataset *ds = grid.dataset();
    const int columns = int(grid.columns().size());
    const int records = ds->isOpen() ? ds->recordCount() : 0;
    const int rows = (heading.isEmpty() ? 0 : 1) + 1 + records + (grid.hasFooter() ? 1 : 0);
    if (rows > 65536)
        throw DbError(QStringLiteral("共 %1 行，超过电子表格文件最多可容纳的 65536 行，无法导出。"
                                     "请在保存类型中选择“Excel 2007 工作簿(*.xlsx)”，它可容纳 1048576 行。")
                          .arg(rows));

    Stream s(qsizetype(rows) * columns * 12 + 1024);
    writeGlobals(s);
    s.header(0x0809, 8);
    for (quint16 w : {0x0500, 0x0010, 0x0000, 0x0000})
        s.put16(w);

    int row = 0;
    if (!heading.isEmpty())
        text(s, row++, 0, heading);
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

void ExportGridToXls(DataGrid &grid, const QString &presetName, const QString &heading)
{
    grid.requireOpenDataset();
    // The dialog opens in the folder of the last export, the documents folder at first.
    const prompts::FileChoice choice =
        prompts::saveFileOfType(presetName, exportFilter(), settings::folder(QStringLiteral("export")));
    if (choice.path.isEmpty())
        return;
    settings::setFolderFrom(QStringLiteral("export"), choice.path);
    const QString path = exportFileName(choice.path, choice.type == 1 ? QStringLiteral(".xlsx") : QStringLiteral(".xls"));
    if (QFileInfo::exists(path)
        && prompts::ask(QStringLiteral("确认"), QStringLiteral("文件“%1”已存在，是否替换？").arg(QDir::toNativeSeparators(path)),
                        prompts::Icon::Question, prompts::Buttons::YesNo)
               != prompts::Answer::Yes)
        return;
    if (choice.type == 1) {
        writeXlsx(grid, path, heading);
    } else {
        // Written beside the target and renamed at the end: a failure never leaves a partial file.
        safewrite::writeFile(path, worksheetBytes(grid, heading));
    }
    // Where it went and how many rows, in the main window's status bar.
    const int records = grid.dataset() && grid.dataset()->isOpen() ? grid.dataset()->recordCount() : 0;
    if (auto *main = qobject_cast<QMainWindow *>(grid.window()))
        main->statusBar()->showMessage(
            QStringLiteral("已导出 %1 行到 %2").arg(records).arg(QDir::toNativeSeparators(path)), 15000);
}

// ---------------------------------------------------------------- .xlsx

namespace {

QString quotedLiteral(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString plain = text;
    plain.remove(QLatin1Char('"'));
    return QLatin1Char('"') + plain + QLatin1Char('"');
}

// The spreadsheet's number format for a display format such as "0.00", "￥0.00" or
// "#,##0.00": the digit pattern as it stands, the text around it quoted.
QByteArray numberFormat(const QString &format)
{
    static const QRegularExpression pattern(QStringLiteral("[#0,]+(\\.[0#]+)?"));
    const auto m = pattern.match(format);
    if (!m.hasMatch())
        return quotedLiteral(format).toUtf8();
    return (quotedLiteral(format.left(m.capturedStart())) + m.captured(0) + quotedLiteral(format.mid(m.capturedEnd())))
        .toUtf8();
}

// The spreadsheet's date format for a date display format ("yyyy-MM-dd", "hh:mm"):
// M and m both become m, which the spreadsheet reads as minutes next to hours or seconds.
QByteArray dateFormat(const QString &format)
{
    QString out;
    QString literal;
    auto flush = [&] {
        out += quotedLiteral(literal);
        literal.clear();
    };
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) { // Qt's quoted text
            const qsizetype end = format.indexOf(QLatin1Char('\''), i + 1);
            literal += format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
            i = end < 0 ? format.size() : end;
            continue;
        }
        const char l = c.toLatin1();
        if (l == 'y' || l == 'M' || l == 'm' || l == 'd' || l == 'h' || l == 'H' || l == 's') {
            flush();
            out += QChar::fromLatin1(l == 'M' ? 'm' : l == 'H' ? 'h' : l);
        } else if (l == 'z') {
            continue; // milliseconds are not kept
        } else if (QStringLiteral("-:/ .").contains(c)) {
            flush();
            out += c;
        } else {
            literal += c;
        }
    }
    flush();
    return out.toUtf8();
}

// The most characters a cell's text can hold.
constexpr int kMostCellText = 32767;
// The last row and column a worksheet has.
constexpr int kMostRows = 1048576;
constexpr int kMostColumns = 16384;

class Workbook {
public:
    explicit Workbook(const QString &path)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows go to a temporary file as they are written
        options.tmpdir = m_tmpdir.data();
        m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (m_book)
            m_sheet = workbook_add_worksheet(m_book, nullptr);
    }
    ~Workbook()
    {
        if (m_book)
            workbook_close(m_book);
    }
    bool valid() const { return m_sheet; }
    lxw_worksheet *sheet() const { return m_sheet; }

    // One format object per format text, shared by every cell that uses it.
    lxw_format *format(const QByteArray &numFormat)
    {
        if (numFormat.isEmpty())
            return nullptr;
        lxw_format *&f = m_formats[numFormat];
        if (!f) {
            f = workbook_add_format(m_book);
            format_set_num_format(f, numFormat.constData());
        }
        return f;
    }

    lxw_error close()
    {
        lxw_workbook *book = m_book;
        m_book = nullptr;
        return workbook_close(book);
    }

    void text(int row, int col, const QString &value)
    {
        if (value.isEmpty())
            return;
        const QByteArray utf8 = value.left(kMostCellText).toUtf8();
        worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(col), utf8.constData(), nullptr);
    }

private:
    QByteArray m_tmpdir = QFile::encodeName(QDir::tempPath());
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    QHash<QByteArray, lxw_format *> m_formats;
};

} // namespace

void writeXlsx(const DataGrid &grid, const QString &path, const QString &heading)
{
    const Dataset *ds = grid.dataset();
    const int columns = int(grid.columns().size());
    const int records = ds->isOpen() ? ds->recordCount() : 0;
    const int first = heading.isEmpty() ? 0 : 1; // the title row
    const int rows = first + 1 + records + (grid.hasFooter() ? 1 : 0);
    if (rows > kMostRows || columns > kMostColumns)
        throw DbError(QStringLiteral("共 %1 行，超过电子表格文件最多可容纳的 %2 行，无法导出。").arg(rows).arg(kMostRows));

    // The workbook is written under a name of its own beside the target and renamed at the
    // end, so that a failure never leaves a partial file nor spoils an earlier one.
    safewrite::PendingFile temp(path);
    Workbook book(temp.temporaryPath());
    if (!book.valid())
        temp.fail(ENOMEM);
    lxw_worksheet *sheet = book.sheet();

    // Rows are written in order (the workbook keeps little in memory): the heading first.
    if (!heading.isEmpty())
        book.text(0, 0, heading);
    for (int c = 0; c < columns; ++c) {
        // Grid widths are pixels; a character of the default font is about 7 of them.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::max(4.0, grid.columns()[c].width / 7.0), nullptr);
        book.text(first, c, grid.columns()[c].caption());
    }

    // What each column writes, decided once.
    enum class Kind { Blank, Number, Date, Text };
    struct Plan {
        Kind kind = Kind::Blank;
        int field = -1;
        lxw_format *format = nullptr; // numbers, and dates with a format of their own
    };
    std::vector<Plan> plans(columns);
    lxw_format *dateOnly = book.format("yyyy-mm-dd");
    lxw_format *dateTime = book.format("yyyy-mm-dd hh:mm:ss");
    lxw_format *timeOnly = book.format("hh:mm:ss");
    for (int c = 0; c < columns; ++c) {
        const Field *f = grid.columnField(c);
        Plan &p = plans[c];
        if (!f)
            continue;
        p.field = f->index();
        const QString format = grid.columns()[c].displayFormat.isEmpty() ? f->displayFormat()
                                                                         : grid.columns()[c].displayFormat;
        switch (f->kind()) {
        case FieldKind::Integer:
        case FieldKind::AutoNumber:
        case FieldKind::Number:
            p.kind = Kind::Number;
            p.format = book.format(numberFormat(format));
            break;
        case FieldKind::DateTime:
            p.kind = Kind::Date;
            p.format = format.isEmpty() ? nullptr : book.format(dateFormat(format));
            break;
        default:
            p.kind = Kind::Text;
        }
    }

    int row = first + 1;
    for (int r = 0; r < records; ++r, ++row) {
        for (int c = 0; c < columns; ++c) {
            const Plan &p = plans[c];
            if (p.kind == Kind::Blank || ds->isNullAt(r, p.field))
                continue;
            switch (p.kind) {
            case Kind::Number: {
                const double v = ds->numberAt(r, p.field);
                if (std::isfinite(v))
                    worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(c), v, p.format);
                else
                    book.text(row, c, grid.cellText(r, c));
                break;
            }
            case Kind::Date: {
                // Days since 1899-12-30 are the spreadsheet's own date numbers from 1900-03-01 on;
                // earlier days (and times of day, day 0) it counts differently, so they go as text.
                const double v = ds->numberAt(r, p.field);
                if (std::isfinite(v) && v >= 61) {
                    lxw_format *f = p.format ? p.format : v == std::floor(v) ? dateOnly : dateTime;
                    worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(c), v, f);
                } else if (std::isfinite(v) && v >= 0 && v < 1) {
                    worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(c), v, p.format ? p.format : timeOnly);
                } else {
                    book.text(row, c, grid.cellText(r, c));
                }
                break;
            }
            default:
                book.text(row, c, grid.cellText(r, c));
            }
        }
    }

    if (grid.hasFooter()) {
        for (int c = 0; c < columns; ++c) {
            const QVariant v = grid.footerValue(c);
            if (v.typeId() == QMetaType::Double) {
                // The footer's own format where it has one, as the grid shows it.
                const GridColumn &column = grid.columns()[c];
                const QString &format = column.footerFormat.isEmpty() ? column.displayFormat : column.footerFormat;
                worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(c), v.toDouble(), book.format(numberFormat(format)));
            } else {
                book.text(row, c, v.toString());
            }
        }
    }

    errno = 0;
    const lxw_error closed = book.close();
    if (closed != LXW_NO_ERROR) {
        // The library's own words are English; the system's cause of the failed write is told
        // where there is one (a full disk, a size limit), else that the workbook was not written.
        const int error = errno;
        const bool known = error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO || error == EACCES
                           || error == EROFS || error == ENOMEM;
        temp.fail(known ? error : 0);
    }
    temp.commit();
}

QString safeFileName(const QString &text)
{
    QString name = text;
    for (QChar &c : name)
        if (QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'.';
    return name;
}
