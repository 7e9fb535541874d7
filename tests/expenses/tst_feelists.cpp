/*
 * Tests that drive the fee register and fee query windows through simulated mouse clicks against a
 * seeded test database. They check which rows each tab shows, in what order, which prompts appear
 * and what names exports get. The Fixture fills every fee kind's table and the vehicle table
 * through the shared frmdata, whose datasets both windows display, so one window's reload or query
 * shows up in the other. A hook passed to frmdata::setLoadGate is called with each dataset's name
 * as the lists are read behind the window; tests use it to count, order, slow down or hold those
 * readings, and ensureAllLoaded waits for them to finish. PromptLog records every message shown
 * and supplies scripted answers and file names, and modal editors are handled by steps queued on a
 * zero-delay timer before the click that opens them.
 */
#include "datagrid.h"
#include "datamodule.h"
#include "feeeditor.h"
#include "feekinds.h"
#include "frmfeequery.h"
#include "frmfeeregister.h"
#include "frmmain.h"
#include "gridexport.h"
#include "testsupport.h"
#include "windows.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// The period the tests query: rows on both end days count, the day before does not.
const QDate Start(2024, 4, 1);
const QDate End(2024, 5, 1);

// Midnight on the given day, so the stored value equals the bare date and dates() can turn it back
// into the same QDate.
QDateTime at(const QDate &d)
{
    return QDateTime(d, QTime(0, 0));
}

// Clicks the centre of the tab's rectangle so the change reaches the window through the mouse the
// way a user's would, rather than through setCurrentIndex.
void clickTab(QTabWidget *tabs, int index)
{
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

void doubleClickRow(DataGrid *grid, int row)
{
    // The cell rectangle comes from column 0 of the given row; the row has to be laid out in the
    // viewport for the click to land on it.
    QTableView *view = grid->view();
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    // The first click of the pair presses the row; the second arrives as the double click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

// A single click makes the row current; tests then check recNo, which counts from 1, so
// clickRow(grid, 2) is expected to give recNo 3.
void clickRow(DataGrid *grid, int row)
{
    QTableView *view = grid->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
}

// Runs steps on the modal editor once it shows, and closes it if the steps did not.
void whenEditorShown(std::function<void(FeeEditor &)> steps)
{
    // The timer is queued before the click that opens the editor; the editor's modal loop then
    // runs it, so the steps see the editor while it is shown. A failing QVERIFY inside the lambda
    // only leaves the lambda, but it still marks the test failed.
    QTimer::singleShot(0, [steps] {
        auto *editor = qobject_cast<FeeEditor *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        steps(*editor);
        // Rejecting an editor the steps left open ends its modal loop, so the click that opened it
        // returns instead of hanging the test.
        if (editor->isVisible())
            editor->reject();
    });
}

// Joins the plate texts of the first `rows` rows in dataset order. The limit is capped at
// recordCount, so asking for 9 from a five-row list yields five plates.
QString plates(const Dataset &ds, int rows)
{
    QStringList out;
    const int plate = ds.fieldByName(u"车牌号码"_s).index();
    for (int i = 0; i < rows && i < ds.recordCount(); ++i)
        out << ds.displayAt(i, plate);
    return out.join(u',');
}

// Reads the date of every row in dataset order; a row with a null date yields an invalid QDate.
QList<QDate> dates(const Dataset &ds)
{
    QList<QDate> out;
    const int date = ds.fieldByName(u"日期"_s).index();
    for (int i = 0; i < ds.recordCount(); ++i)
        out << ds.valueAt(i, date).toDateTime().date();
    return out;
}

// Every kind holds three rows of 京A1 written out of date order, one of 京B2 and one
// of 京A1 the day before the period; the vehicle register lists 京A1 twice and 京B2.
struct Fixture {
    // Members are built in declaration order (db, then log, then data) and destroyed in reverse.
    TestDatabase db;
    PromptLog log;
    frmdata data;

    // With seeded false every table stays empty, for tests that insert their own rows or need an
    // empty tab.
    explicit Fixture(bool seeded = true)
    {
        if (!seeded)
            return;
        // The vehicle table gets three rows, 京A1 twice; queryOpensWithEveryTabEmpty expects the
        // query's plate box to list two entries from them.
        for (const char *plate : {"京A1", "京B2", "京A1"})
            insert(u"车辆登记"_s, {{u"车牌号码"_s, QString::fromUtf8(plate)}});
        for (const FeeKindInfo &kind : feeKinds()) {
            // Sorted by date these give Start-1 京A1, Start 京A1, Start+3 京B2, Start+10 京A1, End
            // 京A1, so the register's plate order is 京A1,京A1,京B2,京A1,京A1. A 京A1 query over the
            // period finds three rows, because the day before is excluded.
            const struct { QDate day; const char *plate; double amount; } rows[] = {
                {End, "京A1", 30.5}, {Start, "京A1", 12.5}, {Start.addDays(10), "京A1", 20},
                {Start.addDays(3), "京B2", 40}, {Start.addDays(-1), "京A1", 50},
            };
            for (const auto &r : rows) {
                QVariantMap values{{u"日期"_s, at(r.day)}, {u"车牌号码"_s, QString::fromUtf8(r.plate)},
                                   {kind.summedColumn, r.amount}};
                // Fuel rows also get a bought quantity of 3, which the register shows as "3.00"
                // and the query as "3".
                if (kind.kind == FeeKind::Fuel)
                    values.insert(u"外购油量"_s, 3);
                // Insurance rows get a cover end one year after the row's day.
                if (kind.kind == FeeKind::Insurance)
                    values.insert(u"出保时间"_s, at(r.day.addYears(1)));
                insert(kind.table, values);
            }
        }
    }

    // Builds a parameterised insert with one placeholder per value, named :p0, :p1, … in the map's
    // key order. For example {日期, 车牌号码} becomes "insert into T (日期,车牌号码) values (:p0,:p1)" with p0
    // and p1 bound. Columns and placeholders stay paired because both are appended in the same
    // loop.
    void insert(const QString &table, const QVariantMap &values)
    {
        QStringList names, params;
        QVariantMap bound;
        for (auto it = values.begin(); it != values.end(); ++it) {
            names << it.key();
            // params.size() is read before the append, so the first placeholder is :p0.
            params << u":p"_s + QString::number(params.size());
            // The bound map is keyed without the leading colon.
            bound.insert(params.last().mid(1), it.value());
        }
        data.adoConn.execute(u"insert into "_s + table + u" ("_s + names.join(u',') + u") values ("_s
                                 + params.join(u',') + u")"_s,
                             bound);
    }

    // Counts rows with a separate dataset on the same connection, so the result reflects the table
    // itself and not the window's datasets.
    int rowsIn(const QString &table)
    {
        Dataset ds(&data.adoConn, u"count"_s);
        ds.setSql(u"select * from "_s + table);
        ds.open();
        return ds.recordCount();
    }

    // The query window with the test's period and a plate typed into the box.
    void setConditions(frmfeeQuery &q, const QString &plate)
    {
        q.startDate()->setDate(Start);
        q.endDate()->setDate(End);
        q.plateBox()->setEditText(plate);
    }
};

// One data row per fee kind, tagged with the kind's key; the kind's enum value is used as the tab
// index throughout the tests.
void addTabRows()
{
    QTest::addColumn<int>("tab");
    for (const FeeKindInfo &kind : feeKinds())
        QTest::newRow(qPrintable(kind.key)) << int(kind.kind);
}

} // namespace

class FeeListsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function. The C locale keeps number and date texts the same on any
    // machine; the export-name tests set their own locale after this.
    void init()
    {
        QLocale::setDefault(QLocale::c());
    }

    // ---------------------------------------------------------------- register

    void registerReloadUndoesTheQuery_data() { addTabRows(); }
    // The query narrows a tab to the one 京B2 row. Opening the register reloads the same shared
    // datasets, so the query's grid goes back to every row, including the day before the period.
    // Tab 0 is run with the 查询 button and every other tab by clicking it, which also runs the
    // query.
    void registerReloadUndoesTheQuery()
    {
        QFETCH(int, tab);
        Fixture f;
        frmfeeQuery query(f.data);
        query.show();
        f.setConditions(query, u"京B2"_s);
        if (tab == 0)
            click(&query, u"查询"_s);
        else
            clickTab(query.tabs(), tab);
        QCOMPARE(query.grid(tab)->view()->model()->rowCount(), 1);

        frmfeeregister reg(f.data);
        reg.show();
        f.data.ensureAllLoaded(); // the lists are read behind the window
        Dataset &ds = *query.grid(tab)->dataset();
        // The full table in date order, the row before the period first.
        const QList<QDate> expected{Start.addDays(-1), Start, Start.addDays(3), Start.addDays(10), End};
        QCOMPARE(dates(ds), expected);
        reg.tabs()->setCurrentIndex(tab);
        QCOMPARE(reg.grid()->view()->model()->rowCount(), 5);
        QCOMPARE(query.grid(tab)->view()->model()->rowCount(), 5);
    }

    // Opened from the main window's actions, the register reloads the lists when it is shown for
    // the first time and when it is shown again after being hidden, but not when its frame is only
    // restored from minimised.
    void registerReloadsWhenShownByTheProgramOnly()
    {
        Fixture f;
        provideWindows(f.data);
        MainWindowOptions options;
        options.startDialogs = false;
        frmmain main(options);
        main.show();
        main.action(u"费用查询"_s)->trigger();
        auto *query = qobject_cast<frmfeeQuery *>(childReference(u"frmfeeQuery"_s).data());
        QVERIFY(query);
        // The spy is attached after the query window opens, which opens no dataset, so the single
        // load it counts belongs to the register.
        QSignalSpy loads(&f.data.qryfeefix, &Dataset::opened);
        main.action(u"费用登记"_s)->trigger();
        f.data.ensureAllLoaded();
        auto *reg = qobject_cast<frmfeeregister *>(childReference(u"frmfeeregister"_s).data());
        QVERIFY(reg);
        QApplication::processEvents();
        QCOMPARE(loads.size(), 1);
        QCOMPARE(f.data.qryfeefix.recordCount(), 5);

        // A query, then the register un-minimised: no reload.
        f.setConditions(*query, u"京B2"_s);
        click(query, u"查询"_s);
        QCOMPARE(f.data.qryfeefix.recordCount(), 1);
        auto *frame = qobject_cast<QMdiSubWindow *>(reg->parentWidget());
        QVERIFY(frame);
        // Each pass minimises the frame and restores it through a different QWidget member,
        // maximised and then normal, and the query's single row must survive both.
        for (auto restore : {&QWidget::showMaximized, &QWidget::showNormal}) {
            frame->showMinimized();
            QApplication::processEvents();
            (frame->*restore)();
            QApplication::processEvents();
            QCOMPARE(f.data.qryfeefix.recordCount(), 1);
        }
        frame->showMaximized();
        QApplication::processEvents();

        // Hidden, then chosen again: the lists are reloaded.
        frame->hide();
        main.action(u"费用登记"_s)->trigger();
        f.data.ensureAllLoaded();
        QVERIFY(frame->isVisible());
        QCOMPARE(f.data.qryfeefix.recordCount(), 5);
        // After the reload the dataset's statement is the register's unfiltered one, ordered by
        // date.
        QCOMPARE(f.data.qryfeefix.sql(), u"select * from 维修费用 order by 日期"_s);
    }

    // The first tab is read from the opening on; a tab the user chooses meanwhile is read
    // next, and shows its rows while the others are still read. Every tab ends with the
    // rows and order of its statement.
    // Opened again while the first opening's lists are still read behind: the new opening
    // stops that reading rather than waiting for lists it reads again, and shows every row.
    void reopeningStopsTheEarlierReading()
    {
        Fixture f;
        std::atomic<int> reads{0};
        // Each reading counts itself and sleeps 60 ms, so the first register's reading is still
        // running when that window is destroyed at the end of the block and the second opens.
        frmdata::setLoadGate([&](const QString &) {
            ++reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        });
        // Clears the gate even when a check fails, so later tests do not read through it.
        const auto ungate = qScopeGuard([] { frmdata::setLoadGate({}); });
        {
            frmfeeregister first(f.data);
            first.show();
        }
        frmfeeregister again(f.data);
        again.show();
        f.data.ensureAllLoaded();
        const int kinds = int(feeKinds().size());
        // Both readings whole would have read every list twice.
        QVERIFY2(reads < 2 * kinds, qPrintable(QString::number(reads)));
        for (const FeeKindInfo &kind : feeKinds())
            QCOMPARE(kind.datasetOf(f.data).recordCount(), 5);
        QCOMPARE(again.grid()->view()->model()->rowCount(), 5);
        // No prompt at all, so stopping the earlier reading is silent.
        QVERIFY(f.log.shown.isEmpty());
    }

    // Opened again with nothing written anywhere, the window shows the rows it holds; any
    // write since, by this desk or another, has every list read again; a list the user ordered is
    // read again in its own order.
    void reopeningReadsAgainOnlyAfterAWrite_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("plates"); // the repairs tab at the second opening
        // An empty change writes nothing, and the second opening is expected to read no list.
        QTest::newRow("nothing written") << u""_s << 0 << u"京A1,京A1,京B2,京A1,京A1"_s;
        QTest::newRow("another desk deletes a repair") << u"other: delete from 维修费用 where 车牌号码 = '京B2'"_s
                                                        << int(feeKinds().size()) << u"京A1,京A1,京A1,京A1"_s;
        QTest::newRow("another desk writes another table")
            << u"other: update 车辆登记 set 车牌号码 = '京C3' where 车牌号码 = '京B2'"_s << int(feeKinds().size())
            << u"京A1,京A1,京B2,京A1,京A1"_s;
        QTest::newRow("this desk renames a plate") << u"this: update 维修费用 set 车牌号码 = '京C3' where 车牌号码 = '京B2'"_s
                                                   << int(feeKinds().size()) << u"京A1,京A1,京C3,京A1,京A1"_s;
        // "order" clicks a column title in the first window, and only that one list is expected to
        // be read again.
        QTest::newRow("the grid ordered by a title, that list alone") << u"order"_s << 1
                                                     << u"京A1,京A1,京B2,京A1,京A1"_s;
    }
    void reopeningReadsAgainOnlyAfterAWrite()
    {
        QFETCH(QString, change);
        QFETCH(int, reads);
        QFETCH(QString, plates);
        Fixture f;
        {
            // The first register loads fully and is destroyed at the end of the block before the
            // change is compared.
            frmfeeregister first(f.data);
            first.show();
            f.data.ensureAllLoaded();
            QCOMPARE(::plates(feeKinds()[0].datasetOf(f.data), 9), u"京A1,京A1,京B2,京A1,京A1"_s);
            if (change == u"order"_s) {
                QHeaderView *header = first.grid()->view()->horizontalHeader();
                // The click lands 5 pixels inside section 1's left edge, half-way down the header,
                // so it hits that title and not a section border.
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                  QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
                QVERIFY(!feeKinds()[0].datasetOf(f.data).sortOrder().isEmpty());
            } else if (change.startsWith(u"other: "_s)) {
                // "other: " is 7 characters and goes through the test database's own connection,
                // standing for another desk; "this: " is 6 characters and goes through the
                // program's connection.
                f.db.exec(change.mid(7));
            } else if (change.startsWith(u"this: "_s)) {
                f.data.adoConn.execute(change.mid(6));
            }
        }
        std::atomic<int> read{0};
        // The gate is set only now, so it counts the second opening's reads alone.
        frmdata::setLoadGate([&](const QString &) { ++read; });
        const auto ungate = qScopeGuard([] { frmdata::setLoadGate({}); });
        frmfeeregister again(f.data);
        again.show();
        f.data.ensureAllLoaded();
        // The server's mark moves with a commit to any database it serves (another test's, run
        // beside this one): nothing written here may then read every list again, never others.
        if (TestDatabase::onServer() && reads < int(feeKinds().size()))
            QVERIFY2(read == reads || read == int(feeKinds().size()), qPrintable(QString::number(read)));
        else
            QCOMPARE(int(read), reads);
        QCOMPARE(::plates(feeKinds()[0].datasetOf(f.data), 9), plates);
        // Row count from the expected text: for example "京A1,京A1,京A1,京A1" has three commas, so
        // four rows.
        QCOMPARE(again.grid()->view()->model()->rowCount(), int(plates.count(u',') + 1));
        // After reopening, the current row is the first.
        QCOMPARE(feeKinds()[0].datasetOf(f.data).recNo(), 1);
        QVERIFY(f.log.shown.isEmpty());
    }

    void registerRowsEqualTheStatementWhicheverTabIsChosen_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::newRow("first tab") << 0;
        // Tabs 0, 4 and 8 cover the first, a middle and the last position.
        QTest::newRow("a middle tab") << 4;
        QTest::newRow("last tab") << 8;
    }
    void registerRowsEqualTheStatementWhicheverTabIsChosen()
    {
        QFETCH(int, chosen);
        Fixture f(false);
        // Equal dates, a missing one, written out of order.
        for (const FeeKindInfo &kind : feeKinds())
            for (int i = 0; i < 40; ++i) {
                // Every 13th row (i = 0, 13, 26, 39) has no date; the others fall on Start plus
                // (i*7)%5 days, so many rows share a day. For example i=1 gives Start+2 and i=2
                // gives Start+4.
                const QVariant day = i % 13 == 0 ? QVariant() : QVariant(at(Start.addDays((i * 7) % 5)));
                QVariantMap values{{u"日期"_s, day}, {u"车牌号码"_s, u"京A%1"_s.arg(i)}, {kind.summedColumn, i}};
                if (kind.kind == FeeKind::Insurance)
                    values.insert(u"出保时间"_s, at(End));
                f.insert(kind.table, values);
            }
        // The first tab's reading waits until the tab is chosen; the second tab's is held.
        const QString first = feeKinds()[0].datasetOf(f.data).name();
        // The held list is tab 1's, or tab 2's when tab 1 is the one chosen, so the held list is
        // never the chosen one.
        const QString held = feeKinds()[chosen == 1 ? 2 : 1].datasetOf(f.data).name();
        QStringList order;
        std::atomic<bool> hold{true}, choosing{true};
        std::mutex mutex;
        // The gate runs on the reading side, so the order list is guarded by the mutex. It holds
        // the first tab's reading until the choice is made and the held list until `hold` drops.
        frmdata::setLoadGate([&](const QString &dataset) {
            {
                std::lock_guard lock(mutex);
                order << dataset;
            }
            while ((choosing && dataset == first) || (hold && dataset == held))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        // Lets every held reading go on any exit, so a failed check cannot leave a reading
        // spinning.
        const auto release = qScopeGuard([&] { choosing = hold = false; });
        frmfeeregister reg(f.data);
        reg.show();
        // Clearing the gate here stops later readings from using it; the holds below rely on the
        // readings started by show() still passing through it.
        frmdata::setLoadGate({});
        if (chosen)
            clickTab(reg.tabs(), chosen);
        QCOMPARE(reg.tabs()->currentIndex(), chosen);
        choosing = false;
        // The chosen tab shows while another is still held.
        QTRY_COMPARE(reg.grid()->view()->model()->rowCount(), 40);
        QVERIFY(f.data.loading());
        hold = false;
        f.data.ensureAllLoaded();
        {
            std::lock_guard lock(mutex);
            // Read first, or right after the first tab when its reading had begun.
            const QString tab = feeKinds()[chosen].datasetOf(f.data).name();
            // The chosen tab's list is read first, or second when the first tab's reading had
            // already begun before the click.
            QVERIFY2(order.first() == tab || (order.first() == first && order.at(1) == tab), qPrintable(order.join(u' ')));
        }
        for (const FeeKindInfo &kind : feeKinds()) {
            Dataset &ds = kind.datasetOf(f.data);
            // A fresh dataset on the kind's register statement gives the expected plate order,
            // ties and null dates included.
            Dataset bySql(&f.data.adoConn, u"bySql"_s);
            bySql.setSql(kind.registerSql);
            bySql.open();
            QStringList shown, expected;
            const int plate = ds.fieldByName(u"车牌号码"_s).index();
            for (int r = 0; r < ds.recordCount(); ++r)
                shown << ds.displayAt(r, plate);
            for (bySql.first(); !bySql.eof(); bySql.next())
                expected << bySql.fieldByName(u"车牌号码"_s).asString();
            QCOMPARE(shown, expected);
        }
        QVERIFY(f.log.shown.isEmpty());
    }

    // A button pressed on a tab whose rows are still read waits for them, then acts on all.
    void actionOnATabStillLoadingWaits_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("删除") << u"删除"_s;
        QTest::newRow("添加") << u"添加"_s;
        QTest::newRow("导入Excel") << u"导入Excel"_s;
    }
    void actionOnATabStillLoadingWaits()
    {
        QFETCH(QString, action);
        Fixture f;
        std::atomic<bool> hold{true};
        // Holds only qryfeeroading, the list behind tab 7, until the release thread clears `hold`
        // after 200 ms.
        frmdata::setLoadGate([&](const QString &dataset) {
            while (hold && dataset == u"qryfeeroading"_s)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        frmfeeregister reg(f.data);
        reg.show();
        frmdata::setLoadGate({});
        clickTab(reg.tabs(), 7);
        // The list is still unread when the button is pressed, so the action has to wait for it.
        QVERIFY(!f.data.qryfeeroading.isOpen());
        std::thread release([&hold] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            hold = false;
        });
        int rowsWhenShown = -1;
        const QDir folder(f.db.folder());
        if (action == u"添加"_s)
            whenEditorShown([&](FeeEditor &) { rowsWhenShown = f.data.qryfeeroading.recordCount(); });
        else if (action == u"删除"_s)
            f.log.answers << prompts::Answer::Yes;
        else
            f.log.files << folder.filePath(u"early"_s) << folder.filePath(u"later"_s);
        click(&reg, action);
        release.join();
        if (action == u"导入Excel"_s) {
            // The same file as an export once everything is there.
            click(&reg, action);
            QFile early(folder.filePath(u"early.xls"_s)), later(folder.filePath(u"later.xls"_s));
            QVERIFY(early.open(QIODevice::ReadOnly) && later.open(QIODevice::ReadOnly));
            // Both files must be byte for byte the same, so the first export waited for every row.
            QCOMPARE(early.readAll(), later.readAll());
        } else if (action == u"添加"_s) {
            QCOMPARE(rowsWhenShown, 6);
            // The editor was rejected by whenEditorShown, so the inserted row is gone again.
            QCOMPARE(f.data.qryfeeroading.recordCount(), 5);
        } else {
            // The first row by date went: the one of the day before the period.
            QCOMPARE(f.rowsIn(u"路桥费用"_s), 4);
            // After loading, the current row is the first by date, Start-1, so that row is the one
            // deleted.
            QCOMPARE(dates(f.data.qryfeeroading), (QList<QDate>{Start, Start.addDays(3), Start.addDays(10), End}));
        }
        // 删除 shows exactly its confirmation; the other two actions show nothing.
        QCOMPARE(f.log.shown.size(), action == u"删除"_s ? 1 : 0);
    }

    // Closing the register, or ending the program, while the lists are read: no hang, nothing
    // shown; after the register alone the lists end up whole. A register opened again at once
    // takes over the lists still being read (the closed one's reading is let go meanwhile).
    void closingWhileTheListsLoadEndsCleanly_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("the register") << u"nothing"_s;
        QTest::newRow("the program") << u"program"_s;
        QTest::newRow("the register opened again at once") << u"reopen"_s;
    }
    void closingWhileTheListsLoadEndsCleanly()
    {
        QFETCH(QString, then);
        const bool program = then == u"program"_s;
        TestDatabase db;
        PromptLog log;
        // Built on the heap so the "program" case can destroy frmdata while a reading is held.
        auto data = std::make_unique<frmdata>();
        // Inserts 3000 repair rows with dates cycling through 50 values; after the replace, the
        // SQL gets a single modulo sign.
        db.exec(u"with recursive s(n) as (select 1 union all select n + 1 from s where n < 3000) "
                "insert into 维修费用 (日期, 车牌号码, 合计) select 45000 + n %% 50, '京A1', n from s"_s.replace(u"%%"_s, u"%"_s));
        std::atomic<bool> reached{false}, hold{true};
        // Holds the qryfeefuel reading and reports that it reached the gate, so the window is
        // closed mid-load.
        frmdata::setLoadGate([&](const QString &dataset) {
            if (dataset == u"qryfeefuel"_s) {
                reached = true;
                while (hold)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        // The register is expected to delete itself when closed, and the QPointer turns null when
        // it does.
        QPointer<frmfeeregister> reg = new frmfeeregister(*data);
        reg->show();
        frmdata::setLoadGate({});
        QTRY_VERIFY(reached);
        reg->close();
        QTRY_VERIFY(reg.isNull());
        // The hold is dropped only after the window is gone, so the held reading resumes with no
        // register left.
        hold = false;
        if (program) {
            data.reset();
            QVERIFY(log.shown.isEmpty());
            // A fresh frmdata replaces the destroyed one, and the checks after the branches run
            // against it.
            data = std::make_unique<frmdata>();
        } else if (then == u"reopen"_s) {
            auto *again = new frmfeeregister(*data);
            again->show();
            QTRY_VERIFY(!data->loading());
            // What the first reading still had on its way arrives now, or never.
            QTest::qWait(50);
            QCOMPARE(again->grid()->view()->model()->rowCount(), 3000);
            delete again;
        } else {
            data->ensureAllLoaded();
        }
        QVERIFY(log.shown.isEmpty());
        QCOMPARE(data->qryfeefix.recordCount(), 3000);
        QVERIFY(data->qryfeefuel.isOpen());
        QVERIFY(!data->loading());
    }

    void addInsertsAtTheCurrentRowWithTodaysDates_data() { addTabRows(); }
    void addInsertsAtTheCurrentRowWithTodaysDates()
    {
        QFETCH(int, tab);
        Fixture f;
        frmfeeregister reg(f.data);
        reg.show();
        f.data.ensureAllLoaded();
        clickTab(reg.tabs(), tab);
        const FeeKindInfo &kind = feeKinds()[tab];
        Dataset &ds = kind.datasetOf(f.data);
        // Row 2 by date is the start day; it becomes current as recNo 3.
        clickRow(reg.grid(), 2);
        QCOMPARE(ds.recNo(), 3);
        bool shown = false;
        whenEditorShown([&](FeeEditor &e) {
            shown = true;
            QCOMPARE(e.objectName(), kind.form);
            QVERIFY(e.confirmButton()->isVisible());
            // The new row is in Insert state at the current row, not at the end.
            QCOMPARE(ds.state(), Dataset::State::Insert);
            QCOMPARE(ds.recNo(), 3);
            QCOMPARE(ds.fieldByName(u"日期"_s).value().toDateTime(), at(QDate::currentDate()));
            // findField returns null for kinds without the cover column, so only insurance rows
            // check it.
            if (Field *cover = ds.findField(u"出保时间"_s))
                QCOMPARE(cover->value().toDateTime(), at(QDate::currentDate()));
            QCOMPARE(ds.fieldByName(u"车牌号码"_s).value(), QVariant());
        });
        click(&reg, u"添加"_s);
        QVERIFY(shown);
        // The editor was rejected, so the insert was cancelled and the five rows remain.
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(ds.recordCount(), 5);
    }

    void confirmedRowsShowWithoutAReload()
    {
        Fixture f;
        frmfeeregister reg(f.data);
        reg.show();
        f.data.ensureAllLoaded();
        clickTab(reg.tabs(), 1);
        whenEditorShown([](FeeEditor &e) {
            // Three rows are confirmed in one editor session before it is cancelled.
            for (const char *plate : {"京C1", "京C2", "京C3"}) {
                typeKeys(e.control(u"车牌号码"_s), QString::fromUtf8(plate));
                typeKeys(e.control(u"金额"_s), u"8"_s);
                e.confirmButton()->click();
            }
            e.cancelButton()->click();
        });
        click(&reg, u"添加"_s);
        QCOMPARE(f.rowsIn(u"燃料费用"_s), 8);
        QCOMPARE(reg.grid()->view()->model()->rowCount(), 8);
        // Where they were entered: the first at the current row, the next ones after the last.
        QCOMPARE(plates(f.data.qryfeefuel, 8), u"京C1,京A1,京A1,京B2,京A1,京A1,京C2,京C3"_s);
    }

    void doubleClickOpensTheTabsEditorOnThatRow_data()
    {
        QTest::addColumn<bool>("inQuery");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("form");
        // 18 rows: each of the nine editor forms, in the register and in the query. The tab is
        // derived from the form's kind.
        for (bool inQuery : {false, true})
            for (const char *form : {"frmfeefixadd", "frmfeefueladd", "frmfeewashadd", "frmfeeroadadd",
                                     "frmfeeparkingadd", "frmfeeinsuranceadd", "frmfeecheckadd",
                                     "frmfeeroadingadd", "frmfeeotheradd"}) {
                const int tab = int(findFeeKind(QString::fromUtf8(form))->kind);
                QTest::addRow("%s %s", inQuery ? "query" : "register", form)
                    << inQuery << tab << QString::fromUtf8(form);
            }
    }
    void doubleClickOpensTheTabsEditorOnThatRow()
    {
        QFETCH(bool, inQuery);
        QFETCH(int, tab);
        QFETCH(QString, form);
        Fixture f;
        std::unique_ptr<QWidget> window;
        DataGrid *grid = nullptr;
        if (inQuery) {
            auto *q = new frmfeeQuery(f.data);
            window.reset(q);
            q->show();
            f.setConditions(*q, u"京A1"_s);
            click(q, u"查询"_s);
            clickTab(q->tabs(), tab);
            grid = q->grid(tab);
            // The 京A1 query finds the three in-period rows.
            QCOMPARE(grid->view()->model()->rowCount(), 3);
        } else {
            auto *reg = new frmfeeregister(f.data);
            window.reset(reg);
            reg->show();
            f.data.ensureAllLoaded();
            clickTab(reg->tabs(), tab);
            grid = reg->grid();
        }
        Dataset &ds = *grid->dataset();
        const QString plate = ds.displayAt(1, ds.fieldByName(u"车牌号码"_s).index());
        bool shown = false;
        whenEditorShown([&](FeeEditor &e) {
            shown = true;
            QCOMPARE(e.objectName(), form);
            QVERIFY(e.saveButton()->isVisible());
            QCOMPARE(ds.state(), Dataset::State::Edit);
            // Double-clicking row 1 edits recNo 2, and the editor's plate box shows that row's
            // plate.
            QCOMPARE(ds.recNo(), 2);
            QCOMPARE(qobject_cast<QComboBox *>(e.control(u"车牌号码"_s))->currentText(), plate);
        });
        doubleClickRow(grid, 1);
        QVERIFY(shown);
        // After the editor closes, the dataset is back in Browse state.
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QVERIFY(f.log.shown.isEmpty());
    }

    void modifyOnAnEmptyTabAddsTheRowSaved_data()
    {
        QTest::addColumn<bool>("byDoubleClick");
        QTest::newRow("修改") << false;
        QTest::newRow("double click") << true;
    }
    void modifyOnAnEmptyTabAddsTheRowSaved()
    {
        QFETCH(bool, byDoubleClick);
        // No rows at all, so 修改 or a double click on the empty viewport has no row to edit.
        Fixture f(false);
        frmfeeregister reg(f.data);
        reg.show();
        f.data.ensureAllLoaded();
        clickTab(reg.tabs(), 8);
        bool shown = false;
        whenEditorShown([&](FeeEditor &e) {
            shown = true;
            QCOMPARE(e.objectName(), u"frmfeeotheradd"_s);
            QVERIFY(e.saveButton()->isVisible());
            typeKeys(e.control(u"车牌号码"_s), u"京D4"_s);
            e.saveButton()->click();
        });
        if (byDoubleClick) {
            QTableView *view = reg.grid()->view();
            // The viewport centre hits no row, since the tab is empty.
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->rect().center());
        } else {
            click(&reg, u"修改"_s);
        }
        QVERIFY(shown);
        // Saving from that editor adds the row to the table.
        QCOMPARE(f.rowsIn(u"其它费用"_s), 1);
        QCOMPARE(plates(f.data.qryfeeother, 1), u"京D4"_s);
        QVERIFY(f.log.shown.isEmpty());
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("emptyTab");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<bool>("errorShown");
        QTest::newRow("no") << false << false << 5 << false;
        QTest::newRow("yes") << false << true << 4 << false;
        // On an empty tab a "yes" is followed by a second prompt with the error icon, and nothing
        // is deleted.
        QTest::newRow("yes on an empty tab") << true << true << 0 << true;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, emptyTab);
        QFETCH(bool, yes);
        QFETCH(int, rowsAfter);
        QFETCH(bool, errorShown);
        Fixture f(!emptyTab);
        frmfeeregister reg(f.data);
        reg.show();
        f.data.ensureAllLoaded();
        clickTab(reg.tabs(), 7);
        // The answer is queued before the click that asks for it.
        f.log.answers << (yes ? prompts::Answer::Yes : prompts::Answer::No);
        click(&reg, u"删除"_s);
        QCOMPARE(f.log.shown.first().text, u"确定删除当前记录吗?"_s);
        QCOMPARE(f.log.shown.first().buttons, prompts::Buttons::YesNo);
        QCOMPARE(f.log.shown.size(), errorShown ? 2 : 1);
        if (errorShown)
            QCOMPARE(f.log.shown.last().icon, prompts::Icon::Error);
        QCOMPARE(f.rowsIn(u"路桥费用"_s), rowsAfter);
        QCOMPARE(f.data.qryfeeroading.recordCount(), rowsAfter);
        // The other tabs are untouched.
        QCOMPARE(f.rowsIn(u"其它费用"_s), emptyTab ? 0 : 5);
    }

    void actionsOnAClosedDatasetChangeNothing()
    {
        Fixture f;
        frmfeeregister reg(f.data);
        reg.show();
        f.data.ensureAllLoaded();
        frmfeeQuery query(f.data); // closes all nine
        for (const char *caption : {"添加", "修改", "删除"}) {
            f.log.clear();
            click(&reg, QString::fromUtf8(caption));
            // No editor may open on a closed dataset.
            QVERIFY(QApplication::activeModalWidget() == nullptr);
            // "删除" asks before it fails.
            QCOMPARE(f.log.shown.size(), caption == std::string_view("删除") ? 2 : 1);
            QCOMPARE(f.log.lastText(), u"Cannot perform this operation on a closed dataset"_s);
        }
        // Export and print say so too: no file that looks like an export, no empty preview.
        const QString target = QDir(f.db.folder()).filePath(u"closed"_s);
        for (const char *caption : {"导入Excel", "直接打印"}) {
            f.log.clear();
            f.log.files << target;
            bool previewed = false;
            QTimer watch; // gone with the iteration: it never closes a later test's dialog
            watch.setSingleShot(true);
            // Closes any modal preview the print opens, so a preview shown in error cannot block
            // the test and is recorded.
            connect(&watch, &QTimer::timeout, [&previewed] {
                if (QWidget *preview = QApplication::activeModalWidget()) {
                    previewed = true;
                    preview->close();
                }
            });
            watch.start(0);
            click(&reg, QString::fromUtf8(caption));
            QVERIFY(!previewed);
            QCOMPARE(f.log.texts(), QStringList{u"Cannot perform this operation on a closed dataset"_s});
            // The one message shown carries the error icon.
            QCOMPARE(f.log.shown[0].icon, prompts::Icon::Error);
        }
        // The file name was supplied, yet no export file may be written.
        QVERIFY(!QFileInfo::exists(target + u".xls"_s));
        QCOMPARE(f.rowsIn(u"维修费用"_s), 5);
    }

    void moneyIsFormattedInTheRegisterOnly()
    {
        Fixture f;
        frmfeeregister reg(f.data);
        reg.show();
        f.data.ensureAllLoaded();
        clickTab(reg.tabs(), 1);
        // Row 2 in date order: the start day, 12.5 with 3 bought.
        QCOMPARE(reg.grid()->cellText(1, 2), u"￥12.50"_s);
        QCOMPARE(reg.grid()->cellText(1, 3), u"3.00"_s);

        frmfeeQuery query(f.data);
        query.show();
        f.setConditions(query, u"京A1"_s);
        // Ending the period on Start leaves only the start-day row for 京A1, since the day before
        // is excluded.
        query.endDate()->setDate(Start);
        clickTab(query.tabs(), 1);
        QCOMPARE(query.grid(1)->view()->model()->rowCount(), 1);
        // The query shows the same values unformatted.
        QCOMPARE(query.grid(1)->cellText(0, 2), u"12.5"_s);
        QCOMPARE(query.grid(1)->cellText(0, 3), u"3"_s);
        // The register, over the same rows now, still shows its own formats.
        QCOMPARE(reg.grid()->cellText(0, 2), u"￥12.50"_s);

        bool shown = false;
        whenEditorShown([&](FeeEditor &e) {
            shown = true;
            // The editor's amount field gets the raw value, not the register's formatted text.
            QCOMPARE(qobject_cast<QLineEdit *>(e.control(u"金额"_s))->text(), u"12.5"_s);
        });
        doubleClickRow(query.grid(1), 0);
        QVERIFY(shown);
    }

    // ---------------------------------------------------------------- query

    void queryOpensWithEveryTabEmpty()
    {
        Fixture f;
        frmfeeregister reg(f.data);
        reg.show();
        f.data.ensureAllLoaded();
        // The register has loaded by now, so the spy sees only what the query window opens, which
        // must be nothing.
        QSignalSpy opened(&f.data.qryfeefix, &Dataset::opened);
        frmfeeQuery query(f.data);
        query.show();
        QCOMPARE(opened.size(), 0);
        // The default period runs from 30 days ago to today.
        QCOMPARE(query.startDate()->date(), QDate::currentDate().addDays(-30));
        QCOMPARE(query.endDate()->date(), QDate::currentDate());
        QCOMPARE(query.plateBox()->currentText(), u"京A1"_s);
        // Two entries from the three vehicle rows, the repeated 京A1 counted once.
        QCOMPARE(query.plateBox()->count(), 2);
        for (int tab = 0; tab < 9; ++tab) {
            QVERIFY(!query.grid(tab)->dataset()->isOpen());
            QCOMPARE(query.grid(tab)->view()->model()->rowCount(), 0);
        }
        // The register's grid empties too, since the query window closed the shared datasets.
        QCOMPARE(reg.grid()->view()->model()->rowCount(), 0);

        click(&query, u"导入Excel"_s);
        // Export on a closed list shows one message and asks for no file.
        QCOMPARE(f.log.texts(), QStringList{u"操作错误"_s});
        QVERIFY(f.log.fileRequests.isEmpty());
        // Clicking a title or a row on a closed list reports the closed dataset.
        clickTitle(query.grid(0), 0);
        QCOMPARE(f.log.lastText(), u"Cannot perform this operation on a closed dataset"_s);
        f.log.clear();
        doubleClickRow(query.grid(0), 0);
        QCOMPARE(f.log.lastText(), u"Cannot perform this operation on a closed dataset"_s);
    }

    void queryRunsTheFirstTabOnce()
    {
        Fixture f;
        frmfeeQuery query(f.data);
        query.show();
        f.setConditions(query, u"京A1"_s);
        QList<QSignalSpy *> spies;
        // One spy per kind's dataset; they are deleted at the end of the function.
        for (const FeeKindInfo &kind : feeKinds())
            spies << new QSignalSpy(&kind.datasetOf(f.data), &Dataset::opened);
        clickTab(query.tabs(), 4);
        // Choosing a tab runs that tab's query once.
        QCOMPARE(spies[4]->size(), 1);
        click(&query, u"查询"_s);
        // 查询 switches back to the first tab and runs it alone; tab 4 is not run again, so two
        // openings in all.
        QCOMPARE(query.tabs()->currentIndex(), 0);
        QCOMPARE(spies[0]->size(), 1);
        QCOMPARE(spies[4]->size(), 1);
        int total = 0;
        for (QSignalSpy *s : spies)
            total += int(s->size());
        QCOMPARE(total, 2);
        // The plate condition follows the date range, with placeholders numbered from p1.
        QCOMPARE(f.data.qryfeefix.sql(), u"select * from 维修费用 where 日期 between :p1 and :p2 and 车牌号码=:p3 "_s);
        qDeleteAll(spies);
    }

    void queryConditions_data()
    {
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QStringList>("expected"); // dates of the rows found
        QTest::newRow("both end days, not the day before")
            << u"京A1"_s << QStringList{Start.toString(Qt::ISODate), Start.addDays(10).toString(Qt::ISODate),
                                        End.toString(Qt::ISODate)};
        // Blanks around the typed plate are trimmed before the query.
        QTest::newRow("blanks around the plate") << u"  京B2 "_s << QStringList{Start.addDays(3).toString(Qt::ISODate)};
        QTest::newRow("a plate not in the list") << u"京Z9"_s << QStringList{};
        // An empty box matches only the row with an empty plate, not the row whose plate is null.
        QTest::newRow("empty box: empty plates only") << u""_s << QStringList{Start.addDays(5).toString(Qt::ISODate)};
    }
    void queryConditions()
    {
        QFETCH(QString, plate);
        QFETCH(QStringList, expected);
        Fixture f;
        // Two extra repair rows inside the period: one with an empty plate, one with no plate at
        // all.
        f.insert(u"维修费用"_s, {{u"日期"_s, at(Start.addDays(5))}, {u"车牌号码"_s, u""_s}});
        f.insert(u"维修费用"_s, {{u"日期"_s, at(Start.addDays(6))}});
        frmfeeQuery query(f.data);
        query.show();
        f.setConditions(query, plate);
        click(&query, u"查询"_s);
        QStringList found;
        for (const QDate &d : dates(f.data.qryfeefix))
            found << d.toString(Qt::ISODate);
        // Sorted, since this test checks which rows are found and not their order.
        found.sort();
        QCOMPARE(found, expected);
    }

    void aQueryShowsInTheRegister()
    {
        Fixture f;
        frmfeeregister reg(f.data);
        reg.show();
        f.data.ensureAllLoaded();
        clickTab(reg.tabs(), 1);
        QCOMPARE(reg.grid()->view()->model()->rowCount(), 5);
        frmfeeQuery query(f.data);
        query.show();
        // Opening the query closed the shared datasets, so the register shows nothing.
        QCOMPARE(reg.grid()->view()->model()->rowCount(), 0);
        f.setConditions(query, u"京B2"_s);
        clickTab(query.tabs(), 1);
        // Running tab 1 by clicking it fills the shared dataset, and the register's grid follows.
        QCOMPARE(reg.grid()->view()->model()->rowCount(), 1);
        QCOMPARE(plates(f.data.qryfeefuel, 1), u"京B2"_s);
    }

    // ---------------------------------------------------------------- export names

    void exportNamesTheQueriedPlateAndPeriod_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QString>("expected");
        // The preset name is plate, table and period in the locale's short dates, with separators
        // turned into dots, as in 2024.4.1.
        QTest::newRow("zh_CN short dates") << u"zh_CN"_s << u"京A1"_s << u"京A1维修费用(2024.4.1-2024.5.1)"_s;
        QTest::newRow("en_US short dates") << u"en_US"_s << u"京A1"_s << u"京A1维修费用(4.1.24-5.1.24)"_s;
        // Trimmed to "../京A:1*?", and each of / : * ? becomes a dot, giving "...京A.1..".
        QTest::newRow("path characters in the plate")
            << u"zh_CN"_s << u" ../京A:1*? "_s << u"...京A.1..维修费用(2024.4.1-2024.5.1)"_s;
    }
    void exportNamesTheQueriedPlateAndPeriod()
    {
        QFETCH(QString, locale);
        QFETCH(QString, plate);
        QFETCH(QString, expected);
        // Set after init's C locale, so this row's locale decides the dates in the name.
        QLocale::setDefault(QLocale(locale));
        Fixture f;
        // The stored plate is trimmed so the query finds the row despite the blanks typed in the
        // box.
        f.insert(u"维修费用"_s, {{u"日期"_s, at(Start)}, {u"车牌号码"_s, plate.trimmed()}});
        frmfeeQuery query(f.data);
        query.show();
        f.setConditions(query, plate);
        click(&query, u"查询"_s);
        f.log.files << QDir(f.db.folder()).filePath(u"out"_s);
        click(&query, u"导入Excel"_s);
        QCOMPARE(f.log.fileRequests.size(), 1);
        QCOMPARE(f.log.fileRequests[0].presetName, expected);
        QCOMPARE(f.log.fileRequests[0].filter, exportFilter());
        QVERIFY(f.log.shown.isEmpty());
        // The export writes the file under the chosen name with .xls appended.
        QVERIFY(QFile::exists(QDir(f.db.folder()).filePath(u"out.xls"_s)));
    }

    void exportNameFollowsTheRowsShown()
    {
        QLocale::setDefault(QLocale(u"zh_CN"_s));
        Fixture f;
        frmfeeQuery query(f.data);
        query.show();
        f.setConditions(query, u"京A1"_s);
        click(&query, u"查询"_s);

        // Conditions changed without "查询": the rows, and the name, are still the queried ones.
        query.plateBox()->setEditText(u"京B2"_s);
        // Changed conditions without 查询 leave the rows unchanged.
        query.startDate()->setDate(Start.addDays(-100));
        click(&query, u"导入Excel"_s);
        QCOMPARE(f.log.fileRequests.last().presetName, u"京A1维修费用(2024.4.1-2024.5.1)"_s);

        // The register's reload shows every row: the title alone.
        {
            frmfeeregister reg(f.data);
            reg.show();
            f.data.ensureAllLoaded();
        }
        click(&query, u"导入Excel"_s);
        // After the register's reload the rows are unfiltered, so the name drops plate and period.
        QCOMPARE(f.log.fileRequests.last().presetName, u"维修费用"_s);

        // An empty result.
        f.log.clear();
        f.setConditions(query, u"京Z9"_s);
        click(&query, u"查询"_s);
        click(&query, u"导入Excel"_s);
        // An empty result shows one message and opens no file dialog.
        QCOMPARE(f.log.texts(), QStringList{u"没有数据,无法导出"_s});
        QVERIFY(f.log.fileRequests.isEmpty());
    }

    void exportFailuresAreReportedPlainly()
    {
        Fixture f;
        frmfeeQuery query(f.data);
        query.show();
        f.setConditions(query, u"京A1"_s);
        click(&query, u"查询"_s);
        // The folder does not exist, so writing fails.
        f.log.files << QDir(f.db.folder()).filePath(u"no/such/folder/out"_s);
        click(&query, u"导入Excel"_s);
        // Only the general error text is shown, no details of the failure.
        QCOMPARE(f.log.texts(), QStringList{u"操作错误"_s});
    }

    void registerExportAndPrintUseTheTabsTitle_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("name");
        QTest::newRow("parking") << 4 << u"停车费用"_s;
        QTest::newRow("other") << 8 << u"其他费用"_s;
    }
    void registerExportAndPrintUseTheTabsTitle()
    {
        QFETCH(int, tab);
        QFETCH(QString, name);
        // No rows, which shows that the register exports an empty tab without checking.
        Fixture f(false);
        frmfeeregister reg(f.data);
        reg.show();
        f.data.ensureAllLoaded();
        clickTab(reg.tabs(), tab);
        click(&reg, u"导入Excel"_s);
        // No empty check in the register.
        QCOMPARE(f.log.fileRequests.size(), 1);
        QCOMPARE(f.log.fileRequests[0].presetName, name);
        QVERIFY(f.log.shown.isEmpty());

        QString previewTitle;
        // The zero-delay timer runs inside the print preview's modal loop, records its title and
        // closes it.
        QTimer::singleShot(0, [&] {
            if (QWidget *preview = QApplication::activeModalWidget()) {
                previewTitle = preview->windowTitle();
                preview->close();
            }
        });
        click(&reg, u"直接打印"_s);
        QCOMPARE(previewTitle, u"打印预览 - "_s + name);
    }
};

// Creates the application, runs every private slot in FeeListsTest with its data rows, and
// includes the moc output needed because the Q_OBJECT class is defined in this file.
QTEST_MAIN(FeeListsTest)
#include "tst_feelists.moc"
