/*
 * Tests how the state changes stored in 车辆状态 (在用, 停用, 报废) decide a vehicle's state on a given day,
 * and how the register, the reminders, the fee editor, the status board and the fleet overview use
 * that state. Each test builds a Fixture: a fresh TestDatabase with four plates and any extra SQL,
 * then a frmdata opened over those rows, while PromptLog answers and records the prompts. A modal
 * window is driven by queueing its steps with whenShown just before the click that opens it. Dates
 * go into SQL as day numbers made by day().
 */
#include "connection.h"
#include "datagrid.h"
#include "datamodule.h"
#include "datetime.h"
#include "dbcontrols.h"
#include "due.h"
#include "feeeditor.h"
#include "feekinds.h"
#include "frmcarsregister.h"
#include "frmcdgl.h"
#include "frmcldt.h"
#include "frmdue.h"
#include "frmfeeall.h"
#include "frmfeeregister.h"
#include "frmvehiclestate.h"
#include "overviewengine.h"
#include "periodbar.h"
#include "testsupport.h"
#include "vehiclestate.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Day number from days::fromDate, as text, so it can be spliced straight into an SQL statement.
QString day(const QDate &d) { return QString::number(qint64(days::fromDate(d))); }

// Opens a throwaway Dataset on the frmdata's own connection and returns the first column of the
// first row as text, or an empty string when the query gives no rows.
QString scalar(frmdata &data, const QString &sql)
{
    Dataset ds(&data.adoConn, u"check"_s);
    ds.setSql(sql);
    ds.open();
    return ds.isEmpty() ? QString() : ds.field(0).asString();
}

// A state change as another desk writes it.
QString change(const QString &plate, const QString &state, const QDate &d, int id = 0)
{
    // A non-zero id adds the 编号 column and its value, so the row's number is fixed by the test;
    // with id 0 the table numbers it. For example change("京A00001", "停用", d, 2) gives "insert into
    // 车辆状态 (编号, 车牌号码, 状态, 日期) values (2, '京A00001', '停用', <day of d>);".
    return u"insert into 车辆状态 (%1车牌号码, 状态, 日期) values (%2'%3', '%4', %5);"_s.arg(
        id ? u"编号, "_s : QString(), id ? QString::number(id) + u", "_s : QString(), plate, state, day(d));
}

// Members are built in declaration order and data only in the body, so frmdata opens a database
// that already holds the inserted rows; it is also destroyed first, before the database.
struct Fixture {
    TestDatabase db;
    PromptLog log;
    std::unique_ptr<frmdata> data;
    explicit Fixture(const QString &sql = {})
    {
        db.exec(u"insert into 车辆登记 (车牌号码) values ('京A00001'), ('京A00002'), ('京A00003'), ('京A00004')"_s);
        if (!sql.isEmpty())
            db.exec(sql);
        data = std::make_unique<frmdata>();
    }
};

// Runs steps on the modal window of type W once it is shown.
template <class W>
void whenShown(std::function<void(W &)> steps)
{
    // A zero-delay timer fires only once the event loop runs, which here is the loop of the modal
    // window opened by the caller's next click. The lambda holds its own copy of steps, and a
    // failed QVERIFY returns only from the lambda.
    QTimer::singleShot(0, [steps] {
        auto *w = qobject_cast<W *>(QApplication::activeModalWidget());
        QVERIFY(w);
        steps(*w);
        // If the steps left the window open, rejecting it ends its exec so the click that opened
        // it returns.
        if (w->isVisible())
            w->reject();
    });
}

QStringList items(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Clicks the centre of the row's first cell as a user would, so the grid moves its dataset's
// current record itself.
void clickRow(DataGrid *grid, int row)
{
    QTableView *view = grid->view();
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace

class VehicleStatesTest : public QObject {
    Q_OBJECT
private slots:
    // The state on a day, from the changes, alike in C++ and in the statement on both engines.
    void stateOnADay_data()
    {
        QTest::addColumn<QString>("changes"); // "offset:state" days from 2025-03-10, in entry order
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("state");
        QTest::newRow("never changed") << QString() << 0 << u"在用"_s;
        QTest::newRow("before the lay-up") << u"0:停用"_s << -1 << u"在用"_s;
        QTest::newRow("on the lay-up day") << u"0:停用"_s << 0 << u"停用"_s;
        QTest::newRow("back in use") << u"0:停用,30:在用"_s << 45 << u"在用"_s;
        QTest::newRow("between") << u"0:停用,30:在用"_s << 29 << u"停用"_s;
        QTest::newRow("scrapped after lay-up") << u"0:停用,30:报废"_s << 400 << u"报废"_s;
        // Ids follow entry order (1 for day 30, 2 for day 0), yet on day 10 the state is 停用: the
        // date decides, not the entry order.
        QTest::newRow("entered out of order") << u"30:报废,0:停用"_s << 10 << u"停用"_s;
        // Both changes fall on the same day, so only the id can decide: the higher id, 2, gives
        // 在用.
        QTest::newRow("same day: the later entry") << u"5:停用,5:在用"_s << 5 << u"在用"_s;
    }
    void stateOnADay()
    {
        QFETCH(QString, changes);
        QFETCH(int, offset);
        QFETCH(QString, state);
        const QDate base(2025, 3, 10);
        std::vector<vehiclestate::Change> list;
        QString sql;
        int id = 0;
        // Every change gets the next id (1, 2, …) in the C++ list and in the SQL alike, so both
        // sides break same-day ties the same way.
        for (const QString &c : changes.split(u',', Qt::SkipEmptyParts)) {
            const QStringList parts = c.split(u':');
            const QDate d = base.addDays(parts[0].toInt());
            list.push_back({d, parts[1], ++id});
            sql += change(u"京A00001"_s, parts[1], d, id);
        }
        QCOMPARE(vehiclestate::stateOn(list, base.addDays(offset)), state);
        Fixture f(sql);
        // The inUseSql condition is appended to a count of this one plate, so the count is 1 when
        // the plate is in use on that day and 0 otherwise. 停用 and 报废 therefore both expect 0 here.
        const QString inUse = scalar(*f.data, u"select count(*) from 车辆登记 where 车牌号码 = '京A00001' and "_s
                                                  + vehiclestate::inUseSql(u"车辆登记.车牌号码"_s, day(base.addDays(offset))));
        QCOMPARE(inUse, state == vehiclestate::InUse ? u"1"_s : u"0"_s);
    }

    // From 车辆登记 by the button: asked before it is written, kept as history, shown in the
    // register; the same state twice (another desk was first) and a change after scrapping refused.
    void changeFromTheRegister()
    {
        Fixture f;
        frmcarsregister reg(*f.data);
        reg.resize(900, 500);
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        // Row 1 of the grid is the second plate; the following check shows the click moved qryCars
        // to it.
        clickRow(reg.grid(), 1);
        QCOMPARE(f.data->qryCars.fieldByName(u"车牌号码"_s).asString(), u"京A00002"_s);
        auto *line = reg.findChild<QLabel *>(u"vehicleState"_s);
        QVERIFY(line);
        QCOMPARE(line->text(), u"车辆状态：在用"_s);
        const QDate today = QDate::currentDate();
        // What is due is counted again after each change.
        QSignalSpy due(&reminders::Changes::instance(), &reminders::Changes::changed);

        whenShown<frmvehiclestate>([&](frmvehiclestate &w) {
            // With no history yet, the state box starts on 停用 for a vehicle that is in use.
            QCOMPARE(w.history()->rowCount(), 0);
            QCOMPARE(w.stateBox()->currentText(), u"停用"_s);
            typeKeys(w.noteEdit(), u"送修"_s);
            // Answered No: nothing written.
            f.log.answers = {prompts::Answer::No};
            click(w.changeButton());
            QCOMPARE(scalar(*f.data, u"select count(*) from 车辆状态"_s), u"0"_s);
            QVERIFY(f.log.lastText().contains(u"京A00002"_s));
            f.log.answers = {prompts::Answer::Yes};
            click(w.changeButton());
            QCOMPARE(w.history()->rowCount(), 1);
            // History columns 1 and 2 hold the state and the typed note.
            QCOMPARE(w.history()->item(0, 1)->text(), u"停用"_s);
            QCOMPARE(w.history()->item(0, 2)->text(), u"送修"_s);
            // Another desk puts it back in use meanwhile: this desk's "在用" is refused as already so.
            f.db.exec(change(u"京A00002"_s, u"在用"_s, today));
            w.stateBox()->setCurrentText(u"在用"_s);
            f.log.clear();
            f.log.answers = {prompts::Answer::Yes};
            click(w.changeButton());
            QVERIFY(f.log.lastText().contains(u"已是“在用”"_s));
            // Two rows: this desk's 停用 and the other desk's 在用; the refused change wrote nothing.
            QCOMPARE(scalar(*f.data, u"select count(*) from 车辆状态"_s), u"2"_s);
            w.stateBox()->setCurrentText(u"报废"_s);
            f.log.answers = {prompts::Answer::Yes};
            click(w.changeButton());
            // Three history rows: this desk's 停用, the other desk's 在用 and the 报废. No further
            // change is offered after scrapping.
            QCOMPARE(w.history()->rowCount(), 3);
            QVERIFY(!w.changeButton()->isEnabled());
            click(&w, u"关闭"_s);
        });
        // This click opens the window whose steps were queued above and returns only once it is
        // closed.
        click(&reg, u"状态变更…"_s);
        QCOMPARE(scalar(*f.data, u"select 状态 from 车辆状态 where 车牌号码 = '京A00002' order by 编号 desc limit 1"_s),
                 u"报废"_s);
        QCOMPARE(line->text(), u"车辆状态：报废"_s);
        // The scrapped vehicle's row is drawn grey (0xD0D0D0); the vehicle still in use keeps
        // another colour.
        QCOMPARE(reg.grid()->rowBackground(1), QColor(0xD0, 0xD0, 0xD0));
        QVERIFY(reg.grid()->rowBackground(0) != QColor(0xD0, 0xD0, 0xD0));
        QCOMPARE(vehiclestate::current(f.data->adoConn, u"京A00002"_s), u"报废"_s);
        // Two signals, one for each change this desk wrote (停用 and 报废); the No answer, the refusal
        // and the other desk's insert add none.
        QCOMPARE(due.size(), 2);
    }

    // Laid up or scrapped today: no reminder due, not on the status board, not offered for
    // a new expense unless "显示全部" is pressed. One laid up only from next week still is.
    void whatStatesHide()
    {
        const QDate today = QDate::currentDate();
        // 京A00002 has been laid up for 10 days and 京A00003 scrapped for 5, while 京A00004 is laid
        // up only from 7 days ahead and is still in use today.
        QString sql = change(u"京A00002"_s, u"停用"_s, today.addDays(-10)) + change(u"京A00003"_s, u"报废"_s, today.addDays(-5))
                      + change(u"京A00004"_s, u"停用"_s, today.addDays(7));
        // Every plate gets an insurance reminder expiring in 3 days with 30 warning days, so each
        // would be due by its dates alone.
        for (const char *plate : {"京A00001", "京A00002", "京A00003", "京A00004"})
            sql += u"insert into warning (orderID, warningItem, carID, expiretime, warningdays, iswarning) values "
                   "('1', '保险费提醒', '%1', %2, 30, '是');"_s.arg(QString::fromUtf8(plate), day(today.addDays(3)));
        Fixture f(sql);
        QCOMPARE(reminders::countDue(f.data->adoConn, today).due, 2);
        frmdue due(f.data->adoConn, [] { return QDate::currentDate(); });
        due.reload();
        QStringList listed;
        for (int r = 0; r < due.rowCount(); ++r)
            listed << due.reminder(r).value(2).toString();
        listed.sort();
        QCOMPARE(listed, (QStringList{u"京A00001"_s, u"京A00004"_s}));

        frmfeeregister fees(*f.data);
        fees.show();
        whenShown<FeeEditor>([&](FeeEditor &e) {
            QComboBox *plate = static_cast<QComboBox *>(e.plate());
            QCOMPARE(items(plate), (QStringList{u"京A00001"_s, u"京A00004"_s}));
            // 显示全部 is a tool button inside the plate box's line edit. Each press switches between
            // the two plates in use and all four.
            auto *all = plate->lineEdit()->findChild<QToolButton *>();
            QVERIFY(all);
            QCOMPARE(all->defaultAction()->text(), u"显示全部"_s);
            click(all);
            QCOMPARE(items(plate).size(), 4);
            click(all);
            QCOMPARE(items(plate).size(), 2);
        });
        click(&fees, u"添加"_s);

        frmcldt board(*f.data);
        board.show();
        // The board loads its list in background jobs, so the test waits for them before reading
        // it.
        QVERIFY(waitForJobs(&board));
        QStringList onBoard;
        for (int i = 0; i < board.vehicleList()->count(); ++i)
            onBoard << board.vehicleList()->item(i)->text().section(u"  "_s, 0, 0);
        QCOMPARE(onBoard, (QStringList{u"京A00001"_s, u"京A00004"_s}));
    }

    // A scrapped vehicle's past costs stay in 费用合计 and 车队概览 for the periods it served;
    // 在册车辆 counts the vehicles in use day by day; the fines count in the overview as a
    // kind of their own and in the vehicle's file as history.
    void whatStatesKeep()
    {
        const QDate from(2025, 3, 1), to(2025, 3, 31);
        // 京A00003 is scrapped on 21 March, after its 500 repair on 5 March and its 200 fine on 10
        // March. 京A00001 has a 100 repair on the same day.
        const QString sql = change(u"京A00003"_s, u"报废"_s, QDate(2025, 3, 21))
                            + u"insert into 维修费用 (车牌号码, 日期, 合计) values ('京A00003', %1, 500), ('京A00001', %1, 100);"_s
                                  .arg(day(QDate(2025, 3, 5)))
                            + u"insert into 违章登记 (发生时间, 车牌号码, 驾驶员, 地点, 违章行为, 罚款, 扣分, 处理状态) values "
                              "(%1, '京A00003', '张三', '北四环', '超速', 200, 3, '已缴款');"_s.arg(day(QDate(2025, 3, 10)));
        Fixture f(sql);

        frmfeeall totals(*f.data);
        totals.show();
        totals.startDate()->setDate(from);
        totals.endDate()->setDate(to);
        QTest::mouseClick(totals.queryButton(), Qt::LeftButton);
        QVERIFY(waitForJobs(&totals));
        Dataset *shown = totals.grid()->dataset();
        QStringList plates;
        for (int r = 0; r < shown->recordCount(); ++r)
            plates << shown->valueAt(r, 0).toString();
        // The scrapped vehicle still appears because its costs fall inside the period, before the
        // scrapping.
        QVERIFY2(plates.contains(u"京A00003"_s), qPrintable(plates.join(u',')));

        const overview::FleetOverview o = overview::computeFleet(f.data->adoConn.handle(), {from, to});
        // Kind 0 sums both repairs, 500 + 100 = 600. The fine is kept apart, and the total is 600
        // + 200 = 800.
        QCOMPARE(o.kindCost[0], 600.0);
        QCOMPARE(o.fines, 200.0);
        QCOMPARE(o.totalCost, 800.0);
        // Four vehicles for 20 days, three for 11.
        QCOMPARE(o.mostVehicles, 4);
        QCOMPARE(o.fewestVehicles, 3);
        QCOMPARE(o.vehicles, 3);
        QCOMPARE(o.vehiclesPerDay, (4.0 * 20 + 3.0 * 11) / 31);
        // All of February comes before the scrapping, so four vehicles are counted every day.
        const overview::FleetOverview before = overview::computeFleet(f.data->adoConn.handle(), {QDate(2025, 2, 1), QDate(2025, 2, 28)});
        QCOMPARE(before.vehicles, 4);
        QCOMPARE(before.fewestVehicles, 4);

        frmcdgl window(*f.data);
        window.resize(1400, 900);
        window.show();
        QVERIFY(waitForJobs(&window));
        QComboBox *choice = window.periodBar()->choiceBox();
        // The dates can only be set for a custom period. Each date change starts a new
        // computation, hence the second wait.
        choice->setCurrentIndex(choice->findText(u"自定义"_s));
        window.periodBar()->startDate()->setDate(from);
        window.periodBar()->endDate()->setDate(to);
        QVERIFY(waitForJobs(&window));
        QCOMPARE(window.result().period, (overview::Period{from, to}));
        QVERIFY2(window.figure(u"在册车辆"_s)->text().contains(u"期内每天在用 3–4 辆"_s),
                 qPrintable(window.figure(u"在册车辆"_s)->text()));

        const overview::VehicleFile file = overview::computeVehicle(f.data->adoConn.handle(), u"京A00003"_s, {from, to});
        // The vehicle's total holds only its 500 repair. The 200 fine appears among its history
        // entries, which the checks below read.
        QCOMPARE(file.totalCost, 500.0);
        QStringList kinds;
        for (const overview::HistoryEntry &e : file.entries)
            kinds << e.kind + u":"_s + (e.amount ? QString::number(*e.amount) : u"-"_s);
        QVERIFY2(kinds.contains(u"违章:200"_s), qPrintable(kinds.join(u',')));
        QVERIFY2(kinds.contains(u"车辆状态:-"_s), qPrintable(kinds.join(u',')));
    }
};

QTEST_MAIN(VehicleStatesTest)
#include "tst_vehiclestates.moc"
