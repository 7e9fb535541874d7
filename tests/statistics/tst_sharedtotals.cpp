// The expense totals' work table is shared by every desk: rebuilds at the same moment
// never mix, each desk reads its own complete result, and a desk that waits too long says so.
#include "connection.h"
#include "datagrid.h"
#include "datamodule.h"
#include "datetime.h"
#include "dberror.h"
#include "frmfeeall.h"
#include "testsupport.h"

#include <QDateEdit>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <barrier>
#include <thread>

namespace {

const QDate kTo(2024, 6, 30);
const QDate kFrom(2024, 6, 1);
constexpr int kPlates = 50;

// Every plate has fuel and repairs in the period, some also before it: the expected
// figures are "plate fuel repairs total" computed here, apart from any statement.
QStringList fillAndExpect(const TestDatabase &db)
{
    QStringList sql, expected;
    const QString inside = QString::number(days::fromDate(kTo.addDays(-3)), 'f', 0);
    const QString before = QString::number(days::fromDate(kFrom.addDays(-1)), 'f', 0);
    for (int p = 1; p <= kPlates; ++p) {
        const QString plate = QStringLiteral("测%1").arg(p, 5, 10, QLatin1Char('0'));
        const double fuel = p * 1.5, repair = p % 3 == 0 ? 0 : p * 10.0;
        sql << QStringLiteral("insert into 车辆登记 (车牌号码) values ('%1')").arg(plate)
            << QStringLiteral("insert into 燃料费用 (车牌号码, 日期, 金额) values ('%1', %2, %3)").arg(plate, inside).arg(fuel)
            << QStringLiteral("insert into 燃料费用 (车牌号码, 日期, 金额) values ('%1', %2, 1000)").arg(plate, before)
            << QStringLiteral("insert into 维修费用 (车牌号码, 日期, 合计) values ('%1', %2, %3)").arg(plate, inside).arg(repair);
        expected << QStringLiteral("%1 %2 %3 %4").arg(plate).arg(fuel).arg(repair).arg(fuel + repair);
    }
    for (const QString &s : sql)
        db.exec(s);
    return expected;
}

// The work table as one desk reads it, ordered by plate.
QStringList readTotals(Connection &conn)
{
    Statement st(conn.handle(), conn.translateQuery(QStringLiteral("select 车牌号码, 燃料费用, 维修费用, 合计 from 费用合计 order by 车牌号码")));
    QStringList rows;
    while (st.step())
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(st.columnText(0))
                    .arg(st.columnDouble(1))
                    .arg(st.columnDouble(2))
                    .arg(st.columnDouble(3));
    return rows;
}

void openDesk(Connection &conn)
{
    conn.setConnectionString(QLatin1String(frmdata::ConnectionString));
    conn.open();
}

} // namespace

class SharedTotalsTest : public QObject {
    Q_OBJECT
private slots:
    // Two desks press "查询" together, round after round: each reads exactly the figures of
    // one rebuild, and the table holds them once, never twice.
    void twoDesksRebuildTogether()
    {
        TestDatabase db;
        const QStringList expected = fillAndExpect(db);
        constexpr int rounds = 6;
        std::barrier start(2);
        QStringList seen[2][rounds];
        QString failures[2];
        auto desk = [&](int d) {
            try {
                Connection conn(QStringLiteral("desk%1").arg(d));
                openDesk(conn);
                for (int round = 0; round < rounds; ++round) {
                    start.arrive_and_wait();
                    frmfeeall::rebuildTotals(conn, kFrom, kTo, [&] { seen[d][round] = readTotals(conn); });
                }
            } catch (const DbError &e) {
                failures[d] = e.message();
            }
        };
        std::thread first(desk, 0), second(desk, 1);
        first.join();
        second.join();
        QCOMPARE(failures[0], QString());
        QCOMPARE(failures[1], QString());
        for (int d = 0; d < 2; ++d)
            for (int round = 0; round < rounds; ++round)
                QCOMPARE(seen[d][round], expected);
        Connection after(QStringLiteral("after"));
        openDesk(after);
        QCOMPARE(readTotals(after), expected);
    }

    // "查询" while another desk is rebuilding: it waits and then shows its own figures;
    // when the other desk holds the table beyond the wait, it says so and keeps the grid.
    void queryWhileAnotherDeskRebuilds_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("waits");
        QTest::newRow("within the wait") << 600 << true;
        QTest::newRow("beyond the wait") << 6000 << false;
    }

    void queryWhileAnotherDeskRebuilds()
    {
        QFETCH(int, holdMs);
        QFETCH(bool, waits);
        TestDatabase db;
        const QStringList expected = fillAndExpect(db);
        PromptLog log;
        frmdata data;
        frmfeeall w(data);
        w.show();
        w.startDate()->setDate(kFrom);
        w.endDate()->setDate(kTo);

        // The other desk's rebuild: a row of its own in the table, held until it ends.
        std::atomic<bool> holding{false};
        std::thread other([&] {
            Connection conn(QStringLiteral("other"));
            openDesk(conn);
            conn.inTransactionHolding(QStringLiteral("费用合计"), [&] {
                conn.execute(QStringLiteral("insert into 费用合计 (车牌号码, 合计) values ('其他', 1)"));
                holding = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            });
        });
        while (!holding)
            std::this_thread::yield();
        // The sums are read behind the window; the work table is written once they are there,
        // while the other desk may still hold it.
        QTest::mouseClick(w.queryButton(), Qt::LeftButton);
        QVERIFY(waitForJobs(&w));
        other.join();

        QStringList shown;
        Dataset *ds = w.grid()->dataset();
        for (int r = 0; r < ds->recordCount(); ++r)
            shown << QStringLiteral("%1 %2 %3 %4")
                         .arg(ds->valueAt(r, 0).toString())
                         .arg(ds->valueAt(r, ds->fieldByName(QStringLiteral("燃料费用")).index()).toDouble())
                         .arg(ds->valueAt(r, ds->fieldByName(QStringLiteral("维修费用")).index()).toDouble())
                         .arg(ds->valueAt(r, ds->fieldByName(QStringLiteral("合计")).index()).toDouble());
        if (waits) {
            QVERIFY2(log.shown.isEmpty(), qPrintable(log.texts().join(QLatin1Char('/'))));
            shown.sort();
            QCOMPARE(shown, expected);
            // Nothing of the other desk's rebuild survives beside this one's.
            Connection after(QStringLiteral("after"));
            openDesk(after);
            QCOMPARE(readTotals(after), expected);
        } else {
            QCOMPARE(log.texts(), QStringList{QStringLiteral("其他用户正在统计费用合计，请稍后再试。")});
            QVERIFY(!ds->isOpen());
        }
    }
};

QTEST_MAIN(SharedTotalsTest)
#include "tst_sharedtotals.moc"
