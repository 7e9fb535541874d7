/*
 * Checks that a grid's export to .xls and .xlsx holds what the grid shows. Trips builds a fresh
 * database whose 使用记录 rows flow through a Dataset, DataSource and DataGrid with columns of each
 * kind; each test adds rows, opens the dataset and writes a file through worksheetBytes, writeXlsx
 * or ExportGridToXls. ExportGridToXls takes its file name and type from the answers queued in a
 * PromptLog. Files are read back by outside programs: openpyxl under Python for cell values and
 * number formats, and Gnumeric's ssconvert or LibreOffice for .xls as CSV text. Rows must be added
 * before the dataset is opened, or the export will not see them.
 */
#include "connection.h"
#include "datagrid.h"
#include "datamodule.h"
#include "dataset.h"
#include "datasource.h"
#include "dberror.h"
#include "gridexport.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

namespace {

// Reads a workbook back with openpyxl: per row, per cell [value, number format], plus the row count.
// Dates come back as ISO text, so that a date cell and a text cell that looks like one differ.
const char *kReader = R"(
import json, sys, datetime, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
sheet = book.worksheets[0]
limit = int(sys.argv[2])
rows, count, last = [], 0, None
for row in sheet.iter_rows():
    count += 1
    cells = []
    for c in row:
        v = c.value
        if isinstance(v, (datetime.datetime, datetime.time)):
            v = {"date": v.isoformat()}
        cells.append([v, c.number_format if c.value is not None else None])
    while cells and cells[-1][0] is None:
        cells.pop()
    if count <= limit:
        rows.append(cells)
    last = cells
print(json.dumps({"rows": rows, "count": count, "last": last}, ensure_ascii=False))
)";

// Runs kReader under the Python named by PYTHON3, passing the path and the row limit. The limit
// only bounds the rows kept; count and last cover the whole sheet, so a limit of 0 still counts
// 70002 rows.
QJsonObject readBack(const QString &path, int limit = 100)
{
    QProcess python;
    python.start(QStringLiteral(PYTHON3), {QStringLiteral("-c"), QString::fromUtf8(kReader), path, QString::number(limit)});
    // A timeout of 120 s or a nonzero exit only logs stderr, and parsing goes on regardless. Empty
    // output gives an empty object, so a missing count then reads as 0 and the comparisons fail.
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        qWarning() << python.readAllStandardError();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Builds the [value, number format] pair that kReader prints for each cell. The format defaults to
// null, as the reader gives for cells with no value.
QJsonArray cell(const QJsonValue &value, const QJsonValue &format = QJsonValue::Null)
{
    return QJsonArray{value, format};
}

// kReader wraps date and time values as {"date": iso}, so an expected date must be wrapped the
// same way to compare equal.
QJsonObject date(const QString &iso)
{
    return QJsonObject{{QStringLiteral("date"), iso}};
}

// Trips in a fresh database, listed by a grid with every kind of cell.
struct Trips {
    // Members are built in declaration order, so the database exists before the connection, and
    // ds, source and grid each take the address of the member built just before.
    TestDatabase db;
    Connection conn{QStringLiteral("xlsx")};
    Dataset ds{&conn, QStringLiteral("qrytrips")};
    DataSource source{&ds, false};
    DataGrid grid{&source};
    Trips()
    {
        // Uses the same connection string as frmdata, which opens the database that TestDatabase
        // has just set up.
        conn.setConnectionString(QLatin1String(frmdata::ConnectionString));
        conn.open();
        ds.setSql(QStringLiteral("select * from 使用记录 order by 编号"));
        GridColumn number{QStringLiteral("编号"), QStringLiteral("编号"), 50};
        GridColumn plate{QStringLiteral("车牌号码"), QStringLiteral("车牌号码"), 80};
        plate.footer = GridColumn::Footer::Text;
        plate.footerText = QStringLiteral("合计");
        // The place column has no caption, yet the expected header rows read 发车地点. The none column
        // names no field, so its cells stay empty under the heading 空列.
        GridColumn place{QStringLiteral("发车地点"), QString(), 80};
        GridColumn day{QStringLiteral("发车日期"), QStringLiteral("发车日期"), 80};
        GridColumn time{QStringLiteral("发车时间"), QStringLiteral("发车时间"), 60};
        time.displayFormat = QStringLiteral("hh:mm");
        GridColumn start{QStringLiteral("起始里程"), QStringLiteral("起始里程"), 70};
        start.displayFormat = QStringLiteral("0.00");
        GridColumn km{QStringLiteral("行驶公里"), QStringLiteral("行驶公里"), 70};
        // The .xlsx reader returns this format with the currency sign quoted, as "￥"#,##0.00. The
        // Sum footer adds the column, e.g. 15 + 2.25 = 17.25.
        km.displayFormat = QStringLiteral("￥#,##0.00");
        km.footer = GridColumn::Footer::Sum;
        GridColumn none{QString(), QStringLiteral("空列"), 40};
        grid.setColumns({number, plate, place, day, time, start, km, none});
    }
    void add(const QVariant &plate, const QVariant &place, const QVariant &day, const QVariant &time,
             const QVariant &start, const QVariant &km)
    {
        // Named parameters let QVariant() store NULL, which the tests use for blank cells.
        conn.execute(QStringLiteral("insert into 使用记录 (车牌号码, 发车地点, 发车日期, 发车时间, 起始里程, 行驶公里) "
                                    "values (:p1, :p2, :p3, :p4, :p5, :p6)"),
                     {{QStringLiteral("p1"), plate}, {QStringLiteral("p2"), place}, {QStringLiteral("p3"), day},
                      {QStringLiteral("p4"), time}, {QStringLiteral("p5"), start}, {QStringLiteral("p6"), km}});
    }
    // Output files go in the database's own folder, beside cars.mdb, which is why unwritable can
    // expect that file alone there.
    QString file(const QString &name) const { return QDir(db.folder()).filePath(name); }
};


// The cells of the first sheet as CSV text in UTF-8, read by Gnumeric's ssconvert or by
// LibreOffice; each line a row.
QStringList readByGnumeric(const QString &path, const QString &folder)
{
    const QString csv = QDir(folder).filePath(QStringLiteral("gnumeric.csv"));
    QProcess p;
    // The CSV goes into the test folder, so each run reads its own output.
    p.start(QStringLiteral(SSCONVERT), {QStringLiteral("--export-type=Gnumeric_stf:stf_csv"), path, csv});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        qWarning() << p.readAllStandardError();
    QFile f(csv);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("(nothing read)")};
    // Empty parts are skipped, so a trailing newline adds no empty row to compare.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList readByLibreOffice(const QString &path, const QString &folder)
{
    QProcess p;
    // Pointing the user installation at a profile inside the test folder keeps LibreOffice from
    // using the account's own profile.
    p.start(QStringLiteral(SOFFICE),
            {QStringLiteral("-env:UserInstallation=file://") + folder + QStringLiteral("/profile"), QStringLiteral("--headless"),
             QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
             QStringLiteral("--outdir"), folder + QStringLiteral("/lo"), path});
    if (!p.waitForFinished(180000) || p.exitCode() != 0)
        qWarning() << p.readAllStandardError();
    // LibreOffice names its output after the input's base name, with .csv, in the lo folder given
    // as --outdir.
    QFile f(folder + QStringLiteral("/lo/") + QFileInfo(path).completeBaseName() + QStringLiteral(".csv"));
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("(nothing read)")};
    // Carriage returns are removed first, so both readers' lines compare equal to one expected
    // list.
    return QString::fromUtf8(f.readAll()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Each test builds its own Trips, so every test starts from an empty database.
class TestXlsx : public QObject {
    Q_OBJECT
private slots:
    // The .xls export reads the same in a strict reader (Gnumeric) and a lenient one
    // (LibreOffice): Chinese text in the GBK code page, whole and decimal numbers, blanks,
    // the title row and the footer.
    void xlsReadsTheSameInGnumericAndLibreOffice()
    {
        Trips t;
        t.add(QStringLiteral("京A12345"), QStringLiteral("北京市海淀区"), QVariant(), QVariant(), 1234.5, 15);
        t.add(QVariant(), QStringLiteral("车队"), QVariant(), QVariant(), QVariant(), 2.25);
        t.ds.open();
        const QString path = t.file(QStringLiteral("trips.xls"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // worksheetBytes yields the .xls content directly, with no file dialog involved.
            f.write(worksheetBytes(t.grid));
        }
        // The readers give raw values, 1234.5 and 15, not the columns' display formats. NULL
        // plate, mileage and dates read as empty fields. The footer row has 合计 under the plate and
        // 15 + 2.25 = 17.25 under 行驶公里.
        const QStringList expected{
            QStringLiteral("编号,车牌号码,发车地点,发车日期,发车时间,起始里程,行驶公里,空列"),
            QStringLiteral("1,京A12345,北京市海淀区,,,1234.5,15,"),
            QStringLiteral("2,,车队,,,,2.25,"),
            QStringLiteral(",合计,,,,,17.25,"),
        };
        QCOMPARE(readByGnumeric(path, t.db.folder()), expected);
        QCOMPARE(readByLibreOffice(path, t.db.folder()), expected);
    }

    // Every kind of cell comes back as what it is: text, whole and formatted numbers, dates, blanks.
    void cellsReadBack()
    {
        Trips t;
        // The time is stored on 1899-12-30, and the reader returns it as the bare time 08:30:00
        // under hh:mm. A midnight date takes yyyy-mm-dd, while 17:05:09 on a date takes yyyy-mm-dd
        // hh:mm:ss.
        t.add(QStringLiteral("A-123"), QStringLiteral("北京市海淀区"), QDateTime(QDate(2010, 4, 13), QTime(0, 0)),
              QDateTime(QDate(1899, 12, 30), QTime(8, 30)), 1234.5, 1500.25);
        t.add(QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant());
        t.add(QStringLiteral("京B·9😀"), QStringLiteral("  空格 "), QDateTime(QDate(2026, 12, 12), QTime(17, 5, 9)),
              QVariant(), -0.5, 3);
        t.ds.open();
        const QString path = t.file(QStringLiteral("trips.xlsx"));
        writeXlsx(t.grid, path);

        const QJsonObject book = readBack(path);
        // The all-NULL record reads back as only its number 2, because the reader drops trailing
        // empty cells. For the same reason no row carries the empty 空列 cell.
        QCOMPARE(book[QStringLiteral("count")].toInt(), 5); // title, three records, footer
        const QJsonArray rows = book[QStringLiteral("rows")].toArray();
        const QString km = QStringLiteral("\"￥\"#,##0.00");
        const QJsonArray expected{
            QJsonArray{cell(QStringLiteral("编号"), QStringLiteral("General")), cell(QStringLiteral("车牌号码"), QStringLiteral("General")),
                       cell(QStringLiteral("发车地点"), QStringLiteral("General")), cell(QStringLiteral("发车日期"), QStringLiteral("General")),
                       cell(QStringLiteral("发车时间"), QStringLiteral("General")), cell(QStringLiteral("起始里程"), QStringLiteral("General")),
                       cell(QStringLiteral("行驶公里"), QStringLiteral("General")), cell(QStringLiteral("空列"), QStringLiteral("General"))},
            QJsonArray{cell(1, QStringLiteral("General")), cell(QStringLiteral("A-123"), QStringLiteral("General")),
                       cell(QStringLiteral("北京市海淀区"), QStringLiteral("General")),
                       cell(date(QStringLiteral("2010-04-13T00:00:00")), QStringLiteral("yyyy-mm-dd")),
                       cell(date(QStringLiteral("08:30:00")), QStringLiteral("hh:mm")),
                       cell(1234.5, QStringLiteral("0.00")), cell(1500.25, km)},
            QJsonArray{cell(2, QStringLiteral("General"))},
            QJsonArray{cell(3, QStringLiteral("General")), cell(QStringLiteral("京B·9😀"), QStringLiteral("General")),
                       cell(QStringLiteral("  空格 "), QStringLiteral("General")),
                       cell(date(QStringLiteral("2026-12-12T17:05:09")), QStringLiteral("yyyy-mm-dd hh:mm:ss")),
                       cell(QJsonValue::Null), cell(-0.5, QStringLiteral("0.00")), cell(3, km)},
            QJsonArray{cell(QJsonValue::Null), cell(QStringLiteral("合计"), QStringLiteral("General")), cell(QJsonValue::Null),
                       cell(QJsonValue::Null), cell(QJsonValue::Null), cell(QJsonValue::Null), cell(1503.25, km)},
        };
        // Comparing compact JSON text rather than the arrays makes a failure print both rows in
        // full.
        for (int r = 0; r < expected.size(); ++r)
            QCOMPARE(QJsonDocument(rows[r].toArray()).toJson(QJsonDocument::Compact),
                     QJsonDocument(expected[r].toArray()).toJson(QJsonDocument::Compact));
    }

    // A footer with a format of its own keeps it in the workbook; the cells keep the column's.
    void footerOwnFormat()
    {
        Trips t;
        QList<GridColumn> columns = t.grid.columns();
        // Column 6 is 行驶公里. Its cells lose their format and read as General, while the footer sum
        // 10.5 + 20 = 30.5 keeps the footer's own 0.00. The four rows are the title, two records
        // and the footer.
        columns[6].displayFormat.clear();
        columns[6].footerFormat = QStringLiteral("0.00");
        t.grid.setColumns(columns);
        t.add(QStringLiteral("A-1"), QVariant(), QVariant(), QVariant(), QVariant(), 10.5);
        t.add(QStringLiteral("A-2"), QVariant(), QVariant(), QVariant(), QVariant(), 20);
        t.ds.open();
        const QString path = t.file(QStringLiteral("footer.xlsx"));
        writeXlsx(t.grid, path);
        const QJsonArray rows = readBack(path)[QStringLiteral("rows")].toArray();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[1].toArray()[6].toArray(), cell(10.5, QStringLiteral("General")));
        QCOMPARE(rows[3].toArray()[6].toArray(), cell(30.5, QStringLiteral("0.00")));
    }

    // The name the dialog returns, the type chosen there, and the file that is written.
    void fileNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("written");
        // Type 0 is .xls and type 1 is .xlsx. A name keeps its extension when it matches the type
        // in any letter case; otherwise the type's extension is appended, so out.xls under type 1
        // becomes out.xls.xlsx.
        QTest::newRow("xlsx, no extension") << QStringLiteral("out") << 1 << QStringLiteral("out.xlsx");
        QTest::newRow("xlsx, extension given") << QStringLiteral("out.xlsx") << 1 << QStringLiteral("out.xlsx");
        QTest::newRow("xlsx, upper case") << QStringLiteral("out.XLSX") << 1 << QStringLiteral("out.XLSX");
        QTest::newRow("xlsx type, .xls name") << QStringLiteral("out.xls") << 1 << QStringLiteral("out.xls.xlsx");
        QTest::newRow("xls type, .xlsx name") << QStringLiteral("out.xlsx") << 0 << QStringLiteral("out.xlsx.xls");
        QTest::newRow("xls, no extension") << QStringLiteral("out") << 0 << QStringLiteral("out.xls");
    }
    void fileNames()
    {
        QFETCH(QString, chosen);
        QFETCH(int, type);
        QFETCH(QString, written);
        Trips t;
        t.add(QStringLiteral("A-1"), QStringLiteral("甲"), QVariant(), QVariant(), 1, 2);
        t.ds.open();
        // An older file of that name is replaced whole.
        QFile old(t.file(written));
        // A file already at the expected name must be overwritten by the export, not kept or
        // renamed.
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older contents");
        old.close();

        PromptLog log;
        // These are the answers the file dialog will give, a path and a type index, each taken
        // once per request.
        log.files << t.file(chosen);
        log.fileTypes << type;
        ExportGridToXls(t.grid, QStringLiteral("里程统计"));
        QCOMPARE(log.fileRequests.size(), 1);
        QCOMPARE(log.fileRequests[0].filter, QStringLiteral("Excel|*.xls|Excel 2007 工作簿(*.xlsx)|*.xlsx"));
        // Exactly one file containing "out" exists, hidden files included, so the export leaves no
        // second or temporary file.
        QCOMPARE(QDir(t.db.folder()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("out")),
                 QStringList{written});
        QFile out(t.file(written));
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray bytes = out.readAll();
        // An .xlsx file is a zip archive and so begins with "PK"; the .xls bytes must not.
        QCOMPARE(bytes.startsWith("PK"), type == 1);
        if (type == 0)
            QCOMPARE(bytes, worksheetBytes(t.grid));
        else
            QCOMPARE(readBack(t.file(written))[QStringLiteral("count")].toInt(), 3);
        QVERIFY(out.permissions() & QFileDevice::ReadOther);
    }

    // A file that cannot be written: the message, no file, nothing left behind.
    void unwritable()
    {
        Trips t;
        t.ds.open();
        PromptLog log;
        // The folder does not exist, and type 1 makes the name in the message end in .xlsx.
        log.files << t.file(QStringLiteral("no/such/folder/out"));
        log.fileTypes << 1;
        try {
            ExportGridToXls(t.grid, QStringLiteral("x"));
            QFAIL("no error");
        } catch (const DbError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("无法写入文件“") + t.file(QStringLiteral("no/such/folder/out.xlsx"))
                                            + QStringLiteral("”：文件夹不存在")),
                     qPrintable(e.message()));
        }
        // Only the database file remains, so a failed write leaves no partial file behind.
        QCOMPARE(QDir(t.db.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("cars.mdb")});
    }

    // More rows than an .xls sheet holds: .xls refuses and names the other type, .xlsx takes them all.
    void pastTheXlsRowLimit()
    {
        Trips t;
        // The recursive query inserts 70000 rows whose 行驶公里 is i, so the footer sum is 70000 ×
        // 70001 / 2 = 2450035000.
        t.db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 70000) "
                                 "insert into 使用记录 (车牌号码, 发车地点, 行驶公里) select 'P' || i, '地点' || i, i from n"));
        t.ds.open();
        QCOMPARE(t.ds.recordCount(), 70000);

        PromptLog log;
        log.files << t.file(QStringLiteral("big"));
        log.fileTypes << 0;
        try {
            ExportGridToXls(t.grid, QStringLiteral("x"));
            QFAIL("no error");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("Excel 2007 工作簿(*.xlsx)")), qPrintable(e.message()));
        }
        // The refused .xls export must write nothing at all.
        QVERIFY(!QFile::exists(t.file(QStringLiteral("big.xls"))));

        // A second pair of answers is queued for the second export call.
        log.files << t.file(QStringLiteral("big"));
        log.fileTypes << 1;
        ExportGridToXls(t.grid, QStringLiteral("x"));
        // The limit of 0 keeps no rows, only the count and the last row. The count is 70002: the
        // title, 70000 records and the footer.
        const QJsonObject book = readBack(t.file(QStringLiteral("big.xlsx")), 0);
        QCOMPARE(book[QStringLiteral("count")].toInt(), 70002);
        const QJsonArray last = book[QStringLiteral("last")].toArray();
        QCOMPARE(last[1].toArray()[0].toString(), QStringLiteral("合计"));
        QCOMPARE(last[6].toArray()[0].toDouble(), 70000.0 * 70001 / 2);
    }
};

QTEST_MAIN(TestXlsx)
#include "tst_xlsx.moc"
