#include "handmadexlsx.h"
#include "sheetreader.h"

#include <QDirIterator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <zip.h>
#include <QtEndian>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QList<sheets::Row> readAll(const QString &path, const sheets::Options &options = {}, sheets::Info *info = nullptr)
{
    QList<sheets::Row> rows;
    const sheets::Info i = sheets::read(path, options, [&](sheets::Row &row) {
        rows << row;
        return true;
    });
    if (info)
        *info = i;
    return rows;
}

// Both hand-made workbooks open on a sheet "说明" of one row, before the sheet "燃料".
void firstSheet(const QString &path)
{
    sheets::Info info;
    const QList<sheets::Row> first = readAll(path, {}, &info);
    QCOMPARE(info.sheets, QStringList({u"说明"_s, u"燃料"_s}));
    QCOMPARE(first.size(), 1);
    QCOMPARE(first[0].cells, QVariantList({u"只是说明"_s, 7.0}));
}

// One BIFF record: its type, its length and its data.
QByteArray record(quint16 type, const QByteArray &data = {})
{
    QByteArray r(4, '\0');
    qToLittleEndian(type, r.data());
    qToLittleEndian(quint16(data.size()), r.data() + 2);
    return r + data;
}

// Values of 16 or 32 bits, little-endian, one after another.
template <typename T>
QByteArray littleEndian(std::initializer_list<T> values)
{
    QByteArray b;
    for (const T v : values) {
        char c[sizeof(T)];
        qToLittleEndian(v, c);
        b.append(c, sizeof(T));
    }
    return b;
}

QByteArray words(std::initializer_list<quint16> values)
{
    return littleEndian(values);
}

QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

// A compound file (version 3, sectors of 512 bytes) holding a workbook stream below the
// 4096-byte cutoff in its mini stream, as some writers store a small workbook.
QByteArray miniStreamCompound(const QByteArray &workbook)
{
    constexpr quint32 end = 0xFFFFFFFE, freeId = 0xFFFFFFFF;
    const auto u32s = [](std::initializer_list<quint32> values) { return littleEndian(values); };
    const auto padded = [](QByteArray b, qsizetype to, char fill = '\0') { return b.append(QByteArray(to - b.size(), fill)); };
    const quint32 minis = quint32((workbook.size() + 63) / 64);
    const QByteArray mini = padded(workbook, qsizetype(minis) * 64);
    const quint32 sectors = quint32((mini.size() + 511) / 512);
    // Sector 0: the table of sectors; 1: the directory; 2: the mini table; 3 on: the mini stream.
    QByteArray header = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(16, '\0')
        + words({0x003E, 3, 0xFFFE, 9, 6}) + QByteArray(6, '\0') + u32s({0, 1, 1, 0, 4096, 2, 1, end, 0, 0});
    header = padded(header, 512, '\xFF');
    QByteArray fat = u32s({0xFFFFFFFD, end, end});
    for (quint32 i = 0; i < sectors; ++i)
        fat += u32s({i + 1 < sectors ? 3 + i + 1 : end});
    fat = padded(fat, 512, '\xFF');
    const auto entry = [&](const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e;
        for (const QChar c : name)
            e += words({c.unicode()});
        e += words({0});
        e = padded(e, 64) + words({quint16(2 * (name.size() + 1))});
        e.append(char(type)).append(char(1));
        e += u32s({freeId, freeId, child}) + QByteArray(36, '\0') + u32s({start, size, 0});
        return e;
    };
    const QByteArray directory = padded(entry(u"Root Entry"_s, 5, 1, 3, quint32(mini.size()))
                                            + entry(u"Workbook"_s, 2, freeId, 0, quint32(workbook.size())),
                                        512);
    QByteArray miniFat;
    for (quint32 i = 0; i < minis; ++i)
        miniFat += u32s({i + 1 < minis ? i + 1 : end});
    miniFat = padded(miniFat, 512, '\xFF');
    return header + fat + directory + miniFat + padded(mini, qsizetype(sectors) * 512);
}

// The workbook stream of a compound file of sectors of 4096 bytes, its padding taken off.
QByteArray paddedWorkbookOf(const QByteArray &file)
{
    QByteArray stream = file.mid(512, 4096);
    while (stream.endsWith('\0'))
        stream.chop(1);
    return stream;
}

// A BIFF5 worksheet stream in code page 936: a header row of texts, then a row with a
// whole number, a number, an empty cell and a text.
QByteArray worksheetStream()
{
    auto label = [](quint16 row, quint16 col, const QString &text) {
        const QByteArray bytes = gbk(text);
        return record(0x0204, words({row, col, 0, quint16(bytes.size())}) + bytes);
    };
    QByteArray number = words({1, 1, 0});
    char d[8];
    qToLittleEndian(99.5, d);
    number.append(d, 8);
    QByteArray rk = words({1, 0, 0});
    char r[4];
    qToLittleEndian(quint32(1234 * 4 + 2), r);
    rk.append(r, 4);
    return record(0x0809, words({0x0500, 0x0010, 0, 0})) + record(0x0042, words({936}))
        + label(0, 0, u"车牌"_s) + label(0, 1, u"金额"_s) + label(0, 3, u"备注"_s)
        + record(0x027E, rk) + record(0x0203, number) + record(0x0201, words({1, 2, 0x0017}))
        + label(1, 3, u"京A1 现金"_s) + record(0x000A);
}

// The same worksheet after a workbook globals part naming it "车辆", as the .xls export
// writes a whole workbook stream.
QByteArray workbookStream()
{
    QByteArray globals = record(0x0809, words({0x0500, 0x0005, 0, 0})) + record(0x0042, words({936}));
    for (int i = 0; i < 24; ++i)
        globals += record(0x00E0, words({0, 0, quint16(i < 15 ? 0xFFF5 : 0x0001), 0x0020, 0x20C0, 0, 0, 0}));
    const QByteArray name = gbk(u"车辆"_s);
    const qsizetype sheetAt = globals.size() + 4 + 7 + name.size() + 4;
    char at[4];
    qToLittleEndian(quint32(sheetAt), at);
    globals += record(0x0085, QByteArray(at, 4) + QByteArray("\0\0", 2) + char(name.size()) + name) + record(0x000A);
    return globals + worksheetStream();
}

// The hand-made workbook with its second sheet's part, and its workbook part, replaced.
void writeWorkbookWith(const QString &path, const QByteArray &sheet, const QByteArray &workbook = kWorkbook)
{
    writeZip(path, {{u"xl/workbook.xml"_s, workbook},
                    {u"xl/_rels/workbook.xml.rels"_s, kRels},
                    {u"xl/sharedStrings.xml"_s, kStrings},
                    {u"xl/styles.xml"_s, kStyles},
                    {u"xl/worksheets/sheet1.xml"_s, kSheet1},
                    {u"xl/worksheets/sheet2.xml"_s, sheet}});
}

QByteArray sheetOf(const QByteArray &data, const QByteArray &before = {})
{
    return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        + before + "<sheetData>" + data + "</sheetData></worksheet>";
}

// The most memory this process has held, in MB.
qint64 peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

class SheetsTest : public QObject {
    Q_OBJECT
private slots:
    void xlsxHandMade()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"燃料.xlsx"_s);
        writeHandMadeWorkbook(path);
        QCOMPARE(sheets::formatOf(path), sheets::Format::Xlsx);

        firstSheet(path);

        const QList<sheets::Row> rows = readAll(path, {1});
        QList<int> numbers;
        for (const auto &r : rows)
            numbers << r.number;
        // The cell of row 4 has a style and no value: the row is empty and left out.
        QCOMPARE(numbers, QList<int>({1, 2, 3, 6, 7}));
        QCOMPARE(rows[0].cells, QVariantList({u"燃料费用明细"_s}));
        QCOMPARE(rows[1].cells, QVariantList({u"车牌"_s, u"日期"_s, u"金额"_s, u"备注"_s}));
        QCOMPARE(rows[2].cells, QVariantList({u"京A12345"_s, QDate(2024, 1, 1), u"￥1,234.50"_s, u"现金"_s}));
        // A money format is no date; "yyyy年m月d日" and a date-time format are.
        QCOMPARE(rows[3].cells, QVariantList({u"京B2"_s, u"2024-02-03"_s, 99.5, QVariant(),
                                              QDateTime(QDate(2024, 1, 1), QTime(12, 0)), QDate(2024, 2, 1)}));
        // A line break is one LF, as a CSV cell keeps it.
        QCOMPARE(rows[4].cells, QVariantList({u"京B2"_s, QVariant(), QVariant(), u"第一行\n第二行"_s}));

        // A preview stops reading when it has enough.
        int seen = 0;
        sheets::read(path, {1}, [&](sheets::Row &) { return ++seen < 2; });
        QCOMPARE(seen, 2);
    }

    // An .xls workbook as spreadsheet programs write it (a compound file holding a BIFF8
    // stream): two sheets, a merged title, shared texts, date-formatted numbers, money. The
    // same workbook stream kept in the compound file's mini stream reads the same.
    void xlsWorkbook_data()
    {
        QTest::addColumn<bool>("mini");
        QTest::newRow("as written") << false;
        QTest::newRow("workbook in the mini stream") << true;
    }
    void xlsWorkbook()
    {
        QFETCH(bool, mini);
        QString path = QFINDTESTDATA("fixtures/handmade.xls");
        QVERIFY(!path.isEmpty());
        QTemporaryDir dir;
        if (mini) {
            QFile written(path);
            QVERIFY(written.open(QIODevice::ReadOnly));
            const QByteArray stream = paddedWorkbookOf(written.readAll());
            QVERIFY(stream.size() > 1000 && stream.size() < 4096);
            path = dir.filePath(u"small.xls"_s);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(miniStreamCompound(stream));
        }
        QCOMPARE(sheets::formatOf(path), sheets::Format::Xls);
        firstSheet(path);
        const QList<sheets::Row> rows = readAll(path, {1});
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].number, 1);
        QCOMPARE(rows[0].cells.value(0), QVariant(u"燃料费用明细"_s));
        QCOMPARE(rows[1].cells, QVariantList({u"车牌"_s, u"日期"_s, u"金额"_s, u"备注"_s}));
        QCOMPARE(rows[2].cells, QVariantList({u"京A12345"_s, QDate(2024, 1, 1), u"￥1,234.50"_s, u"现金"_s}));
        QCOMPARE(rows[3].number, 6);
        QCOMPARE(rows[3].cells, QVariantList({u"京B2"_s, u"2024-02-03"_s, 99.5, QVariant(),
                                              QDateTime(QDate(2024, 1, 1), QTime(12, 0))}));
    }

    // A bare BIFF5 stream, as this program's .xls export writes it (a whole workbook stream)
    // and as it wrote it before (a worksheet alone), read with its Chinese texts.
    void xlsBareStream_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sheetName");
        QTest::newRow("workbook stream") << workbookStream() << u"车辆"_s;
        QTest::newRow("worksheet alone") << worksheetStream() << u"Sheet1"_s;
    }
    void xlsBareStream()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sheetName);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"导出.xls"_s);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), bytes.size());
        }
        QCOMPARE(sheets::formatOf(path), sheets::Format::Xls);
        sheets::Info info;
        QList<sheets::Row> rows;
        try {
            rows = readAll(path, {}, &info);
        } catch (const sheets::Error &e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(info.format, sheets::Format::Xls);
        QCOMPARE(info.sheets, QStringList({sheetName}));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].number, 1);
        QCOMPARE(rows[0].cells, QVariantList({u"车牌"_s, u"金额"_s, QVariant(), u"备注"_s}));
        QCOMPARE(rows[1].number, 2);
        QCOMPARE(rows[1].cells, QVariantList({1234.0, 99.5, QVariant(), u"京A1 现金"_s}));
    }

    void brokenFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("zip without workbook") << QByteArray() << u"缺少 xl/workbook.xml"_s;
        QTest::newRow("truncated xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12) << u"不是可以读取的 Excel 文件"_s;
        const QString unreadable = u"不是可以读取的 Excel 文件"_s;
        QTest::newRow("bare BOF alone") << QByteArray("\x09\x08\x08\0\0\x05\x10\0", 8) << unreadable;
        QTest::newRow("globals alone") << workbookStream().left(workbookStream().indexOf(worksheetStream())) << unreadable;
        QTest::newRow("workbook stream cut short") << workbookStream().chopped(40) << unreadable;
        QTest::newRow("worksheet cut short") << worksheetStream().chopped(20) << unreadable;
        QByteArray noise = worksheetStream().left(12);
        for (int i = 0; i < 600; ++i)
            noise.append(char((i * 37 + 11) & 0xFF));
        QTest::newRow("noise after a BOF") << noise << unreadable;
        // A compound file whose mini stream ends before the workbook stream it holds does.
        QFile handmade(QFINDTESTDATA("fixtures/handmade.xls"));
        QVERIFY(handmade.open(QIODevice::ReadOnly));
        QByteArray small = miniStreamCompound(paddedWorkbookOf(handmade.readAll()));
        qToLittleEndian(quint32(64), small.data() + 512 + 512 + 0x78); // the root entry's size
        QTest::newRow("compound workbook cut short") << small << unreadable;
    }
    void brokenFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"x"_s);
        if (bytes.isEmpty()) {
            writeZip(path, {{u"a.txt"_s, "a"}});
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        try {
            readAll(path);
            QFAIL("read a broken file");
        } catch (const sheets::Error &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    void csv_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("detected");
        const QString text = u"车牌,日期,金额,备注\r\n京A1,2024-01-02,\"1,234.50\",\"说\"\"明\"\"\r\n第二行\"\r\n\r\n京B2,2024/1/3,5,\r\n"_s;
        QTest::newRow("utf-8 with BOM") << "\xEF\xBB\xBF" + text.toUtf8() << 0 << int(sheets::Encoding::Utf8);
        QTest::newRow("utf-8 without BOM") << text.toUtf8() << 0 << int(sheets::Encoding::Utf8);
        QStringEncoder gbk("GBK");
        QTest::newRow("gbk detected") << QByteArray(gbk.encode(text)) << 0 << int(sheets::Encoding::Gb18030);
        QTest::newRow("gbk chosen") << QByteArray(gbk.encode(text)) << int(sheets::Encoding::Gb18030)
                                    << int(sheets::Encoding::Gb18030);
        QString tabs = text;
        tabs.replace(u","_s, u"\t"_s).replace(u"\"1\t234.50\""_s, u"1,234.50"_s);
        QTest::newRow("gbk with tabs") << QByteArray(gbk.encode(tabs)) << 0 << int(sheets::Encoding::Gb18030);
        QString lone = text; // a line break of a lone CR, as older Mac programs wrote, is one LF too
        lone.replace(u"\"\r\n第二行"_s, u"\"\r第二行"_s);
        QTest::newRow("lone CR in a field") << lone.toUtf8() << 0 << int(sheets::Encoding::Utf8);
    }
    void csv()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(int, detected);
        QList<sheets::Row> rows;
        const sheets::Info info = sheets::readCsv(bytes, sheets::Encoding(encoding), [&](sheets::Row &row) {
            rows << row;
            return true;
        });
        QCOMPARE(int(info.encoding), detected);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].cells, QVariantList({u"车牌"_s, u"日期"_s, u"金额"_s, u"备注"_s}));
        QCOMPARE(rows[1].number, 2);
        QCOMPARE(rows[1].cells, QVariantList({u"京A1"_s, u"2024-01-02"_s, u"1,234.50"_s, u"说\"明\"\n第二行"_s}));
        // The quoted line break keeps the record one row; the blank line counts as a row of its own.
        QCOMPARE(rows[2].number, 4);
        QCOMPARE(rows[2].cells, QVariantList({u"京B2"_s, u"2024/1/3"_s, u"5"_s}));
    }

    // Whatever a workbook holds, a bounded amount of it is kept: what is past the
    // spreadsheet programs' limits is refused with a message, not read into memory.
    void hostileWorkbooks_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QString>("message");
        QTest::newRow("column past XFD") << sheetOf(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)") << u"超出了第 16384 列"_s;
        QTest::newRow("reference of many letters")
            << sheetOf(R"(<row r="1"><c r="ZZZZZZZZZZZZZZZZ1"><v>1</v></c></row>)") << u"超出了第 16384 列"_s;
        QByteArray wide = R"(<row r="1"><c r="XFD1"><v>1</v></c>)";
        for (int i = 0; i < 3; ++i) // cells without a reference run on past the last column
            wide += "<c><v>2</v></c>";
        QTest::newRow("cells running past XFD") << sheetOf(wide + "</row>") << u"超出了第 16384 列"_s;
        QTest::newRow("row past the last") << sheetOf(R"(<row r="1048577"><c><v>1</v></c></row>)") << u"超过 1048576 行"_s;
        QTest::newRow("rows backwards") << sheetOf(R"(<row r="5"><c><v>1</v></c></row><row r="3"><c><v>1</v></c></row>)")
                                        << u"不按顺序"_s;
        QTest::newRow("row number of text") << sheetOf(R"(<row r="x"><c><v>1</v></c></row>)") << u"不按顺序"_s;
        QTest::newRow("a 10 MB inline text")
            << sheetOf("<row><c t=\"inlineStr\"><is><t>" + QByteArray(10 << 20, 'x') + "</t></is></c></row>")
            << u"32767"_s;
        QByteArray runs = "<row><c t=\"inlineStr\"><is>";
        for (int i = 0; i < 40; ++i) // each run short, together too long for one cell
            runs += "<r><t>" + QByteArray(1000, 'y') + "</t></r>";
        QTest::newRow("runs too long together") << sheetOf(runs + "</is></c></row>") << u"32767"_s;
        QTest::newRow("a 10 MB number") << sheetOf("<row><c><v>" + QByteArray(10 << 20, '7') + "</v></c></row>") << u"32767"_s;
    }
    void hostileWorkbooks()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"hostile.xlsx"_s);
        writeWorkbookWith(path, sheet);
        try {
            readAll(path, {1});
            QFAIL("read a workbook past the limits");
        } catch (const sheets::Error &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // A sheet of hundreds of megabytes that compresses to a few is read as it is inflated:
    // the reader's memory does not grow with it.
    void largeSheetStreamed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"large.xlsx"_s);
        const QByteArray row = R"(<row><c t="inlineStr"><is><t>京A12345</t></is></c><c><v>45292.5</v></c><c><v>1234.5</v></c>)"
                               R"(<c t="inlineStr"><is><t>现金支付，发票已交财务室，备注写在这里</t></is></c></row>)";
        const int rows = 1'000'000; // about 200 MB of XML
        {
            zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
            QVERIFY(zip);
            const auto part = [&](const char *name, const QByteArray &bytes) {
                zip_fileinfo info{};
                QCOMPARE(zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 1), ZIP_OK);
                QCOMPARE(zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())), ZIP_OK);
            };
            part("xl/workbook.xml", kWorkbook);
            QCOMPARE(zipCloseFileInZip(zip), ZIP_OK);
            part("xl/_rels/workbook.xml.rels", kRels);
            QCOMPARE(zipCloseFileInZip(zip), ZIP_OK);
            part("xl/worksheets/sheet2.xml", sheetOf({}).replace("<sheetData></sheetData></worksheet>", "<sheetData>"));
            QByteArray chunk;
            for (int i = 0; i < 10000; ++i)
                chunk += row;
            for (int i = 0; i < rows / 10000; ++i)
                QCOMPARE(zipWriteInFileInZip(zip, chunk.constData(), unsigned(chunk.size())), ZIP_OK);
            const QByteArray end = "</sheetData></worksheet>";
            QCOMPARE(zipWriteInFileInZip(zip, end.constData(), unsigned(end.size())), ZIP_OK);
            QCOMPARE(zipCloseFileInZip(zip), ZIP_OK);
            QCOMPARE(zipClose(zip, nullptr), ZIP_OK);
        }
        QVERIFY(QFileInfo(path).size() < 20 << 20);
        const qint64 before = peakMegabytes();
        int count = 0;
        sheets::read(path, {1}, [&](sheets::Row &r) {
            if (r.cells.size() != 4 || r.cells[0] != u"京A12345"_s)
                return false;
            ++count;
            return true;
        });
        QCOMPARE(count, rows);
#ifdef __SANITIZE_ADDRESS__
        // The address sanitizer holds freed blocks back, up to 256 MB, to catch late uses.
        const qint64 heldBack = 256;
#else
        const qint64 heldBack = 0;
#endif
        QVERIFY2(peakMegabytes() - before < 64 + heldBack, qPrintable(u"grew by %1 MB"_s.arg(peakMegabytes() - before)));
    }

    // What a workbook says of itself: that it counts dates from 1904, and which columns it hides.
    void workbookProperties()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"1904.xlsx"_s);
        QByteArray workbook = kWorkbook;
        workbook.replace("<sheets>", R"(<workbookPr date1904="1"/><sheets>)");
        writeWorkbookWith(path,
                          sheetOf(R"(<row r="1"><c s="1"><v>43830</v></c><c><v>43830</v></c><c t="inlineStr"><is><t>金额</t></is></c></row>)",
                                  R"(<cols><col min="1" max="1" width="9"/><col min="3" max="4" hidden="1"/></cols>)"),
                          workbook);
        sheets::Info info;
        const QList<sheets::Row> rows = readAll(path, {1}, &info);
        QVERIFY(info.date1904);
        QCOMPARE(info.hidden, QList<bool>({false, false, true, true}));
        // The dated cell is moved onto the usual count; the plain number stays as written.
        QCOMPARE(rows[0].cells, QVariantList({QDate(2024, 1, 1), 43830.0, u"金额"_s}));
        QCOMPARE(43830 + sheets::kDays1904, double(QDate(1899, 12, 30).daysTo(QDate(2024, 1, 1))));

        sheets::Info usual;
        readAll(path, {0}, &usual);
        QVERIFY(usual.hidden.isEmpty());
    }

    // Every file the fuzzers started from or found: rows or a clear error, in good time.
    void keptFiles_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *folder : {"/fuzz/corpus/xlsx", "/fuzz/corpus/xls", "/fuzz/corpus/csv", "/tests/spreadsheets/regressions"}) {
            QDirIterator it(QStringLiteral(SOURCE_DIR) + QString::fromLatin1(folder), QDir::Files);
            while (it.hasNext()) {
                const QString path = it.next();
                if (!it.fileName().startsWith(u"cells-"_s))
                    QTest::newRow(qPrintable(it.fileName())) << path;
            }
        }
    }
    void keptFiles()
    {
        QFETCH(QString, path);
        const QString name = QFileInfo(path).fileName();
        const qint64 before = peakMegabytes();
        // A kept file is read with the reader its fuzzer fed it to, not by its first bytes.
        const bool regression = path.contains(u"/regressions/"_s);
        const auto reader = [&](int sheet, const sheets::RowSink &sink) {
            if (regression && name.startsWith(u"xlsx-"_s))
                return sheets::readXlsx(path, sheet, sink);
            if (regression && name.startsWith(u"xls-"_s))
                return sheets::readXls(path, sheet, sink);
            if (regression && name.startsWith(u"csv-"_s)) {
                QFile f(path);
                if (!f.open(QIODevice::ReadOnly))
                    throw sheets::Error(f.errorString());
                return sheets::readCsv(f.readAll(), sheets::Encoding::Automatic, sink);
            }
            return sheets::read(path, {sheet}, sink);
        };
        int rows = 0;
        int last = 0;
        const sheets::RowSink sink = [&](sheets::Row &row) {
            if (row.number <= last || row.cells.isEmpty() || row.cells.size() > sheets::kMostColumns)
                throw std::logic_error("a row out of order or of no or too many cells");
            last = row.number;
            ++rows;
            return true;
        };
        try {
            const sheets::Info info = reader(0, sink);
            if (!regression) // the program's exports and the hand-made files read whole
                QVERIFY(rows > 0);
            for (int s = 1; s < std::min<qsizetype>(info.sheets.size(), 4); ++s) {
                last = 0;
                try {
                    reader(s, sink);
                } catch (const sheets::Error &) {
                }
            }
        } catch (const sheets::Error &e) {
            QVERIFY(regression);
            QVERIFY(!e.message().trimmed().isEmpty());
        }
        QVERIFY2(peakMegabytes() - before < 100, qPrintable(u"grew by %1 MB"_s.arg(peakMegabytes() - before)));
    }

    void serialDates_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("day") << 45292.0 << QVariant(QDate(2024, 1, 1));
        QTest::newRow("noon") << 45292.5 << QVariant(QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
        QTest::newRow("time only") << 0.25 << QVariant(QTime(6, 0));
        QTest::newRow("second kept") << 45292 + 1.0 / 86400 << QVariant(QDateTime(QDate(2024, 1, 1), QTime(0, 0, 1)));
        QTest::newRow("day zero") << 0.0 << QVariant(QDate(1899, 12, 30));
        QTest::newRow("past any calendar") << 1e300 << QVariant(1e300);
        QTest::newRow("far before") << -1e19 << QVariant(-1e19);
    }
    void serialDates()
    {
        QFETCH(double, serial);
        QFETCH(QVariant, expected);
        QCOMPARE(sheets::dateOfSerial(serial), expected);
    }
};

QTEST_GUILESS_MAIN(SheetsTest)
#include "tst_sheets.moc"
