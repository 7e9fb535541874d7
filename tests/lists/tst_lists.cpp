/*
 * Tests the list-window parts against a test database: grid title sorting and its drawn markers,
 * row banding, the worksheet export bytes and file writing, PDF print layout, the filter bar's SQL
 * and queries, the editor panel's drag and entry cycle, bound edits, the Enter chain, and frozen
 * columns. Most tests build a Fixture, which opens a Connection, points a Dataset at one table and
 * wraps it in the DataSource that grids and edits bind to. Rows are inserted through the
 * connection before the dataset is opened, so the opened dataset reads them. PromptLog records the
 * prompts and file requests made during a test and hands out the answers and file names queued on
 * it. Data-driven cases pair a _data slot that declares columns and rows with a slot that fetches
 * them.
 */
#include "connection.h"
#include "datagrid.h"
#include "datamodule.h"
#include "dataset.h"
#include "datasource.h"
#include "dbcontrols.h"
#include "dberror.h"
#include "editorpanel.h"
#include "enterchain.h"
#include "filterbar.h"
#include "gridexport.h"
#include "gridprint.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QtEndian>
#include <QtTest>

namespace {

// A fixture database with a table dataset and a grid over it.
struct Fixture {
    // Owns the test database; its folder() is where the export and PDF tests write their files.
    TestDatabase db;
    Connection conn{QStringLiteral("lists")};
    // Members are built in declaration order, and each of conn, ds and source takes a pointer to
    // the one declared above it, so this order must stay.
    Dataset ds{&conn, QStringLiteral("ds")};
    // Grids and bound edits take this source, not the dataset itself.
    DataSource source{&ds, false};
    explicit Fixture(const QString &table = QStringLiteral("warning"))
    {
        // The connection is opened but the dataset is left closed, so a test can insert rows first
        // or, as sortingAClosedDatasetReports does, work on a closed dataset.
        conn.setConnectionString(QLatin1String(frmdata::ConnectionString));
        conn.open();
        ds.setTable(table);
    }
    void addWarning(const QString &order, const QVariant &days, const QVariant &expire = {})
    {
        // Values go in as the named parameters p1 to p3; expire defaults to an empty QVariant when
        // a test gives no date.
        conn.execute(QStringLiteral("insert into warning (orderID, warningdays, expiretime) values (:p1, :p2, :p3)"),
                     {{QStringLiteral("p1"), order}, {QStringLiteral("p2"), days}, {QStringLiteral("p3"), expire}});
    }
    // Three reminders "1", "2", "3" with 5, 30 and 10 days, opened.
    void openThree()
    {
        // Sorted by warningdays these give 5, 10, 30, that is orderIDs 1, 3, 2 ascending and 2, 3,
        // 1 descending, which the sorting cases expect.
        addWarning(QStringLiteral("1"), 5);
        addWarning(QStringLiteral("2"), 30);
        addWarning(QStringLiteral("3"), 10);
        // Opened only after the inserts, so the dataset holds all three rows in insertion order 1,
        // 2, 3.
        ds.open();
    }
};

// Only the first two columns take title clicks; warningItem has no title button, which the "no
// title button" case relies on.
QList<GridColumn> warningColumns()
{
    GridColumn order{QStringLiteral("orderID"), QStringLiteral("序号"), 60};
    order.titleButton = true;
    GridColumn days{QStringLiteral("warningdays"), QStringLiteral("提前天数"), 60};
    days.titleButton = true;
    GridColumn item{QStringLiteral("warningItem"), QStringLiteral("提示项目"), 80};
    return {order, days, item};
}

// Reads the displayed text of one field for every record in the dataset's current order, so the
// result shows the effect of a sort.
QStringList column(Dataset &ds, const QString &field)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.displayAt(r, ds.fieldByName(field).index());
    return out;
}

// Packs each value as a little-endian 16-bit word; for example le16({0x000A, 0}) gives the four
// bytes 0A 00 00 00. The cast to quint16 keeps only the low 16 bits of each value.
QByteArray le16(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values) {
        char b[2];
        qToLittleEndian(quint16(v), b);
        out.append(b, 2);
    }
    return out;
}

} // namespace

class ListsTest : public QObject {
    Q_OBJECT
private slots:
    // Each markers string has one letter per column, in column order. Clicks are column indexes
    // applied in turn with the same ctrl setting.
    void titleClicksSortAndMark_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("markers"); // N, D, U per column after the clicks
        QTest::addColumn<QString>("order");   // orderID order after the clicks
        QTest::newRow("first click descending") << QList<int>{0} << false << "DNN" << "3,2,1";
        QTest::newRow("second click ascending") << QList<int>{0, 0} << false << "UNN" << "1,2,3";
        QTest::newRow("third click descending") << QList<int>{0, 0, 0} << false << "DNN" << "3,2,1";
        // Clicking warningdays without ctrl clears the orderID marker and sorts by days
        // descending: 30, 10, 5 gives 2,3,1.
        QTest::newRow("another column starts again") << QList<int>{0, 1} << false << "NDN" << "2,3,1";
        // With ctrl the orderID marker stays down beside the new one, and the expected order still
        // follows warningdays descending.
        QTest::newRow("ctrl keeps the others") << QList<int>{0, 1} << true << "DDN" << "2,3,1";
        QTest::newRow("ctrl: up goes to none") << QList<int>{0, 0, 0} << true << "NNN" << "3,2,1";
        QTest::newRow("no title button") << QList<int>{2} << false << "NNN" << "1,2,3";
    }
    // Each row starts from a fresh fixture, so the clicks of one case never carry over to the
    // next.
    void titleClicksSortAndMark()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(bool, ctrl);
        QFETCH(QString, markers);
        QFETCH(QString, order);
        Fixture f;
        f.openThree();
        DataGrid grid(&f.source);
        grid.setColumns(warningColumns());
        // Calls SortOnTitleClick only for columns with a title button, so a click on column 2
        // changes neither markers nor order.
        for (int c : clicks)
            if (grid.column(c).titleButton)
                SortOnTitleClick(grid, c, ctrl);
        QString marks;
        for (const GridColumn &c : grid.columns())
            marks += c.marker == GridColumn::Marker::None ? 'N' : (c.marker == GridColumn::Marker::Down ? 'D' : 'U');
        QCOMPARE(marks, markers);
        QCOMPARE(column(f.ds, QStringLiteral("orderID")).join(','), order);
    }

    // The marker shows in the rendered title: down after the first click, up after the second.
    void sortMarkersAreDrawn()
    {
        Fixture f;
        f.openThree();
        DataGrid grid(&f.source);
        QList<GridColumn> wide = warningColumns();
        for (GridColumn &c : wide)
            c.width = 120; // room between the title and the marker
        grid.setColumns(wide);
        grid.resize(400, 200);
        grid.show();
        // Waits until the grid is on screen, because grab() below has to render real header
        // pixels.
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QHeaderView *header = grid.view()->horizontalHeader();
        // Dark pixels in the upper and lower half of the marker's place at the title's right end.
        auto marker = [&](int section) {
            const QImage image = header->grab().toImage();
            const int right = header->sectionViewportPosition(section) + header->sectionSize(section) - 1;
            const int cy = header->height() / 2;
            std::pair<int, int> dark{0, 0};
            for (int x = right - 15; x <= right - 3; ++x)
                for (int y = cy - 6; y <= cy + 6; ++y)
                    if (y != cy && qGray(image.pixel(x, y)) < 128)
                        (y < cy ? dark.first : dark.second)++;
            return dark;
        };
        auto clickTitle = [&](int section) {
            // Clicks 10 pixels into the section, at the title's left end and clear of the marker
            // strip.
            const QPoint p(header->sectionViewportPosition(section) + 10, header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, p);
        };
        // Before any click there are no dark pixels in the strip at all, so any ink found later is
        // the marker.
        QCOMPARE(marker(0), (std::pair{0, 0}));
        clickTitle(0);
        QCOMPARE(grid.column(0).marker, GridColumn::Marker::Down);
        auto down = marker(0);
        QVERIFY2(down.first > down.second && down.second >= 0 && down.first > 5,
                 qPrintable(QStringLiteral("%1 above, %2 below").arg(down.first).arg(down.second)));
        clickTitle(0);
        auto up = marker(0);
        QVERIFY2(up.second > up.first && up.second > 5, qPrintable(QStringLiteral("%1 above, %2 below").arg(up.first).arg(up.second)));
        // Column 1 was never clicked, so its strip must stay blank.
        QCOMPARE(marker(1), (std::pair{0, 0}));
    }

    void sortingAClosedDatasetReports()
    {
        Fixture f;
        PromptLog log;
        // The fixture's dataset is never opened, so the title click has nothing to sort.
        DataGrid grid(&f.source);
        grid.setColumns(warningColumns());
        grid.titleClicked(0);
        // The failure is reported through a prompt, not thrown, and the marker on the clickable
        // column 0 stays None.
        QCOMPARE(log.lastText(), QStringLiteral("Cannot perform this operation on a closed dataset"));
        QCOMPARE(grid.column(0).marker, GridColumn::Marker::None);
    }

    void bandingFollowsPositions()
    {
        // BandRowColour gives the passed colour at odd positions and the lighter second colour at
        // even positions, 0 and negatives included.
        const QColor first(0xC4, 0xC4, 0xFF), second(0xDD, 0xDD, 0xFF);
        QCOMPARE(BandRowColour(1, first), first);
        QCOMPARE(BandRowColour(2, first), second);
        QCOMPARE(BandRowColour(3, first), first);
        QCOMPARE(BandRowColour(0, first), second);
        QCOMPARE(BandRowColour(-1, first), second);

        Fixture f;
        f.openThree();
        DataGrid grid(&f.source);
        grid.setColumns(warningColumns());
        grid.setBanding(first);
        // Reads the colour the grid's model gives for a cell's background, as the view would paint
        // it.
        auto colourOf = [&](int row) {
            return grid.view()->model()->data(grid.view()->model()->index(row, 0), Qt::BackgroundRole).value<QColor>();
        };
        // Model row 0 is position 1 and so takes the first colour, and row 1 takes the second.
        QCOMPARE(colourOf(0), first);
        QCOMPARE(colourOf(1), second);
        // After the sort, row 0 holds the record "3" yet is still the first colour: the banding
        // follows row positions, not records.
        SortOnTitleClick(grid, 0, false);
        QCOMPARE(grid.cellText(0, 0), QStringLiteral("3"));
        QCOMPARE(colourOf(0), first);
        QCOMPARE(colourOf(2), first);
    }

    void exportedBytes()
    {
        Fixture f;
        // One record: orderID 车A, 7 days, expiring on 2010-04-13.
        f.addWarning(QStringLiteral("车A"), 7, QDate(2010, 4, 13));
        f.ds.open();
        DataGrid grid(&f.source);
        GridColumn order{QStringLiteral("orderID"), QStringLiteral("序号"), 60};
        // With an empty title the exported title cell holds the field name warningdays, as the
        // expected text(0, 1, ...) below shows.
        GridColumn days{QStringLiteral("warningdays"), QString(), 60};
        days.footer = GridColumn::Footer::Sum;
        // remaindays is exported as the blank cell with format 0x17 in row 1, and its footer is
        // the fixed text 合计.
        GridColumn remain{QStringLiteral("remaindays"), QStringLiteral("剩"), 60};
        remain.footer = GridColumn::Footer::Text;
        remain.footerText = QStringLiteral("合计");
        GridColumn expire{QStringLiteral("expiretime"), QStringLiteral("到期"), 60};
        grid.setColumns({order, days, remain, expire});

        // The workbook part: a BIFF5 globals BOF, the code page, the fonts and cell formats a
        // strict reader looks up, and the offset of the worksheet that follows.
        const QByteArray bytes = worksheetBytes(grid);
        QVERIFY(bytes.startsWith(le16({0x0809, 8, 0x0500, 0x05, 0, 0}) + le16({0x0042, 2, 936})));
        QHash<int, int> records;
        qsizetype pos = 0;
        quint32 sheetAt = 0;
        // Walks the record stream by its 4-byte headers, a type word and a length word, and counts
        // each type. It stops at the first 0x0085 record whose first four data bytes give a
        // non-zero sheet offset; pos then points just past that record.
        while (pos + 4 <= bytes.size() && !sheetAt) {
            const int type = qFromLittleEndian<quint16>(bytes.constData() + pos);
            const int length = qFromLittleEndian<quint16>(bytes.constData() + pos + 2);
            ++records[type];
            if (type == 0x0085)
                sheetAt = qFromLittleEndian<quint32>(bytes.constData() + pos + 4);
            pos += 4 + length;
        }
        QCOMPARE(records.value(0x0031), 4);  // fonts
        QCOMPARE(records.value(0x00E0), 24); // cell formats, up to the blanks' 0x17
        // Right after that record comes the 0x000A record with zero length, and the worksheet must
        // start directly after it.
        QCOMPARE(bytes.mid(pos, 4), le16({0x000A, 0}));
        QCOMPARE(qsizetype(sheetAt), pos + 4);

        // The worksheet: title row, the rows, the footer.
        QByteArray expected;
        // The worksheet's BOF is laid out like the globals one, with 0x10 in place of 0x05.
        expected += le16({0x0809, 8, 0x0500, 0x10, 0, 0});
        // Each text cell is a header whose length is 8 plus the text's byte count, then row,
        // column, a zero, the byte count and the GBK bytes. For example 序号 is 4 bytes, so its
        // record length is 12.
        auto text = [&](int r, int c, const QByteArray &gbk) {
            expected += le16({0x0204, 8 + int(gbk.size()), r, c, 0, int(gbk.size())});
            expected += gbk;
        };
        // Row 0 holds the titles, row 1 the single record, and row 2 the footer.
        text(0, 0, QByteArray::fromHex("d0f2bac5"));         // 序号
        text(0, 1, "warningdays");
        text(0, 2, QByteArray::fromHex("caa3"));             // 剩
        text(0, 3, QByteArray::fromHex("b5bdc6da"));         // 到期
        text(1, 0, QByteArray::fromHex("b3b541"));           // 车A
        expected += le16({0x027E, 10, 1, 1, 0}) + le16({30, 0}); // 7 * 4 + 2
        expected += le16({0x0201, 6, 1, 2, 0x17});
        text(1, 3, "2010-04-13");
        // The footer row gives an empty text cell to each column without a sum: orderID here and
        // expiretime below.
        text(2, 0, QByteArray());
        // The sum footer is an 8-byte little-endian double; with one record the sum of warningdays
        // is 7.0.
        QByteArray sum = le16({0x0203, 14, 2, 1, 0});
        char d[8];
        qToLittleEndian(7.0, d);
        sum.append(d, 8);
        expected += sum;
        text(2, 2, QByteArray::fromHex("bacfbcc6"));         // 合计
        text(2, 3, QByteArray());
        expected += le16({0x000A, 0});
        // Compared as spaced hex, so a failure shows exactly which bytes differ.
        QCOMPARE(bytes.mid(sheetAt).toHex(' '), expected.toHex(' '));

        // An empty dataset: title row and footer row only.
        f.conn.execute(QStringLiteral("delete from warning"));
        // Refreshes the open dataset, so the grid exports with no rows at all.
        f.ds.refresh();
        const QByteArray empty = worksheetBytes(grid);
        // The workbook part up to the sheet offset is byte for byte the same as before, and the
        // worksheet still opens and closes.
        QVERIFY(empty.startsWith(bytes.left(sheetAt) + le16({0x0809, 8, 0x0500, 0x10, 0, 0})));
        QVERIFY(empty.endsWith(le16({0x000A, 0})));
        // The record's text is gone, but the footer text 合计 is still written.
        QVERIFY(!empty.contains(QByteArray::fromHex("b3b541")));
        QVERIFY(empty.contains(QByteArray::fromHex("bacfbcc6")));

        // The emoji cannot be held in GBK and becomes a single '?', although it takes two UTF-16
        // units; the other characters are kept.
        QCOMPARE(toGbk(QStringLiteral("a😀车")), QByteArray("a?") + QByteArray::fromHex("b3b5"));
    }

    void exportFileNamesAndWriting()
    {
        // .xls is appended unless the name already ends in .xls, in any letter case.
        QCOMPARE(exportFileName(QStringLiteral("/tmp/abc")), QStringLiteral("/tmp/abc.xls"));
        QCOMPARE(exportFileName(QStringLiteral("/tmp/abc.xls")), QStringLiteral("/tmp/abc.xls"));
        QCOMPARE(exportFileName(QStringLiteral("/tmp/abc.XLS")), QStringLiteral("/tmp/abc.XLS"));

        Fixture f;
        f.addWarning(QStringLiteral("1"), 5);
        f.ds.open();
        DataGrid grid(&f.source);
        grid.setColumns(warningColumns());
        PromptLog log;
        // No file name is queued on the log, so the file request comes back empty and the export
        // stops without writing anything.
        ExportGridToXls(grid, QStringLiteral("车辆登记表")); // cancelled
        QCOMPARE(log.fileRequests.size(), 1);
        QCOMPARE(log.fileRequests[0].presetName, QStringLiteral("车辆登记表"));
        QCOMPARE(log.fileRequests[0].filter, QStringLiteral("Excel|*.xls|Excel 2007 工作簿(*.xlsx)|*.xlsx"));
        // Only the file request is recorded: no .xls file appears in the folder.
        QCOMPARE(QDir(f.db.folder()).entryList({QStringLiteral("*.xls")}).size(), 0);

        // The queued name has no extension; the export adds .xls and writes the same bytes that
        // worksheetBytes gives.
        log.files << f.db.folder() + QStringLiteral("/out");
        ExportGridToXls(grid, QStringLiteral("x"));
        QFile out(f.db.folder() + QStringLiteral("/out.xls"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), worksheetBytes(grid));

        // A path inside a folder that does not exist makes the export throw DbError, not fail
        // silently.
        log.files << f.db.folder() + QStringLiteral("/no/such/folder/x");
        QVERIFY_THROWS_EXCEPTION(DbError, ExportGridToXls(grid, QStringLiteral("x")));
    }

    // Printed dates and numbers never break inside themselves, however many columns share the page.
    void printedValuesStayWhole_data()
    {
        QTest::addColumn<int>("dates");      // date columns, 80 pixels each on screen
        QTest::addColumn<int>("dateWidth");
        QTest::newRow("narrow date next to wide text") << 1 << 20;
        QTest::newRow("fourteen dates on a portrait page") << 14 << 80;
    }
    void printedValuesStayWhole()
    {
        QFETCH(int, dates);
        QFETCH(int, dateWidth);
        Fixture f;
        // Five rows with 7-digit ids, 9-digit day counts and five consecutive dates, so every cell
        // is a value that must not be broken.
        for (int i = 0; i < 5; ++i)
            f.addWarning(QString::number(1000000 + i), 123456789, QDate(2022, 8, 8 + i));
        // A long text with spaces in the last column, which may wrap at the spaces; the loop below
        // leaves that column out.
        f.conn.execute(QStringLiteral("update warning set warningItem = '养路费 到期 提醒 请 按时 缴纳 养路费 以免 罚款 以及 滞纳金'"));
        f.ds.open();
        DataGrid grid(&f.source);
        QList<GridColumn> columns;
        for (int i = 0; i < dates; ++i)
            columns << GridColumn{QStringLiteral("expiretime"), QStringLiteral("到期日"), dateWidth};
        columns << GridColumn{QStringLiteral("warningdays"), QStringLiteral("天数"), 20}
                << GridColumn{QStringLiteral("orderID"), QStringLiteral("序号"), 20}
                << GridColumn{QStringLiteral("warningItem"), QStringLiteral("提示项目"), 600};
        grid.setColumns(columns);
        QPdfWriter pdf(f.db.folder() + QStringLiteral("/whole.pdf"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        GridPrintSettings settings;
        settings.title = QStringLiteral("提醒");
        const GridPrintLayout layout = layoutGridPrint(pdf, grid, settings);
        // The layout must not fall back to breaking text anywhere.
        QVERIFY(!layout.wrapAnywhere);
        const QFontMetricsF metrics(layout.body, &pdf);
        qreal total = 0;
        for (qreal w : layout.widths)
            total += w;
        // The printed column widths add up to no more than the page's paintable width, with one
        // pixel of tolerance.
        QVERIFY(total <= pdf.pageLayout().paintRectPixels(pdf.logicalDpiX()).width() + 1);
        for (int r = 0; r < f.ds.recordCount(); ++r) {
            // c + 1 < size skips only the last, wrapping column. Each other cell's text must fit
            // within its column less padding on both sides.
            for (int c = 0; c + 1 < columns.size(); ++c) {
                const QString text = grid.cellText(r, c);
                QVERIFY(!text.isEmpty());
                QVERIFY2(metrics.horizontalAdvance(text) <= layout.widths[c] - 2 * layout.padding,
                         qPrintable(QStringLiteral("%1 in column %2").arg(text).arg(c)));
            }
        }
        QVERIFY(paintGridPages(pdf, grid, settings) >= 1);
    }

    void printsToPdf()
    {
        Fixture f;
        // 120 rows are more than one A4 page holds at this layout, so at least two pages are
        // expected.
        for (int i = 0; i < 120; ++i)
            f.addWarning(QString::number(i), i);
        f.ds.open();
        DataGrid grid(&f.source);
        grid.setColumns(warningColumns());
        const QString path = f.db.folder() + QStringLiteral("/print.pdf");
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        // Only the title is set; the other settings are left value-initialised.
        const int pages = paintGridPages(pdf, grid, {QStringLiteral("车辆情况表"), {}, {}, {}});
        QVERIFY(pages >= 2);
        // A file of more than 1000 bytes shows that pages were actually written.
        QVERIFY(QFileInfo(path).size() > 1000);
    }

    void filterStatements_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("plate");
        QTest::addColumn<bool>("dates");
        QTest::addColumn<QString>("sql");
        // Each window gives a base statement, ending in a space so "where" can follow directly,
        // and its own date column.
        const struct { const char *base; const char *column; } windows[] = {
            {"select * from 燃料费用 ", "日期"}, {"select * from 使用记录 ", "发车日期"}, {"select * from ltdj ", "登记日期"}};
        for (const auto &w : windows) {
            const QString base = QString::fromUtf8(w.base), c = QString::fromUtf8(w.column);
            QTest::addRow("%s none", w.column) << base << c << false << false << base;
            // The plate condition uses :p0 and opens the where clause on its own.
            QTest::addRow("%s plate", w.column) << base << c << true << false << base + "where 车牌号码=:p0";
            QTest::addRow("%s dates", w.column) << base << c << false << true
                                                << base + "where " + c + " between :p1 and :p2";
            // With both conditions, the date condition takes its " and " form after the plate;
            // alone it takes the "where" form.
            QTest::addRow("%s both", w.column) << base << c << true << true
                                               << base + "where 车牌号码=:p0 and " + c + " between :p1 and :p2";
        }
    }
    void filterStatements()
    {
        QFETCH(QString, base);
        QFETCH(QString, column);
        QFETCH(bool, plate);
        QFETCH(bool, dates);
        QFETCH(QString, sql);
        // The two forms are built here the way each window would pass them to ComposeFilterSql.
        const DateCondition date{"where " + column + " between :p1 and :p2", " and " + column + " between :p1 and :p2"};
        QCOMPARE(ComposeFilterSql(base, date, plate, dates), sql);
    }

    void filterBarQueries()
    {
        Fixture f(QStringLiteral("燃料费用"));
        const QDate today = QDate::currentDate();
        // Two rows dated today, one per plate, and an older 京A1 row 40 days back, outside the
        // default 30-day range.
        for (const auto &[plate, date] : {std::pair{"京A1", today}, std::pair{"京A2", today}, std::pair{"京A1", today.addDays(-40)}})
            f.conn.execute(QStringLiteral("insert into 燃料费用 (车牌号码, 日期) values (:p1, :p2)"),
                           {{QStringLiteral("p1"), QString::fromUtf8(plate)}, {QStringLiteral("p2"), date}});
        // The plate list comes from 车辆登记, so its two plates fill the combo box.
        f.conn.execute(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A1'), ('京A2')"));
        FilterBar bar(QStringLiteral("日期"), QStringLiteral("select * from 燃料费用 "),
                      {QStringLiteral("where 日期 between :p1 and :p2"), QStringLiteral(" and 日期 between :p1 and :p2")});
        Dataset scratch(&f.conn, QStringLiteral("qry"));
        bar.loadPlates(scratch);
        QCOMPARE(bar.plates()->count(), 2);
        // The start date defaults to 30 days before today.
        QCOMPARE(bar.startDate()->date(), today.addDays(-30));
        QVERIFY(!bar.plateBox()->isChecked() && !bar.dateBox()->isChecked());
        Dataset result(&f.conn, QStringLiteral("r"));
        bar.query(result);
        // With neither box checked the query adds no conditions and returns all three rows.
        QCOMPARE(result.recordCount(), 3);
        // No plate is chosen at first: "车牌" alone filters on the empty text.
        QCOMPARE(bar.plates()->currentText(), QString());
        // Clicks the box's left end rather than calling setChecked, so the checkbox's own click
        // handling runs.
        QTest::mouseClick(bar.plateBox(), Qt::LeftButton, {}, QPoint(5, bar.plateBox()->height() / 2));
        QVERIFY(bar.plateBox()->isChecked());
        bar.query(result);
        // The checked plate box filters on the combo box's empty text, which matches no row.
        QCOMPARE(result.recordCount(), 0);
        bar.plates()->setCurrentIndex(0);
        bar.dateBox()->setChecked(true);
        bar.query(result);
        // Each plate has exactly one row dated today, so the count is 1 whichever plate sits at
        // index 0.
        QCOMPARE(result.recordCount(), 1);
    }

    void panelDragBoundary_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("send");
        // Points within 5 pixels of the left, top or right edge of the 100 by 50 panel give 0xF000
        // with the arrow cursor.
        QTest::newRow("x = 5 border") << QPoint(5, 20) << 0 << 0xF000 << true;
        QTest::newRow("y = 5 border") << QPoint(20, 5) << 0 << 0xF000 << true;
        QTest::newRow("x = width - 5 border") << QPoint(95, 20) << 0 << 0xF000 << true;
        // (6, 6) is just inside the 5-pixel edge band, so it gives the interior value 0xF009 with
        // the size-all cursor.
        QTest::newRow("6,6 interior") << QPoint(6, 6) << 0 << 0xF009 << true;
        // With Shift or Ctrl held the interior value is still chosen, but send is false.
        QTest::newRow("shift held") << QPoint(20, 20) << int(Qt::ShiftModifier) << 0xF009 << false;
        QTest::newRow("ctrl held") << QPoint(20, 20) << int(Qt::ControlModifier) << 0xF009 << false;
    }
    void panelDragBoundary()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, modifiers);
        QFETCH(int, command);
        QFETCH(bool, send);
        const PanelMove move = ManipulatePanel(QSize(100, 50), Qt::LeftButton, Qt::KeyboardModifiers(modifiers), pos);
        QCOMPARE(move.command, command);
        QCOMPARE(move.send, send);
        QCOMPARE(move.cursor, command == 0xF009 ? Qt::SizeAllCursor : Qt::ArrowCursor);
        // Pressing two buttons at once is never sent, even in the interior.
        QVERIFY(!ManipulatePanel(QSize(100, 50), Qt::LeftButton | Qt::RightButton, {}, QPoint(20, 20)).send);

        QWidget window;
        window.resize(400, 300);
        EditorPanel panel(&window);
        panel.setGeometry(50, 50, 100, 50);
        panel.show();
        window.show();
        // Presses at the case's point, then sends a move 30 by 20 further with the left button
        // held; the panel moves only for an interior press sent without modifiers.
        QTest::mousePress(&panel, Qt::LeftButton, Qt::KeyboardModifiers(modifiers), pos);
        QMouseEvent moveEvent(QEvent::MouseMove, QPointF(pos + QPoint(30, 20)), panel.mapToGlobal(QPointF(pos + QPoint(30, 20))),
                              Qt::NoButton, Qt::LeftButton, Qt::KeyboardModifiers(modifiers));
        QApplication::sendEvent(&panel, &moveEvent);
        QCOMPARE(panel.pos() != QPoint(50, 50), command == 0xF009 && send);
    }

    void continuousEntryAndCancel()
    {
        // The ltcp table starts empty, so modify and remove first meet an empty list.
        Fixture f(QStringLiteral("ltcp"));
        f.ds.open();
        QWidget window;
        EditorPanel panel(&window);
        QWidget grid(&window);
        PanelEditor editor(&f.ds, &panel);
        editor.setDisabledWhileEditing({&grid});
        PromptLog log;
        // On an empty list modify shows no panel, and remove asks nothing.
        editor.modify(); // empty list: nothing
        QVERIFY(!panel.isVisibleTo(&window));
        editor.remove();
        QVERIFY(log.shown.isEmpty());

        editor.add();
        QVERIFY(panel.isVisibleTo(&window));
        // While editing, the widgets passed to setDisabledWhileEditing are disabled.
        QVERIFY(!grid.isEnabled());
        f.ds.fieldByName(QStringLiteral("轮胎厂牌")).setValue(QStringLiteral("朝阳"));
        // Confirming stores the record and starts the next one at once: the dataset is back in
        // Insert and the panel stays open.
        editor.confirm();
        QCOMPARE(f.ds.state(), Dataset::State::Insert);
        QVERIFY(panel.isVisibleTo(&window));
        // Cancelling drops only that new blank insert, hides the panel and enables the grid again;
        // the refresh then shows one stored record.
        editor.cancelEdit();
        QVERIFY(!panel.isVisibleTo(&window));
        QVERIFY(grid.isEnabled());
        f.ds.refresh();
        QCOMPARE(f.ds.recordCount(), 1);

        // The queued Cancel answers the delete question, so the record stays.
        log.answers << prompts::Answer::Cancel;
        editor.remove();
        QCOMPARE(log.lastText(), QStringLiteral("确定删除当前记录吗？"));
        QCOMPARE(log.shown.last().buttons, prompts::Buttons::OkCancel);
        QCOMPARE(f.ds.recordCount(), 1);
        // With no answer queued the second remove goes through and deletes the record.
        editor.remove();
        QCOMPARE(f.ds.recordCount(), 0);

        QWidget box;
        box.resize(401, 300);
        panel.resize(100, 61);
        // Centres the panel in the given size: (401 - 100) / 2 and (300 - 61) / 2.
        PanelEditor::recentre(&panel, box.size());
        QCOMPARE(panel.pos(), QPoint(150, 120)); // 150.5 and 119.5 round to even
    }

    void boundEditKeysAndConversion()
    {
        Fixture f(QStringLiteral("燃料费用"));
        f.ds.open();
        QWidget window;
        DbEdit amount(&window);
        // other is bound to nothing and only serves as a place to move focus to.
        DbEdit other(&window);
        DbNumberEdit inside(&window);
        amount.bind(&f.source, QStringLiteral("金额"));
        inside.bind(&f.source, QStringLiteral("厂内加油量"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // append puts the dataset in insert state, so the bound edits accept typing.
        f.ds.append();
        amount.setFocus();
        // The letter is dropped as it is typed, leaving 12.5.
        QTest::keyClicks(&amount, QStringLiteral("1a2.5"));
        QCOMPARE(amount.text(), QStringLiteral("12.5"));
        inside.setFocus();
        QTest::keyClicks(&inside, QStringLiteral("12.5"));
        other.setFocus();
        // The number edit shows two decimals once focus leaves it.
        QCOMPARE(inside.text(), QStringLiteral("12.50"));
        // Leaving amount wrote its text to the field as the number 12.5.
        QCOMPARE(f.ds.fieldByName(QStringLiteral("金额")).asFloat(), 12.5);

        PromptLog log;
        amount.setFocus();
        amount.selectAll();
        QTest::keyClicks(&amount, QStringLiteral("1.2.3"));
        other.setFocus();
        QCOMPARE(log.lastText(), QStringLiteral("'1.2.3' is not a valid floating point value"));
        // Focus returns to the edit later, through the event loop, so QTRY_VERIFY keeps polling;
        // the bad text comes back selected.
        QTRY_VERIFY(amount.hasFocus());
        QCOMPARE(amount.selectedText(), QStringLiteral("1.2.3"));
        // The same text stops the post too.
        QVERIFY_THROWS_EXCEPTION(DbError, f.ds.post());
        QCOMPARE(f.ds.state(), Dataset::State::Insert);
        // Esc puts the stored value back.
        QTest::keyClick(&amount, Qt::Key_Escape);
        QCOMPARE(amount.text(), QStringLiteral("12.5"));
        // After Esc the post succeeds and stores one record.
        f.ds.post();
        QCOMPARE(f.ds.recordCount(), 1);

        // Without edit state and without starting edits on typing the edit takes nothing.
        amount.setFocus();
        // Once posted the dataset is not in edit state, so the edit is read-only.
        QVERIFY(amount.isReadOnly());
    }

    void enterChain()
    {
        QWidget window;
        QLineEdit a(&window), b(&window), c(&window);
        QPushButton ok(&window);
        int clicks = 0;
        connect(&ok, &QPushButton::clicked, [&] { ++clicks; });
        EnterChain chain;
        // Return in a moves focus to b; nullptr is passed as the chain's second argument.
        chain.chain({&a, &b}, nullptr);
        // Return in b, the chain's end, clicks ok once.
        chain.clickAtEnd(&b, &ok);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        a.setFocus();
        QTest::keyClick(&a, Qt::Key_Return);
        QVERIFY(b.hasFocus());
        QTest::keyClick(&b, Qt::Key_Return);
        QCOMPARE(clicks, 1);
        c.setFocus();
        // c is not in any chain, so Return leaves focus where it is.
        QTest::keyClick(&c, Qt::Key_Return);
        QVERIFY(c.hasFocus());
    }

    // The leading columns stay put when the grid scrolls sideways, take clicks for their
    // own cells, and a cell reached with the keyboard is not left under them.
    // A grid for a tab not yet chosen makes its view when it first shows. Until then it asks
    // for the same room as one made at once, and once shown it is set up the same: columns,
    // frozen part, row colours, rows.
    void aGridMadeWhenShownEqualsOneMadeAtOnce()
    {
        Fixture f;
        f.openThree();
        QList<GridColumn> columns = warningColumns();
        columns << GridColumn(QStringLiteral("expiretime"), {}, 150) << GridColumn(QStringLiteral("warningItem"), {}, 150);
        const auto setUp = [&](DataGrid &grid) {
            grid.setColumns(columns);
            grid.setFrozenColumns(1);
            grid.setRowBackground([](int row) { return row == 1 ? QColor(Qt::red) : QColor(); }, true);
        };
        DataGrid now(&f.source);
        // Rows::OnceShown delays building the view until the grid is first shown.
        DataGrid later(&f.source, nullptr, DataGrid::Rows::OnceShown);
        setUp(now);
        setUp(later);
        // Before it is shown the late grid has no table view at all, yet it reports the same size
        // hints.
        QVERIFY(!later.findChild<QTableView *>());
        QCOMPARE(later.sizeHint(), now.sizeHint());
        QCOMPARE(later.minimumSizeHint(), now.minimumSizeHint());

        // Both grids get the same size and are shown, so the late one builds its view now.
        for (DataGrid *grid : {&now, &later}) {
            grid->resize(420, 200);
            grid->show();
            QVERIFY(QTest::qWaitForWindowExposed(grid));
        }
        QTableView *view = later.findChild<QTableView *>();
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->geometry(), now.view()->geometry());
        QCOMPARE(view->model()->rowCount(), 3);
        QCOMPARE(view->verticalHeader()->defaultSectionSize(), now.view()->verticalHeader()->defaultSectionSize());
        for (int c = 0; c < columns.size(); ++c)
            QCOMPARE(view->columnWidth(c), columns[c].width);
        QVERIFY(later.frozenView() && later.frozenView()->isVisible());
        QCOMPARE(later.frozenView()->geometry(), now.frozenView()->geometry());
        // Compares the delegates' dynamic types by name, so the late view must use the same
        // delegate class.
        QCOMPARE(typeid(*view->itemDelegate()).name(), typeid(*now.view()->itemDelegate()).name());
    }

    void frozenColumnsStayInPlace()
    {
        Fixture f;
        f.openThree();
        DataGrid grid(&f.source);
        QList<GridColumn> columns = warningColumns();
        columns << GridColumn(QStringLiteral("expiretime"), {}, 150) << GridColumn(QStringLiteral("warningItem"), {}, 150)
                << GridColumn(QStringLiteral("orderID"), {}, 150);
        grid.setColumns(columns);
        // The first two columns, orderID and warningdays at 60 pixels each, are frozen, so they
        // cover 120 pixels.
        grid.setFrozenColumns(2);
        // Row 1 is painted red; passing true asks for the row colour to stay on selected cells,
        // which the pixel check at the end tests.
        grid.setRowBackground([](int row) { return row == 1 ? QColor(Qt::red) : QColor(); }, true);
        grid.resize(420, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTableView *frozen = grid.frozenView();
        QTableView *view = grid.view();
        QVERIFY(frozen && frozen->isVisible());
        const int covered = view->columnWidth(0) + view->columnWidth(1);
        QCOMPARE(frozen->viewport()->width(), covered);

        // Scrolls the main view fully right; the frozen columns must still start at 0 and 60.
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
        QVERIFY(view->horizontalScrollBar()->value() > 0);
        QCOMPARE(frozen->columnViewportPosition(0), 0);
        QCOMPARE(frozen->columnViewportPosition(1), view->columnWidth(0));

        // A click on the frozen first column of the third row.
        const QRect cell = frozen->visualRect(frozen->model()->index(2, 0));
        // A click on the third row of the frozen part moves the dataset to recNo 3, counted from
        // 1, without scrolling the main view back.
        QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(f.ds.recNo(), 3);
        QCOMPARE(view->currentIndex().column(), 0);
        QCOMPARE(view->horizontalScrollBar()->value(), view->horizontalScrollBar()->maximum()); // no jump back
        QCOMPARE(grid.cellText(2, 0), f.ds.fieldByName(QStringLiteral("orderID")).asString());

        // Right arrow from the frozen part: the next column shows beside the frozen ones.
        view->setFocus();
        // Two right arrows go from column 0 to column 2, which must be scrolled into view at or
        // beyond the frozen width.
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(view->currentIndex().column(), 2);
        QVERIFY(view->columnViewportPosition(2) >= covered);

        // Reopening the rows keeps the frozen part to its two columns.
        f.ds.refresh();
        QVERIFY(!frozen->isColumnHidden(1));
        QVERIFY(frozen->isColumnHidden(2));

        // The row colour stays on the selected cell when the grid asks for it: no pixel of
        // the selection highlight behind the text.
        const QModelIndex target = view->model()->index(1, 5);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(target).center());
        QCOMPARE(f.ds.recNo(), 2);
        QCOMPARE(view->currentIndex(), target);
        const QImage image = view->viewport()->grab().toImage();
        // Shrunk by 3 pixels on each side so grid lines and the focus frame are not counted.
        const QRect selected = view->visualRect(target).adjusted(3, 3, -3, -3);
        int highlighted = 0, red = 0;
        for (int y = selected.top(); y <= selected.bottom(); ++y)
            for (int x = selected.left(); x <= selected.right(); ++x) {
                const QColor c(image.pixel(x, y));
                // A pixel whose blue exceeds its red by more than 50 is counted as selection
                // highlight; a strong red with little green is counted as the row colour.
                highlighted += c.blue() > c.red() + 50;
                red += c.red() > 200 && c.green() < 60;
            }
        QCOMPARE(highlighted, 0);
        // Over half of the cell's inner pixels must be the red row colour.
        QVERIFY(red > selected.width() * selected.height() / 2);
    }
};

// The Q_OBJECT class is declared in this .cpp, so its moc output is included below.
QTEST_MAIN(ListsTest)
#include "tst_lists.moc"
