#include "sheetreader.h"

#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <QFile>
#include <memory>
#include <unzip.h>

// An .xlsx workbook is a zip archive of XML parts: the workbook names its sheets and
// finds their parts through its relationships; texts may live in one shared table; a
// number is a date when its cell's style has a date format.
namespace sheets {
namespace {

// The archive, closed when it goes.
struct Archive {
    explicit Archive(const QString &path) : zip(unzOpen64(QFile::encodeName(path).constData())) {}
    ~Archive()
    {
        if (zip)
            unzClose(zip);
    }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;
    unzFile zip;
};

// The bytes of one part; empty when an optional part is not there.
QByteArray entry(Archive &archive, const QString &name, const QString &file, bool required)
{
    constexpr int caseInsensitive = 2;
    if (unzLocateFile(archive.zip, name.toUtf8().constData(), caseInsensitive) != UNZ_OK) {
        if (required)
            throw Error(QStringLiteral("“%1”不是可以读取的 Excel 工作簿：缺少 %2。").arg(file, name));
        return {};
    }
    const Error broken(QStringLiteral("“%1”已损坏，无法读取 %2。").arg(file, name));
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(archive.zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
        || info.uncompressed_size > quint64(std::numeric_limits<int>::max() / 2))
        throw broken;
    if (unzOpenCurrentFile(archive.zip) != UNZ_OK)
        throw broken;
    QByteArray bytes(qsizetype(info.uncompressed_size), Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(used + 65536); // a part larger than its directory says
        const int n = unzReadCurrentFile(archive.zip, bytes.data() + used, unsigned(bytes.size() - used));
        if (n < 0) {
            unzCloseCurrentFile(archive.zip);
            throw broken;
        }
        if (n == 0)
            break;
        used += n;
    }
    bytes.truncate(used);
    // Closing checks the part's checksum.
    if (unzCloseCurrentFile(archive.zip) != UNZ_OK)
        throw broken;
    return bytes;
}

// "_x000D_" and its kin: characters the XML cannot carry as they are.
QString unescaped(QString text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The text of an <si> or <is> element: its own <t> or the <t> of its runs, phonetic runs left out.
QString richText(QXmlStreamReader &xml)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"t")
                text += xml.readElementText();
            else if (xml.name() == u"rPh")
                xml.skipCurrentElement();
            else
                ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return unescaped(text);
}

QStringList sharedStrings(const QByteArray &bytes)
{
    QStringList strings;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
            strings.append(richText(xml));
    }
    return strings;
}

// A format is a date or time format when, leaving quoted text, escaped characters and
// [colour] sections aside, it uses y, m, d, h or s.
bool isDateCode(const QString &code)
{
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i);
            const QString inside = code.mid(i + 1, end - i - 1).toLower();
            // Elapsed hours, minutes, seconds are times; colours and conditions are not.
            if (inside == u"h" || inside == u"hh" || inside == u"m" || inside == u"mm" || inside == u"s" || inside == u"ss")
                return true;
            if (end < 0)
                return false;
            i = end;
        } else if (QStringView(u"ymdhsYMDHS").contains(c)) {
            return true;
        } else if (c == u';') {
            break; // the first section decides
        }
    }
    return false;
}

bool isBuiltinDate(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// For each cell style (the cell's s attribute): whether it formats numbers as dates.
std::vector<bool> dateStyles(const QByteArray &bytes)
{
    QHash<int, QString> codes;
    std::vector<bool> styles;
    QXmlStreamReader xml(bytes);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"numFmt")
                codes.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(), xml.attributes().value(QLatin1String("formatCode")).toString());
            else if (xml.name() == u"cellXfs")
                inCellXfs = true;
            else if (inCellXfs && xml.name() == u"xf") {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                styles.push_back(codes.contains(id) ? isDateCode(codes.value(id)) : isBuiltinDate(id));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    return styles;
}

// "BC12" -> column 54 (from 0); -1 without letters.
int columnOf(QStringView ref)
{
    int column = 0;
    int letters = 0;
    for (const QChar c : ref) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            column = column * 26 + (u - u'A' + 1);
        else if (u >= u'a' && u <= u'z')
            column = column * 26 + (u - u'a' + 1);
        else
            break;
        ++letters;
    }
    return letters ? column - 1 : -1;
}

QString partPath(const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QString path = QStringLiteral("xl/") + target;
    while (path.contains(QLatin1String("/../"))) {
        const qsizetype up = path.indexOf(QLatin1String("/../"));
        const qsizetype start = path.lastIndexOf(u'/', up - 1);
        path.remove(start + 1, up + 4 - start - 1);
    }
    return path;
}

} // namespace

Info readXlsx(const QString &path, int sheet, const RowSink &sink)
{
    const QString file = QFileInfo(path).fileName();
    Archive zip(path);
    if (!zip.zip)
        throw Error(QStringLiteral("“%1”不是可以读取的 Excel 工作簿。").arg(file));

    Info info;
    info.format = Format::Xlsx;

    // Sheet names and their relationship ids, in the workbook's order.
    QStringList ids;
    bool date1904 = false;
    {
        QXmlStreamReader xml(entry(zip, QStringLiteral("xl/workbook.xml"), file, true));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"sheet") {
                info.sheets << xml.attributes().value(QLatin1String("name")).toString();
                QString id;
                for (const QXmlStreamAttribute &a : xml.attributes())
                    if (a.name() == u"id")
                        id = a.value().toString();
                ids << id;
            } else if (xml.name() == u"workbookPr") {
                const auto v = xml.attributes().value(QLatin1String("date1904"));
                date1904 = v == u"1" || v == u"true";
            }
        }
    }
    if (info.sheets.isEmpty())
        throw Error(QStringLiteral("“%1”中没有工作表。").arg(file));
    if (sheet < 0 || sheet >= info.sheets.size())
        throw Error(QStringLiteral("“%1”中没有第 %2 个工作表。").arg(file).arg(sheet + 1));

    // The sheet's part, and the shared texts and styles where the workbook says they are.
    QString sheetPath;
    QString stringsPath = QStringLiteral("xl/sharedStrings.xml");
    QString stylesPath = QStringLiteral("xl/styles.xml");
    {
        QXmlStreamReader xml(entry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), file, true));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            const QString target = partPath(a.value(QLatin1String("Target")).toString());
            const auto type = a.value(QLatin1String("Type"));
            if (a.value(QLatin1String("Id")) == ids[sheet])
                sheetPath = target;
            else if (type.endsWith(QLatin1String("/sharedStrings")))
                stringsPath = target;
            else if (type.endsWith(QLatin1String("/styles")))
                stylesPath = target;
        }
    }
    if (sheetPath.isEmpty())
        throw Error(QStringLiteral("“%1”已损坏：找不到工作表“%2”。").arg(file, info.sheets[sheet]));

    const QStringList strings = sharedStrings(entry(zip, stringsPath, file, false));
    const std::vector<bool> dates = dateStyles(entry(zip, stylesPath, file, false));
    const double dateShift = date1904 ? 1462 : 0;

    const QByteArray bytes = entry(zip, sheetPath, file, true);
    QXmlStreamReader xml(bytes);
    Row row;
    int nextRow = 1;
    int nextColumn = 0;
    bool inData = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"row" && !row.cells.isEmpty()) {
                if (!sink(row))
                    return info;
            }
            if (xml.name() == u"sheetData")
                break;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"sheetData") {
            inData = true;
        } else if (inData && name == u"row") {
            const auto r = xml.attributes().value(QLatin1String("r"));
            row.number = r.isEmpty() ? nextRow : r.toInt();
            nextRow = row.number + 1;
            nextColumn = 0;
            row.cells.clear();
        } else if (inData && name == u"c") {
            const QXmlStreamAttributes attributes = xml.attributes();
            int column = columnOf(attributes.value(QLatin1String("r")));
            if (column < 0)
                column = nextColumn;
            nextColumn = column + 1;
            const QString type = attributes.value(QLatin1String("t")).toString();
            const auto styleText = attributes.value(QLatin1String("s"));
            const int style = styleText.isEmpty() ? 0 : styleText.toInt();
            QString value;
            bool hasValue = false;
            while (xml.readNextStartElement()) {
                if (xml.name() == u"v") {
                    value = xml.readElementText();
                    hasValue = true;
                } else if (xml.name() == u"is") {
                    value = richText(xml);
                    hasValue = true;
                } else {
                    xml.skipCurrentElement();
                }
            }
            if (!hasValue)
                continue;
            QVariant cell;
            if (type == u"s") {
                bool ok = false;
                const int index = value.toInt(&ok);
                if (!ok || index < 0 || index >= strings.size())
                    throw Error(QStringLiteral("“%1”已损坏：第 %2 行引用了不存在的文字。").arg(file).arg(row.number));
                cell = strings[index];
            } else if (type == u"inlineStr" || type == u"e") {
                cell = value;
            } else if (type == u"str") {
                cell = unescaped(value);
            } else if (type == u"b") {
                cell = value == u"1";
            } else if (type == u"d") {
                QDateTime moment = QDateTime::fromString(value, Qt::ISODateWithMs);
                cell = moment.isValid() ? (moment.time() == QTime(0, 0) ? QVariant(moment.date()) : QVariant(moment))
                                        : QVariant(value);
            } else {
                bool ok = false;
                const double number = value.toDouble(&ok);
                if (!ok)
                    cell = value;
                else if (style >= 0 && size_t(style) < dates.size() && dates[size_t(style)])
                    cell = dateOfSerial(number + dateShift);
                else
                    cell = number;
            }
            while (row.cells.size() < column)
                row.cells.append(QVariant());
            if (row.cells.size() == column)
                row.cells.append(cell);
            else
                row.cells[column] = cell;
        }
    }
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        throw Error(QStringLiteral("“%1”已损坏：%2").arg(file, xml.errorString()));
    return info;
}

} // namespace sheets
