#include "datamodule.h"
#include "dataset.h"
#include "datetime.h"
#include "due.h"
#include "feeeditor.h"
#include "feekinds.h"
#include "frmbyjh.h"
#include "frmcdgl.h"
#include "frmclda.h"
#include "frmimport.h"
#include "importbutton.h"
#include "maintenanceschema.h"
#include "servicedue.h"
#include "frmdue.h"
#include "frmmain.h"
#include "reminderdesk.h"
#include "settings.h"
#include "testsupport.h"
#include "windows.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>
#include <sqlite3.h>

Q_DECLARE_METATYPE(prompts::Answer)

using namespace Qt::StringLiterals;

namespace {

const QDate Today(2028, 3, 1);

QString day(const QDate &date)
{
    return QString::number(days::fromDate(date), 'g', 17);
}

// A small fleet: 京A1 overdue by km (oil) and due by date (air filter), 京A2 nothing due,
// one date reminder overdue.
void smallFleet(const TestDatabase &db)
{
    db.exec(u"insert into 车辆登记 (车牌号码, 车辆类型) values ('京A1', '轿车'), ('京A2', '货车')"_s);
    db.exec(u"insert into 保养计划 (车牌号码, 项目名称, 间隔公里, 间隔月数, 提前公里, 提前天数, 上次日期, 上次里程, 下次日期, 暂停) values "
            "('京A1', '机油机滤', 5000, 6, 500, 15, %1, 10000, %2, 0),"
            "('京A1', '空气滤清器', 20000, 12, 1000, 30, %3, 10000, %4, 0),"
            "('京A2', '机油机滤', 5000, 6, 500, 15, %5, 20000, %6, 0)"_s
                .arg(day(QDate(2027, 12, 1)), day(QDate(2028, 6, 1)), day(QDate(2027, 3, 20)), day(QDate(2028, 3, 20)),
                     day(QDate(2028, 2, 1)), day(QDate(2028, 8, 1))));
    // 京A1: 50 km a day over the last 60 days, now at 15,200.
    db.exec(u"insert into 使用记录 (车牌号码, 发车日期, 终止里程) values ('京A1', %1, 12200), ('京A1', %2, 15200),"
            "('京A2', %2, 21000)"_s.arg(day(Today.addDays(-61)), day(Today.addDays(-1))));
    db.exec(u"insert into warning (orderID, warningItem, carID, expiretime, warningdays, iswarning, remark) "
            "values ('01', '保险费提醒', '京A2', %1, 10, '是', 'lapsed')"_s.arg(day(Today.addDays(-2))));
}

QStringList column(QTableWidget *t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << (t->item(r, c) ? t->item(r, c)->text() : QString());
    return out;
}

void choosePlate(frmbyjh &w, const QString &plate)
{
    QComboBox *box = w.plateChooser();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    while (box->currentText() != plate && box->currentIndex() < box->count() - 1)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), plate);
}

void clickRow(QTableWidget *t, int row)
{
    const QRect r = t->visualItemRect(t->item(row, 1));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
}

int rowOf(QTableWidget *t, int c, const QString &text)
{
    return int(column(t, c).indexOf(text));
}

qint64 countOf(Connection &c, const QString &sql)
{
    Dataset q(&c, u"n"_s);
    q.setSql(sql);
    q.open();
    return qint64(q.field(0).asFloat());
}

} // namespace

class MaintenanceTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        settings::reload();
        QFile::remove(settings::filePath());
    }

    // 每日提醒 holds 保养计划 after 提醒设置; the item opens the window, which opens on the due items.
    void menuOpensThePlan()
    {
        TestDatabase db;
        PromptLog log;
        smallFleet(db);
        frmdata data;
        provideWindows(data);
        MainWindowOptions options;
        options.startDialogs = false;
        options.upgrade.automaticDelayMs = -1;
        frmmain main(options);
        main.resize(1300, 850);
        main.show();
        QMenu *menu = main.menuBar()->actions()[1]->menu();
        QStringList items;
        for (QAction *a : menu->actions())
            items << a->text().remove(u'&').section(u'(', 0, 0).trimmed();
        QCOMPARE(items, (QStringList{u"提醒设置"_s, u"保养计划"_s}));
        QVERIFY(chooseMenuItem(menu, menu->actions()[1], &main));
        auto *w = qobject_cast<frmbyjh *>(childReference(u"frmbyjh"_s).data());
        QVERIFY(w);
        QCOMPARE(w->tabs()->tabText(0), u"保养计划"_s);
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.texts().join(u'\n')));
        // Today the oil of 京A1 is overdue by km at least (its date may be far off or near).
        QVERIFY(column(w->plans(), frmbyjh::Item).contains(u"机油机滤"_s));
    }

    // The window opens on the first vehicle in use: a laid-up or scrapped one has no plan to
    // show; with none in use, on the first vehicle. The states are dated from the real day, as
    // the plan list keeps to the vehicles in use.
    void opensOnFirstVehicleInUse_data()
    {
        QTest::addColumn<QString>("states");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QStringList>("items");
        const QStringList first{u"机油机滤"_s, u"空气滤清器"_s}, second{u"机油机滤"_s};
        QTest::newRow("all in use") << QString() << u"京A1"_s << first;
        QTest::newRow("first laid up") << u"('京A1', -10, '停用')"_s << u"京A2"_s << second;
        QTest::newRow("first scrapped") << u"('京A1', -400, '报废')"_s << u"京A2"_s << second;
        QTest::newRow("laid up from a later day") << u"('京A1', 10, '停用')"_s << u"京A1"_s << first;
        QTest::newRow("laid up, in use again") << u"('京A1', -30, '停用'), ('京A1', -5, '在用')"_s << u"京A1"_s << first;
        QTest::newRow("none in use") << u"('京A1', -30, '停用'), ('京A2', -30, '报废')"_s << u"京A1"_s << QStringList();
    }
    void opensOnFirstVehicleInUse()
    {
        QFETCH(QString, states);
        QFETCH(QString, plate);
        QFETCH(QStringList, items);
        TestDatabase db;
        PromptLog log;
        smallFleet(db);
        if (!states.isEmpty()) {
            static const QRegularExpression offset(u"(-?\\d+), '"_s);
            QString rows = states;
            for (const auto &m : offset.globalMatch(states))
                rows.replace(m.captured(0), u"%1, '"_s.arg(day(QDate::currentDate().addDays(m.captured(1).toInt()))));
            db.exec(u"insert into 车辆状态 (车牌号码, 日期, 状态) values %1"_s.arg(rows));
        }
        frmdata data;
        frmbyjh w(data, [] { return Today; });
        w.show();
        QCOMPARE(w.plateChooser()->currentText(), plate);
        QStringList shown = column(w.plans(), frmbyjh::Item);
        shown.sort();
        QCOMPARE(shown, items);
        // Every vehicle can still be chosen.
        QCOMPARE(w.plateChooser()->findText(u"京A1"_s), 1);
        QCOMPARE(w.plateChooser()->findText(u"京A2"_s), 2);
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.texts().join(u'\n')));
    }

    // The readings and the services are listed for the vehicle chosen, whichever tab shows
    // while it is chosen; a vehicle registered at another desk since is found all the same.
    void tabsFollowTheVehicle()
    {
        TestDatabase db;
        PromptLog log;
        smallFleet(db);
        db.exec(u"insert into 保养记录 (车牌号码, 项目名称, 日期, 里程) values ('京A1', '机油机滤', %1, 10000),"
                "('京A2', '机油机滤', %2, 20000)"_s.arg(day(QDate(2027, 12, 1)), day(QDate(2028, 2, 1))));
        frmdata data;
        frmbyjh w(data, [] { return Today; });
        w.resize(1200, 800);
        w.show();
        // The other tabs' lists are made when their tab is first chosen.
        QVERIFY(!w.findChild<QTableWidget *>(u"readings"_s));
        QVERIFY(!w.findChild<QTableWidget *>(u"history"_s));
        QTableWidget *readings = nullptr, *services = nullptr;
        QTabBar *bar = w.tabs()->tabBar();
        const auto showTab = [&](int tab) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
            QCOMPARE(w.tabs()->currentIndex(), tab);
            readings = w.findChild<QTableWidget *>(u"readings"_s);
            services = w.findChild<QTableWidget *>(u"history"_s);
            // Made as the tab is chosen, the page's widgets show with it.
            const QList<QWidget *> made = w.tabs()->currentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            QVERIFY(!made.isEmpty());
            for (QWidget *m : made)
                QVERIFY2(m->isVisible(), qPrintable(m->metaObject()->className()));
        };
        showTab(2);
        QCOMPARE(column(services, 1), QStringList{u"京A1"_s});
        choosePlate(w, u"京A2"_s);
        QCOMPARE(column(services, 1), QStringList{u"京A2"_s});
        QCOMPARE(column(services, 3), QStringList{u"20000"_s});
        showTab(1);
        QCOMPARE(column(readings, 2), QStringList{u"21000"_s});
        choosePlate(w, u"京A1"_s);
        QCOMPARE(column(readings, 2), (QStringList{u"15200"_s, u"12200"_s}));
        QVERIFY(w.odometerLabel()->text().startsWith(u"当前里程 15200 km"_s));
        showTab(2);
        QCOMPARE(column(services, 1), QStringList{u"京A1"_s});
        showTab(3);
        QVERIFY(w.itemGrid()->dataset()->recordCount() > 0);

        db.exec(u"insert into 车辆登记 (车牌号码, 车辆类型) values ('京A0', '轿车')"_s);
        db.exec(u"insert into 保养计划 (车牌号码, 项目名称, 间隔公里, 暂停) values ('京A0', '轮胎换位', 10000, 0)"_s);
        showTab(0);
        QVERIFY(QMetaObject::invokeMethod(&w, "showVehicle", Q_ARG(QString, u"京A0"_s)));
        QCOMPARE(w.plateChooser()->currentText(), u"京A0"_s);
        QCOMPARE(w.plateChooser()->currentIndex(), 1);
        QCOMPARE(column(w.plans(), frmbyjh::Item), QStringList{u"轮胎换位"_s});
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.texts().join(u'\n')));
        QVERIFY(QMetaObject::invokeMethod(&w, "showVehicle", Q_ARG(QString, u"京X9"_s)));
        QCOMPARE(log.lastText(), u"车辆登记中没有车牌“京X9”。"_s);
    }

    // 到期提醒 lists the maintenance items beside the reminders, overdue first, with their kind,
    // remaining km and estimate, and the status bar counts them all.
    void reminderListAndStatusBar()
    {
        TestDatabase db;
        PromptLog log;
        smallFleet(db);
        frmdata data;
        provideWindows(data);
        MainWindowOptions options;
        options.startDialogs = false;
        options.upgrade.automaticDelayMs = -1;
        frmmain main(options);
        main.show();
        reminders::DeskOptions d;
        d.clock = [] { return QDateTime(Today, QTime(9, 0)); };
        reminders::Desk *desk = attachReminders(main, data, d);
        desk->loggedIn();
        QCOMPARE(desk->status()->text(), u"到期提醒: 3"_s);
        QVERIFY(desk->status()->styleSheet().contains(u"#D00000"_s));
        frmdue *w = desk->window();
        QVERIFY(w && w->isVisible());
        QTableWidget *t = w->table();
        // The reminder two days past; oil 200 km past (its date far off): overdue; the air filter
        // due in 19 days (30 ahead).
        QCOMPARE(column(t, 1), (QStringList{u"保险费提醒"_s, u"机油机滤"_s, u"空气滤清器"_s}));
        QCOMPARE(column(t, 5), (QStringList{u"提醒"_s, u"保养"_s, u"保养"_s}));
        QCOMPARE(column(t, 6), (QStringList{QString(), u"-200"_s, u"14800"_s}));
        QCOMPARE(t->item(1, 0)->background().color(), reminders::overdueColour());
        QCOMPARE(t->item(2, 0)->background().color(), reminders::dueColour());
        QCOMPARE(column(t, 3)[2], u"19"_s);
        QCOMPARE(column(t, 2)[2], u"2028-03-20"_s);
        // 15,200 - 12,200 over 60 days: 50 km a day; 14,800 km left: 296 days on.
        QCOMPARE(column(t, 7)[2], u"预计 %1"_s.arg(Today.addDays(296).toString(u"yyyy-MM-dd"_s)));

        // 打开提醒设置 on a maintenance row opens 保养计划 at that vehicle.
        t->selectRow(1);
        QTest::mouseClick(w->button(u"打开提醒设置"_s), Qt::LeftButton);
        QCoreApplication::processEvents();
        auto *plans = qobject_cast<frmbyjh *>(childReference(u"frmbyjh"_s).data());
        QVERIFY(plans);
        QCOMPARE(plans->plateChooser()->currentText(), u"京A1"_s);
        QVERIFY(plans->odometerLabel()->text().startsWith(u"当前里程 15200 km"_s));
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.texts().join(u'\n')));
    }

    // 完成保养 records the service (today and the current reading unless typed otherwise) and
    // moves the next due by the intervals from there; the count follows.
    void completeMovesNextDue_data()
    {
        QTest::addColumn<QString>("typedKm");
        QTest::addColumn<int>("daysBack");
        QTest::addColumn<QString>("nextKm");
        QTest::addColumn<QString>("nextDate");
        QTest::newRow("today at the reading") << QString() << 0 << u"20200"_s << u"2028-09-01"_s;
        QTest::newRow("done earlier, typed") << u"14900"_s << 10 << u"19900"_s << u"2028-08-20"_s;
    }
    void completeMovesNextDue()
    {
        QFETCH(QString, typedKm);
        QFETCH(int, daysBack);
        QFETCH(QString, nextKm);
        QFETCH(QString, nextDate);
        TestDatabase db;
        PromptLog log;
        smallFleet(db);
        frmdata data;
        QCOMPARE(maintenance::countDue(data.adoConn, Today).due, 2);
        frmbyjh w(data, [] { return Today; });
        w.resize(1200, 800);
        w.show();
        choosePlate(w, u"京A1"_s);
        const int row = rowOf(w.plans(), frmbyjh::Item, u"机油机滤"_s);
        clickRow(w.plans(), row);
        auto *km = qobject_cast<QLineEdit *>(w.control(u"serviceKm"_s));
        QCOMPARE(km->text(), u"15200"_s);
        if (!typedKm.isEmpty())
            typeKeys(km, typedKm);
        auto *date = qobject_cast<QDateEdit *>(w.control(u"serviceDate"_s));
        QCOMPARE(date->date(), Today);
        date->setDate(Today.addDays(-daysBack));
        typeKeys(w.control(u"serviceNote"_s), u"全合成"_s);
        click(&w, u"完成保养"_s);
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.texts().join(u'\n')));
        const int again = rowOf(w.plans(), frmbyjh::Item, u"机油机滤"_s);
        QCOMPARE(w.plans()->item(again, frmbyjh::NextKm)->text(), nextKm);
        QCOMPARE(w.plans()->item(again, frmbyjh::NextDate)->text(), nextDate);
        QCOMPARE(w.plans()->item(again, frmbyjh::State)->text(), QString());
        QCOMPARE(column(w.history(), 2), QStringList{u"机油机滤"_s});
        QCOMPARE(column(w.history(), 4), QStringList{u"全合成"_s});
        QCOMPARE(maintenance::countDue(data.adoConn, Today).due, 1);
    }

    // Typed readings: a lower one is shown and not taken; a wrong high one is set aside.
    void typedReadings()
    {
        TestDatabase db;
        PromptLog log;
        smallFleet(db);
        frmdata data;
        frmbyjh w(data, [] { return Today; });
        w.show();
        choosePlate(w, u"京A1"_s);
        w.tabs()->setCurrentIndex(1);
        typeKeys(w.control(u"readingKm"_s), u"900"_s);
        click(&w, u"录入读数"_s);
        QCOMPARE(log.shown.size(), 1);
        QVERIFY(log.lastText().contains(u"不作为当前里程采用"_s));
        QVERIFY(w.odometerLabel()->text().startsWith(u"当前里程 15200 km"_s));
        QVERIFY(w.odometerLabel()->text().contains(u"有 1 个读数倒退"_s));
        QCOMPARE(w.readingsTable()->item(0, 3)->text(), u"读数倒退（换表或录错？），不采用"_s);

        typeKeys(w.control(u"readingKm"_s), u"99999"_s);
        click(&w, u"录入读数"_s);
        QVERIFY(w.odometerLabel()->text().startsWith(u"当前里程 99999 km"_s));
        QCOMPARE(maintenance::countDue(data.adoConn, Today).overdue, 2);
        const int wrong = rowOf(w.readingsTable(), 2, u"99999"_s);
        clickRow(w.readingsTable(), wrong);
        click(&w, u"搁置/恢复"_s);
        QVERIFY(w.odometerLabel()->text().startsWith(u"当前里程 15200 km"_s));
        QCOMPARE(w.readingsTable()->item(rowOf(w.readingsTable(), 2, u"99999"_s), 3)->text(), u"已搁置，不采用"_s);
        QCOMPARE(maintenance::countDue(data.adoConn, Today).overdue, 1);
    }

    // Two desks complete the same item: it is recorded once, the second desk is told why.
    void twoDesksCompleteOnce()
    {
        TestDatabase db;
        PromptLog log;
        smallFleet(db);
        frmdata first, second;
        frmbyjh a(first, [] { return Today; }), b(second, [] { return Today; });
        a.show();
        b.show();
        for (frmbyjh *w : {&a, &b}) {
            choosePlate(*w, u"京A1"_s);
            clickRow(w->plans(), rowOf(w->plans(), frmbyjh::Item, u"机油机滤"_s));
        }
        click(&a, u"完成保养"_s);
        QVERIFY(log.shown.isEmpty());
        click(&b, u"完成保养"_s);
        QCOMPARE(log.shown.size(), 1);
        QVERIFY(log.lastText().contains(u"其他用户修改"_s));
        QCOMPARE(countOf(first.adoConn, u"select count(*) from 保养记录"_s), 1);
        // The refused desk shows what stands now.
        QCOMPARE(b.plans()->item(rowOf(b.plans(), frmbyjh::Item, u"机油机滤"_s), frmbyjh::LastKm)->text(), u"15200"_s);
    }

    // A repair saved for a vehicle whose 作业项目 names one of its plan items asks whether it
    // completes it; a yes records the service at the repair's date and odometer reading.
    void repairAsks_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<prompts::Answer>("answer");
        QTest::newRow("named, yes") << u"更换机油机滤，四轮定位"_s << true << prompts::Answer::Yes;
        QTest::newRow("named, no") << u"更换机油机滤"_s << true << prompts::Answer::No;
        QTest::newRow("not named") << u"补胎"_s << false << prompts::Answer::Yes;
    }
    void repairAsks()
    {
        QFETCH(QString, work);
        QFETCH(bool, asked);
        QFETCH(prompts::Answer, answer);
        TestDatabase db;
        PromptLog log;
        smallFleet(db);
        log.answers = {answer};
        frmdata data;
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto *editor = dynamic_cast<FeeEditor *>(QApplication::activeModalWidget());
            QVERIFY(editor);
            ran = true;
            typeKeys(editor->control(u"车牌号码"_s), u"京A1"_s);
            qobject_cast<QDateEdit *>(editor->control(u"日期"_s))->setDate(QDate(2028, 2, 28));
            typeKeys(editor->control(u"作业项目"_s), work);
            typeKeys(editor->control(u"里程表读数"_s), u"15100"_s);
            click(editor->saveButton());
            if (editor->isVisible())
                editor->reject();
        });
        feeKind(FeeKind::Fix).openEditor(data, EditorDialog::Mode::Add, nullptr);
        QVERIFY(ran);
        QCOMPARE(countOf(data.adoConn, u"select count(*) from 维修费用"_s), 1);
        QCOMPARE(log.shown.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(log.lastText(), u"维修作业项目“%1”中有 京A1 的保养项目“机油机滤”。\n记为 2028-02-28 完成“机油机滤”吗？（里程表读数 15100）"_s.arg(work));
        const bool recorded = asked && answer == prompts::Answer::Yes;
        QCOMPARE(countOf(data.adoConn, u"select count(*) from 保养记录 where 车牌号码 = '京A1' and 里程 = 15100 and 日期 = %1"_s.arg(day(QDate(2028, 2, 28)))),
                 recorded ? 1 : 0);
        QCOMPARE(countOf(data.adoConn, u"select 上次里程 from 保养计划 where 车牌号码 = '京A1' and 项目名称 = '机油机滤'"_s),
                 recorded ? 15100 : 10000);
    }

    // 车队概览's card counts the vehicles with an overdue item and opens the plans; 车辆档案
    // shows the vehicle's plan and services.
    void overviewAndVehicleFile()
    {
        TestDatabase db;
        PromptLog log;
        smallFleet(db);
        db.exec(u"insert into 保养记录 (车牌号码, 项目名称, 日期, 里程) values ('京A1', '机油机滤', %1, 10000)"_s.arg(day(QDate(2027, 12, 1))));
        frmdata data;
        provideWindows(data);
        MainWindowOptions options;
        options.startDialogs = false;
        options.upgrade.automaticDelayMs = -1;
        frmmain main(options);
        main.resize(1500, 950);
        main.show();
        auto *overview = qobject_cast<frmcdgl *>(main.openItem(u"车队概览"_s));
        QVERIFY(overview);
        QVERIFY(waitForJobs(overview));
        auto *card = overview->findChild<QPushButton *>(u"保养逾期"_s);
        QVERIFY(card);
        // 京A1's oil is past its kilometres, whatever the day.
        QCOMPARE(card->text(), u"保养逾期\n1 辆"_s);
        click(card);
        auto *plans = qobject_cast<frmbyjh *>(childReference(u"frmbyjh"_s).data());
        QVERIFY(plans);
        QCOMPARE(plans->plateChooser()->currentIndex(), 0);
        QCOMPARE(column(plans->plans(), frmbyjh::Item), QStringList{u"机油机滤"_s});

        auto *file = qobject_cast<frmclda *>(main.openItem(u"车辆档案"_s));
        QVERIFY(file);
        file->showPlate(u"京A1"_s);
        QVERIFY(waitForJobs(file));
        auto *summary = file->findChild<QLabel *>(u"maintenance"_s);
        QVERIFY(summary);
        QVERIFY2(summary->text().contains(u"机油机滤 下次 15000 km / 2028-06-01（已逾期）"_s), qPrintable(summary->text()));
        QVERIFY2(summary->text().contains(u"<b>保养记录</b>：2027-12-01 机油机滤 10000 km"_s), qPrintable(summary->text()));
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.texts().join(u'\n')));
    }

    // Plans come in through 导入数据 like the other lists; their next dates follow from the rows.
    void importPlans()
    {
        TestDatabase db;
        PromptLog log;
        smallFleet(db);
        const QString csv = db.folder() + u"/plans.csv"_s;
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(u"车牌号码,保养项目,间隔公里,间隔月数,上次日期,上次里程\n"
                    "京A2,刹车油,40000,24,2027-08-31,18000\n"
                    "京A2,轮胎换位,10000,,,\n"_s.toUtf8());
        }
        frmdata data;
        frmbyjh w(data, [] { return Today; });
        w.show();
        choosePlate(w, u"京A2"_s);
        log.files << csv;
        frmimport *dialog = startImport(data, u"保养计划"_s, &w);
        QVERIFY2(dialog, qPrintable(log.texts().join(u'\n')));
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        QVERIFY2(log.lastText().startsWith(u"已导入 2 行"_s), qPrintable(log.texts().join(u'\n')));
        QCOMPARE(countOf(data.adoConn, u"select count(*) from 保养计划 where 车牌号码 = '京A2' and 下次日期 = %1"_s.arg(day(QDate(2029, 8, 31)))), 1);
        // The window shows them at once: the rotation never done is due, first.
        QCOMPARE(column(w.plans(), frmbyjh::Item), (QStringList{u"轮胎换位"_s, u"刹车油"_s, u"机油机滤"_s}));
        QCOMPARE(column(w.plans(), frmbyjh::State)[0], u"未保养"_s);
        QCOMPARE(w.plans()->item(1, frmbyjh::NextDate)->text(), u"2029-08-31"_s);
    }

    // Repairs with their odometer readings imported through 导入数据 in one transaction: the
    // odometer the database keeps takes the latest, and the window and the count show it.
    void importedRepairsMoveTheOdometer()
    {
        TestDatabase db;
        PromptLog log;
        smallFleet(db);
        const QString csv = db.folder() + u"/repairs.csv"_s;
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(u"车牌号码,日期,里程表读数,合计金额\n"
                    "京A2,2028-02-20,24000,100\n"
                    "京A2,2028-02-25, 25500 ,80\n"
                    "京A1,2028-02-26,约16000,50\n"_s.toUtf8());
        }
        frmdata data;
        frmbyjh w(data, [] { return Today; });
        w.show();
        choosePlate(w, u"京A2"_s);
        QVERIFY(w.odometerLabel()->text().startsWith(u"当前里程 21000 km"_s));
        log.files << csv;
        frmimport *dialog = startImport(data, u"维修费用"_s, &w);
        QVERIFY2(dialog, qPrintable(log.texts().join(u'\n')));
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        QVERIFY2(log.lastText().startsWith(u"已导入 3 行"_s), qPrintable(log.texts().join(u'\n')));
        QCOMPARE(maintenance::odometerDifferences(data.adoConn.handle()), QStringList());
        choosePlate(w, u"京A1"_s);
        choosePlate(w, u"京A2"_s);
        QVERIFY2(w.odometerLabel()->text().startsWith(u"当前里程 25500 km"_s), qPrintable(w.odometerLabel()->text()));
        // 京A2's oil was done at 20,000: 25,500 is past 25,000. 京A1's latest repair reads no number.
        QCOMPARE(maintenance::countDue(data.adoConn, Today).overdue, 2);
        QCOMPARE(countOf(data.adoConn, u"select 里程 from 当前里程 where 车牌号码 = '京A1'"_s), 15200);
    }

    // A backup restored, one that keeps the odometer and one from before it: after the restart
    // the restore asks for, the kept odometer is that of the restored rows.
    void restoredBackupKeepsTheOdometer_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("a backup that keeps it") << false;
        QTest::newRow("a backup from before it") << true;
    }
    void restoredBackupKeepsTheOdometer()
    {
        QFETCH(bool, older);
        if (TestDatabase::onServer())
            return; // a server database is restored with the server's own tools
        TestDatabase db;
        PromptLog log;
        smallFleet(db);
        const QString backup = db.folder() + u"/backup.mdb"_s;
        {
            frmdata data;
            QVERIFY(maintenance::odometerKept(data.adoConn));
            data.adoConn.execute(u"insert into 使用记录 (车牌号码, 发车日期, 终止里程) values ('京A1', %1, 16000)"_s.arg(day(Today)));
        }
        QVERIFY(QFile::copy(db.path(), backup));
        if (older) {
            sqlite3 *raw = nullptr;
            QCOMPARE(sqlite3_open(backup.toUtf8().constData(), &raw), SQLITE_OK);
            QCOMPARE(sqlite3_exec(raw, "drop trigger 使用记录_当前里程_增; drop trigger 使用记录_当前里程_删; drop trigger 使用记录_当前里程_改;"
                                       "drop table 当前里程; insert into 使用记录 (车牌号码, 发车日期, 终止里程) values ('京A1', 0, 17000)",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(raw);
        }
        {
            frmdata data;
            data.adoConn.execute(u"delete from 使用记录 where 车牌号码 = '京A1'"_s);
            QCOMPARE(data.adoConn.restoreFrom(backup), Connection::Restore::Done);
            // Until the restart the statements read the rows where nothing is kept.
            QCOMPARE(maintenance::odometerKept(data.adoConn), !older);
            QCOMPARE(maintenance::countDue(data.adoConn, Today).overdue, 1);
        }
        frmdata restarted;
        QVERIFY(maintenance::odometerKept(restarted.adoConn));
        QCOMPARE(maintenance::odometerDifferences(restarted.adoConn.handle()), QStringList());
        QCOMPARE(countOf(restarted.adoConn, u"select 里程 from 当前里程 where 车牌号码 = '京A1'"_s), older ? 17000 : 16000);
    }

    // 保养通知单: the chosen vehicle's due items through the print preview.
    void noticePrint()
    {
        TestDatabase db;
        PromptLog log;
        smallFleet(db);
        frmdata data;
        frmbyjh w(data, [] { return Today; });
        w.show();
        choosePlate(w, u"京A1"_s);
        const QString pdf = db.folder() + u"/notice.pdf"_s;
        QVERIFY(printThroughPreview(w.button(u"打印通知单"_s), pdf));
        QProcess text;
        text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
        QVERIFY(text.waitForFinished(60000));
        const QString page =
            QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).replace(u'⻋', u'车').simplified();
        // The reader loses the digits of the title's font; the rows keep theirs.
        for (const QString &part : {u"保养通知单 车牌"_s, u"当前里程"_s, u"机油机滤 已逾期 15000 2028-06-01 -200 92"_s,
                                    u"空气滤清器 到期 30000 2028-03-20 14800 19"_s})
            QVERIFY2(page.contains(part), qPrintable(part + u"\n"_s + page));
        // Not due items stay off the notice.
        choosePlate(w, u"京A2"_s);
        log.clear();
        click(&w, u"打印通知单"_s);
        QCOMPARE(log.lastText(), u"京A2 没有到期的保养项目。"_s);
    }
};

QTEST_MAIN(MaintenanceTest)
#include "tst_maintenance.moc"
