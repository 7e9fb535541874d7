#include "sheetreader.h"

#include <QStringDecoder>

// CSV as spreadsheet programs write it: fields in double quotes may hold the delimiter,
// line breaks and doubled quotes; the delimiter is a comma or, for text copied out of a
// sheet, a tab.
namespace sheets {
namespace {

QString decode(const QByteArray &bytes, Encoding &encoding)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = Encoding::Utf8;
        return QString::fromUtf8(bytes.mid(3));
    }
    if (encoding == Encoding::Automatic) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError()) {
            encoding = Encoding::Utf8;
            return text;
        }
        encoding = Encoding::Gb18030;
    }
    if (encoding == Encoding::Utf8)
        return QString::fromUtf8(bytes);
    QStringDecoder gb("GB18030");
    if (!gb.isValid())
        throw Error(QStringLiteral("本机不能读取 GBK 编码的文字。"));
    return gb.decode(bytes);
}

// The delimiter of the first record: the one of comma and tab that occurs more often
// outside quotes; a comma when neither does.
QChar delimiterOf(const QString &text)
{
    qsizetype commas = 0, tabs = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u'\n' || c == u'\r'))
            break;
        else if (!quoted && c == u',')
            ++commas;
        else if (!quoted && c == u'\t')
            ++tabs;
    }
    return tabs > commas ? u'\t' : u',';
}

} // namespace

Info readCsv(const QByteArray &bytes, Encoding encoding, const RowSink &sink)
{
    Info info;
    info.format = Format::Csv;
    info.sheets << QString();
    const QString text = decode(bytes, encoding);
    info.encoding = encoding;
    const QChar delimiter = delimiterOf(text);
    info.delimiter = delimiter;

    Row row;
    row.number = 1;
    QString field;
    bool quoted = false;   // inside a quoted field
    bool wasQuoted = false; // the field was quoted: kept as it is, even when empty
    bool any = false;      // the record has a non-empty field
    auto endField = [&] {
        if (field.isEmpty() && !wasQuoted) {
            row.cells.append(QVariant());
        } else {
            row.cells.append(field);
            any = any || !field.isEmpty();
        }
        field.clear();
        wasQuoted = false;
    };
    auto endRecord = [&]() -> bool {
        endField();
        bool more = true;
        if (any) {
            while (!row.cells.isEmpty() && !row.cells.last().isValid())
                row.cells.removeLast();
            more = sink(row);
        }
        row.cells.clear();
        any = false;
        ++row.number;
        return more;
    };

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else if (c == u'\r') {
                // A line break inside a field is kept as one "\n", as every reader keeps it.
                if (i + 1 < n && text[i + 1] == u'\n')
                    ++i;
                field += u'\n';
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
        } else if (c == delimiter) {
            endField();
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            if (!endRecord())
                return info;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || wasQuoted || !row.cells.isEmpty())
        endRecord();
    return info;
}

} // namespace sheets
