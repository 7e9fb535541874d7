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

// One part of the archive, inflated a chunk at a time as the XML reader asks for it:
// whatever size the archive's directory declares, no more than a chunk is held here.
// The part stops with an error when it grows past kLargestPart, or when a run of
// characters without a tag grows past kLongestRun (the XML reader keeps such a run
// whole); the checksum is checked at the end.
class PartDevice : public QIODevice {
public:
    enum class Fault { None, Broken, TooLarge, RunTooLong };

    explicit PartDevice(unzFile zip) : m_zip(zip) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    ~PartDevice() override
    {
        if (!m_closed)
            unzCloseCurrentFile(m_zip);
    }
    bool isSequential() const override { return true; }
    Fault fault() const { return m_fault; }

protected:
    qint64 readData(char *data, qint64 most) override
    {
        if (m_fault != Fault::None || m_closed)
            return -1;
        const int n = unzReadCurrentFile(m_zip, data, unsigned(std::min<qint64>(most, 1 << 16)));
        if (n < 0)
            return stop(Fault::Broken);
        if (n == 0) {
            m_closed = true;
            if (unzCloseCurrentFile(m_zip) != UNZ_OK) // the checksum
                return stop(Fault::Broken);
            return 0;
        }
        m_total += n;
        if (m_total > sheets::kLargestPart)
            return stop(Fault::TooLarge);
        for (int i = 0; i < n; ++i) {
            if (data[i] == '<' || data[i] == '>')
                m_run = 0;
            else if (++m_run > kLongestRun)
                return stop(Fault::RunTooLong);
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // A cell holds at most 32,767 characters, each up to eight bytes as an XML reference.
    static constexpr qint64 kLongestRun = 32767 * 8 + 4096;

    qint64 stop(Fault fault)
    {
        m_fault = fault;
        return -1;
    }

    unzFile m_zip;
    qint64 m_total = 0;
    qint64 m_run = 0;
    Fault m_fault = Fault::None;
    bool m_closed = false;
};

// One part being read: its XML reader over the part as it is inflated. Absent when an
// optional part is not there.
struct Part {
    std::unique_ptr<PartDevice> device;
    std::unique_ptr<QXmlStreamReader> xml;
    QString name;
    QString file;

    explicit operator bool() const { return bool(xml); }

    // After reading: throws when the part was damaged or too large, or its XML is not well formed.
    void finish() const
    {
        switch (device->fault()) {
        case PartDevice::Fault::None:
            break;
        case PartDevice::Fault::Broken:
            throw Error(QStringLiteral("“%1”已损坏，无法读取 %2。").arg(file, name));
        case PartDevice::Fault::TooLarge:
            throw Error(QStringLiteral("“%1”中的 %2 超过 %3 MB，无法读取。请把数据分成几个较小的文件。")
                            .arg(file, name)
                            .arg(sheets::kLargestPart >> 20));
        case PartDevice::Fault::RunTooLong:
            throw Error(QStringLiteral("“%1”已损坏：%2 中有一段超过 32767 个字的文字。").arg(file, name));
        }
        if (xml->hasError() && xml->error() != QXmlStreamReader::PrematureEndOfDocumentError)
            throw Error(QStringLiteral("“%1”已损坏：%2").arg(file, xml->errorString()));
    }
};

Part openPart(Archive &archive, const QString &name, const QString &file, bool required)
{
    constexpr int caseInsensitive = 2;
    if (unzLocateFile(archive.zip, name.toUtf8().constData(), caseInsensitive) != UNZ_OK) {
        if (required)
            throw Error(QStringLiteral("“%1”不是可以读取的 Excel 工作簿：缺少 %2。").arg(file, name));
        return {};
    }
    if (unzOpenCurrentFile(archive.zip) != UNZ_OK)
        throw Error(QStringLiteral("“%1”已损坏，无法读取 %2。").arg(file, name));
    Part part;
    part.device = std::make_unique<PartDevice>(archive.zip);
    part.xml = std::make_unique<QXmlStreamReader>(part.device.get());
    part.name = name;
    part.file = file;
    return part;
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
QString richText(QXmlStreamReader &xml, const QString &file)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"t") {
                text += xml.readElementText();
                if (text.size() > kLongestText)
                    throw Error(QStringLiteral("“%1”已损坏：有一个单元格的文字超过 %2 个字。").arg(file).arg(kLongestText));
            }
            else if (xml.name() == u"rPh")
                xml.skipCurrentElement();
            else
                ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return lineBreaks(unescaped(text));
}

QStringList sharedStrings(const Part &part)
{
    QStringList strings;
    if (!part)
        return strings;
    QXmlStreamReader &xml = *part.xml;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
            strings.append(richText(xml, part.file));
    }
    part.finish();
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
std::vector<bool> dateStyles(const Part &part)
{
    QHash<int, QString> codes;
    std::vector<bool> styles;
    if (!part)
        return styles;
    QXmlStreamReader &xml = *part.xml;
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
    part.finish();
    return styles;
}

// "BC12" -> column 54 (from 0); -1 without letters, kMostColumns past the sheet's last column.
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
        if (column > kMostColumns)
            return kMostColumns;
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
    {
        const Part part = openPart(zip, QStringLiteral("xl/workbook.xml"), file, true);
        QXmlStreamReader &xml = *part.xml;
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
                info.date1904 = v == u"1" || v == u"true";
            }
        }
        part.finish();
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
        const Part part = openPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), file, true);
        QXmlStreamReader &xml = *part.xml;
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
        part.finish();
    }
    if (sheetPath.isEmpty())
        throw Error(QStringLiteral("“%1”已损坏：找不到工作表“%2”。").arg(file, info.sheets[sheet]));

    const QStringList strings = sharedStrings(openPart(zip, stringsPath, file, false));
    const std::vector<bool> dates = dateStyles(openPart(zip, stylesPath, file, false));
    // Date-formatted numbers of a workbook that counts from 1904 are moved onto the usual count.
    const double dateShift = info.date1904 ? 1462 : 0;

    // The sheet is read as it is inflated: only the row at hand is held.
    const Part part = openPart(zip, sheetPath, file, true);
    QXmlStreamReader &xml = *part.xml;
    Row row;
    int nextRow = 1;
    int nextColumn = 0;
    bool inData = false;
    const auto damaged = [&](const QString &why) {
        return Error(QStringLiteral("“%1”已损坏：%2").arg(file, why));
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (inData && xml.name() == u"row" && !row.cells.isEmpty()) {
                if (!sink(row))
                    return info;
                row.cells.clear();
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
        } else if (!inData && name == u"col") {
            // Columns the sheet hides: min and max count from 1.
            const QXmlStreamAttributes a = xml.attributes();
            const auto hidden = a.value(QLatin1String("hidden"));
            if (hidden != u"1" && hidden != u"true")
                continue;
            const int first = a.value(QLatin1String("min")).toInt();
            const int last = std::min(a.value(QLatin1String("max")).toInt(), kMostColumns);
            if (first < 1 || last < first)
                continue;
            if (info.hidden.size() < last)
                info.hidden.resize(last, false);
            for (int c = first - 1; c < last; ++c)
                info.hidden[c] = true;
        } else if (inData && name == u"row") {
            const auto r = xml.attributes().value(QLatin1String("r"));
            bool ok = true;
            const int number = r.isEmpty() ? nextRow : r.toInt(&ok);
            if (!ok || number < nextRow)
                throw damaged(QStringLiteral("行号“%1”不按顺序。").arg(r.left(20).toString()));
            if (number > kMostRows)
                throw damaged(QStringLiteral("工作表超过 %1 行。").arg(kMostRows));
            row.number = number;
            nextRow = number + 1;
            nextColumn = 0;
            row.cells.clear();
        } else if (inData && name == u"c") {
            const QXmlStreamAttributes attributes = xml.attributes();
            int column = columnOf(attributes.value(QLatin1String("r")));
            if (column < 0)
                column = nextColumn;
            if (column >= kMostColumns)
                throw damaged(QStringLiteral("第 %1 行的单元格超出了第 %2 列。").arg(row.number).arg(kMostColumns));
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
                    value = richText(xml, file);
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
                    throw damaged(QStringLiteral("第 %1 行引用了不存在的文字。").arg(row.number));
                cell = strings[index];
            } else if (type == u"inlineStr" || type == u"e") {
                cell = value;
            } else if (type == u"str") {
                cell = lineBreaks(unescaped(value));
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
    part.finish();
    return info;
}

} // namespace sheets
