#include "datagrid.h"
#include "datamodule.h"
#include "frmcarsregister.h"
#include "frmdriversregister.h"
#include "frmmain.h"
#include "testsupport.h"
#include "windows.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QtTest>
#include <atomic>
#include <thread>

// The program's start with the shared datasets read in the background.
class LoadingTest : public QObject {
    Q_OBJECT
private slots:
    // A register chosen while the rows are still read: a register over a dataset still
    // being read waits for all of it; one over a dataset already read does not wait.
    void registerChosenWhileReading_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("firstKey");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("waits");
        QTest::newRow("drivers") << "驾驶人员" << "驾驶员1" << 2500 << true;
        QTest::newRow("vehicles") << "车辆登记" << "京A1" << 300 << false;
    }
    void registerChosenWhileReading()
    {
        QFETCH(QString, item);
        QFETCH(QString, firstKey);
        QFETCH(int, rows);
        QFETCH(bool, waits);
        TestDatabase db;
        db.exec(QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < 2500) "
                               "insert into 驾驶人员 (姓名) select '驾驶员' || n from s"));
        db.exec(QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < 300) "
                               "insert into 车辆登记 (车牌号码) select '京A' || n from s"));
        PromptLog log;
        // The drivers are held back until the test lets them go.
        std::atomic<bool> held{true};
        frmdata::setLoadGate([&held](const QString &dataset) {
            while (dataset == QLatin1String("qrydrivers") && held)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        frmdata data(version::program(), nullptr, frmdata::Loading::Background);
        provideWindows(data);
        MainWindowOptions options;
        options.startDialogs = false;
        frmmain main(options);
        main.show();
        QVERIFY(data.loading());
        std::thread release;
        if (waits)
            release = std::thread([&held] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                held = false;
            });

        main.action(item)->trigger();

        if (release.joinable())
            release.join();
        QCOMPARE(data.qrydrivers.loadPending(), !waits);
        held = false;
        frmdata::setLoadGate({});
        QMdiSubWindow *frame = main.mdiArea()->activeSubWindow();
        QVERIFY(frame);
        auto *grid = frame->widget()->findChild<DataGrid *>();
        QVERIFY(grid);
        QCOMPARE(grid->view()->model()->rowCount(), rows);
        QCOMPARE(grid->cellText(0, 0), firstKey);
        QVERIFY(log.shown.isEmpty());
        data.ensureAllLoaded();
        QCOMPARE(data.qrydrivers.recordCount(), 2500);
    }

    // Registers destroyed while they show, as at the end of a scope holding one, and the
    // main window going with registers open. A grid torn down visible had its header ask
    // the destroyed grid for its columns (valgrind: reads of freed memory).
    void registersDestroyedWhileShown()
    {
        TestDatabase db;
        db.exec(QStringLiteral("insert into 驾驶人员 (姓名) values ('张伟'); insert into 车辆登记 (车牌号码) values ('京A1')"));
        PromptLog log;
        frmdata data(version::program(), nullptr, frmdata::Loading::Background);
        provideWindows(data);
        {
            frmcarsregister cars(data);
            frmdriversregister drivers(data);
            DataGrid grid(&data.dsdrivers);
            grid.setColumns({GridColumn(QStringLiteral("姓名"))});
            cars.show();
            drivers.show();
            grid.show();
            QVERIFY(QTest::qWaitForWindowExposed(&grid));
        }
        MainWindowOptions options;
        options.startDialogs = false;
        auto *main = new frmmain(options);
        main->show();
        main->action(QStringLiteral("车辆登记"))->trigger();
        main->action(QStringLiteral("驾驶人员"))->trigger();
        QCOMPARE(main->mdiArea()->subWindowList().size(), 2);
        delete main;
        // The shared datasets outlive the windows and still work.
        data.qrydrivers.refresh();
        data.qryCars.last();
        QCOMPARE(data.qryCars.recordCount(), 1);
        QCOMPARE(data.qrydrivers.recordCount(), 1);
        QVERIFY(log.shown.isEmpty());
    }
};

QTEST_MAIN(LoadingTest)
#include "tst_loading.moc"
