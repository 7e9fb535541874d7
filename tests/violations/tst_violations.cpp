/*
 * Tests the violation register 违章登记: the scoring year over which a driver's points count, adding
 * rows through the frmviolationadd editor, points totals and the row colours they give, the filter
 * bar and export, and overdue unprocessed violations in the reminders. Each test uses a Fixture
 * with three plates and the drivers 张三 and 李四. The editor is driven by steps queued with whenShown
 * just before the click that opens it. Dates and times go into SQL as day numbers made by day().
 */
#include "datagrid.h"
#include "datamodule.h"
#include "datetime.h"
#include "due.h"
#include "filterbar.h"
#include "frmdue.h"
#include "frmviolationadd.h"
#include "frmviolations.h"
#include "testsupport.h"
#include "violations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// First column of the first row as text, or an empty string when the query gives no rows.
QString scalar(frmdata &data, const QString &sql)
{
    Dataset ds(&data.adoConn, QStringLiteral("check"));
    ds.setSql(sql);
    ds.open();
    return ds.isEmpty() ? QString() : ds.field(0).asString();
}

QString day(const QDate &d) { return QString::number(qint64(days::fromDate(d))); }

// Runs steps on the violation editor once it is shown modally.
void whenShown(std::function<void(frmviolationadd &)> steps)
{
    // The zero-delay timer fires inside the modal loop of the editor opened by the caller's next
    // click. A failed QVERIFY returns only from the lambda.
    QTimer::singleShot(0, [steps] {
        auto *editor = qobject_cast<frmviolationadd *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        steps(*editor);
        // Rejecting an editor the steps left open lets the opening click return.
        if (editor->isVisible())
            editor->reject();
    });
}

// Gives an empty list when the widget is not a combo box, since the null check is part of the loop
// condition.
QStringList itemsOf(QWidget *w)
{
    auto *box = qobject_cast<QComboBox *>(w);
    QStringList items;
    for (int i = 0; box && i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

struct Fixture {
    TestDatabase db;
    PromptLog log;
    // data is a direct member, so it is built before the constructor body runs. The plates and
    // drivers are therefore inserted after frmdata exists.
    frmdata data;
    Fixture()
    {
        db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A00001'), ('京A00002'), ('京A00003')"));
        db.exec(QStringLiteral("insert into 驾驶人员 (姓名) values ('张三'), ('李四')"));
    }
};

} // namespace

class ViolationsTest : public QObject {
    Q_OBJECT
private slots:
    void scoringYear_data()
    {
        QTest::addColumn<QDate>("issued");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("start");
        // Without an issue date the scoring year is the calendar year, starting 1 January of
        // today's year.
        QTest::newRow("unknown issue: calendar year") << QDate() << QDate(2026, 5, 6) << QDate(2026, 1, 1);
        QTest::newRow("anniversary passed") << QDate(2015, 3, 10) << QDate(2026, 5, 6) << QDate(2026, 3, 10);
        // This year's anniversary (1 August) is still ahead, so the year began on last year's,
        // 2025-08-01.
        QTest::newRow("anniversary ahead") << QDate(2015, 8, 1) << QDate(2026, 5, 6) << QDate(2025, 8, 1);
        QTest::newRow("on the anniversary") << QDate(2015, 5, 6) << QDate(2026, 5, 6) << QDate(2026, 5, 6);
        // 2027 has no 29 February, so the anniversary falls on the 28th, which 1 March has passed.
        QTest::newRow("issued 29 February") << QDate(2016, 2, 29) << QDate(2027, 3, 1) << QDate(2027, 2, 28);
        // An issue date after today is treated like an unknown one.
        QTest::newRow("issued in the future") << QDate(2027, 1, 1) << QDate(2026, 5, 6) << QDate(2026, 1, 1);
    }
    void scoringYear()
    {
        QFETCH(QDate, issued);
        QFETCH(QDate, today);
        QFETCH(QDate, start);
        QCOMPARE(violations::scoringYearStart(issued, today), start);
    }

    // Adding through the editor: the driver comes from the trip covering the time, the state
    // starts as 未处理, and what the table refuses keeps the editor open with the typed row.
    void addThroughTheEditor()
    {
        Fixture f;
        const QDate today = QDate::currentDate();
        // Times are stored as fractions of a day: 0.3333333333 is 8/24, 08:00, and 0.7083333333 is
        // 17/24, 17:00.
        const QDate tripDay = today.addDays(-3);
        // A trip from 08:00 to 17:00 by 李四; another vehicle's trip at the same time by 张三.
        f.db.exec(QStringLiteral("insert into 使用记录 (车牌号码, 发车日期, 发车时间, 截止日期, 截止时间, 驾驶员) values "
                                 "('京A00001', %1, 0.3333333333, %1, 0.7083333333, '李四'), "
                                 "('京A00002', %1, 0.3333333333, %1, 0.7083333333, '张三')")
                      .arg(day(tripDay)));
        frmviolations reg(f.data);
        reg.show();
        // The signal is expected once for each row written, two in all.
        QSignalSpy changed(&reg, &frmviolations::changed);
        const QString at = tripDay.toString(u"yyyy-MM-dd"_s);
        whenShown([&](frmviolationadd &e) {
            // The driver box offers every driver, in the order 张三, 李四.
            QCOMPARE(itemsOf(e.control(u"驾驶员"_s)), (QStringList{u"张三"_s, u"李四"_s}));
            QCOMPARE(qobject_cast<QComboBox *>(e.control(u"处理状态"_s))->currentText(), u"未处理"_s);
            typeKeys(e.control(u"发生时间"_s), at + u" 10:15"_s);
            typeKeys(e.control(u"车牌号码"_s), u"京A00001"_s);
            // Leaving the plate field looks up the trip covering 10:15 on that plate. That finds
            // 李四, not 张三, whose trip at the same time is on another vehicle.
            QTest::keyClick(e.control(u"车牌号码"_s), Qt::Key_Tab);
            QCOMPARE(qobject_cast<QComboBox *>(e.control(u"驾驶员"_s))->currentText(), u"李四"_s);
            typeKeys(e.control(u"违章行为"_s), u"超速20%以下"_s);
            typeKeys(e.control(u"罚款"_s), u"200"_s);
            typeKeys(e.control(u"扣分"_s), u"3"_s);
            // Confirm writes the row without any prompt and keeps the editor open for the next
            // row.
            click(e.confirmButton());
            QVERIFY(f.log.shown.isEmpty());
            // Outside every trip the driver stays empty; a negative fine is refused.
            typeKeys(e.control(u"发生时间"_s), at + u" 19:00"_s);
            typeKeys(e.control(u"车牌号码"_s), u"京A00001"_s);
            QTest::keyClick(e.control(u"车牌号码"_s), Qt::Key_Tab);
            QCOMPARE(qobject_cast<QComboBox *>(e.control(u"驾驶员"_s))->currentText(), QString());
            typeKeys(e.control(u"罚款"_s), u"-50"_s);
            click(e.saveButton());
            QCOMPARE(f.log.shown.size(), 1);
            QVERIFY(e.isVisible());
            // After the one refusal prompt the editor is still shown and keeps the typed -50, so
            // the row can be corrected.
            QCOMPARE(qobject_cast<QLineEdit *>(e.control(u"罚款"_s))->text(), u"-50"_s);
            typeKeys(e.control(u"罚款"_s), u"100"_s);
            click(e.saveButton());
            // Save writes the corrected row and closes the editor.
            QVERIFY(!e.isVisible());
        });
        click(&reg, u"添加"_s);
        QCOMPARE(scalar(f.data, u"select count(*) from 违章登记"_s), u"2"_s);
        QCOMPARE(scalar(f.data, u"select 驾驶员 from 违章登记 where 罚款 = 200"_s), u"李四"_s);
        QCOMPARE(scalar(f.data, u"select count(*) from 违章登记 where coalesce(驾驶员, '') = '' and 罚款 = 100 and 处理状态 = '未处理'"_s),
                 u"1"_s);
        QCOMPARE(reg.rows().recordCount(), 2);
        QCOMPARE(changed.size(), 2);
    }

    // A driver's points over his scoring year, the mark at 9 and 12, and the filter.
    void pointsAndFilter()
    {
        Fixture f;
        const QDate today = QDate::currentDate();
        // 张三's licence anniversary was 10 days ago: what came before it no longer counts.
        const QDate issued = today.addDays(-10).addYears(-8);
        f.db.exec(u"update 驾驶人员 set 领证日期 = %1 where 姓名 = '张三'"_s.arg(day(issued)));
        // 张三: 6 points 20 days ago (before the anniversary, so not counted), 6 points 5 days ago
        // and 3 yesterday, giving 6 + 3 = 9. 李四: 9 yesterday. The 已处理 row still counts, so the
        // processing state does not remove points.
        f.db.exec(u"insert into 违章登记 (发生时间, 车牌号码, 驾驶员, 罚款, 扣分, 处理状态) values "
                  "(%1, '京A00001', '张三', 200, 6, '已缴款'), (%2, '京A00001', '张三', 200, 6, '已处理'), "
                  "(%3, '京A00002', '张三', 100, 3, '未处理'), (%3, '京A00002', '李四', 50, 9, '未处理')"_s
                      .arg(day(today.addDays(-20)), day(today.addDays(-5)), day(today.addDays(-1))));
        frmviolations reg(f.data);
        reg.show();
        const QHash<QString, int> points = violations::currentPoints(f.data.adoConn, today);
        QCOMPARE(points.value(u"张三"_s), 9);
        QCOMPARE(points.value(u"李四"_s), 9);
        DataGrid *grid = reg.grid();
        for (int row = 0; row < reg.rows().recordCount(); ++row)
            QCOMPARE(grid->rowBackground(row), violations::pointsColour(9));
        reg.rows().first();
        QVERIFY(reg.pointsLine()->text().contains(u"张三"_s));
        QVERIFY(reg.pointsLine()->text().contains(u"9 分"_s));
        // Three more points for 李四 make 12: red.
        f.db.exec(u"insert into 违章登记 (发生时间, 车牌号码, 驾驶员, 罚款, 扣分, 处理状态) values "
                  "(%1, '京A00003', '李四', 200, 3, '未处理')"_s.arg(day(today)));
        // With the plate filter off, the query takes every row, now five with 李四's new one.
        reg.filter()->plateBox()->setChecked(false);
        click(reg.filter()->queryButton());
        QCOMPARE(reg.rows().recordCount(), 5);
        reg.rows().last();
        // Row 4 is 李四's, and his total is now 9 + 3 = 12.
        QCOMPARE(grid->rowBackground(4), violations::pointsColour(12));
        QVERIFY(violations::pointsColour(12) != violations::pointsColour(9));
        // By plate, and by time with the whole last day.
        click(reg.filter()->plateBox());
        reg.filter()->plates()->setCurrentText(u"京A00002"_s);
        click(reg.filter()->queryButton());
        // Only the two rows from yesterday are on 京A00002.
        QCOMPARE(reg.rows().recordCount(), 2);
        click(reg.filter()->plateBox());
        click(reg.filter()->dateBox());
        reg.filter()->startDate()->setDate(today.addDays(-5));
        reg.filter()->endDate()->setDate(today.addDays(-1));
        click(reg.filter()->queryButton());
        // The row from 5 days ago plus the two from yesterday: the end date includes its whole
        // day.
        QCOMPARE(reg.rows().recordCount(), 3);
        click(&reg, u"保存成Excel"_s);
        // Export asks for a file through the prompt layer, with 违章登记 as the preset name.
        QCOMPARE(f.log.fileRequests.size(), 1);
        QCOMPARE(f.log.fileRequests.last().presetName, u"违章登记"_s);
    }

    // Unprocessed violations older than the advance days are due; processed ones never.
    void overdueViolations()
    {
        Fixture f;
        const QDate today = QDate::currentDate();
        const int advance = violations::AdvanceDays;
        // 京A00001 is unprocessed and one day older than the advance days; 京A00002 is exactly that
        // old; 京A00003 is old but already processed.
        f.db.exec(u"insert into 违章登记 (发生时间, 车牌号码, 驾驶员, 违章行为, 处理状态) values "
                  "(%1, '京A00001', '张三', '闯红灯', '未处理'), (%2, '京A00002', '李四', '违停', '未处理'), "
                  "(%1, '京A00003', '李四', '超速', '已处理')"_s
                      .arg(day(today.addDays(-advance - 1)), day(today.addDays(-advance))));
        // In 到期提醒 under the reminders, and in the count the status bar and the pop-up use.
        frmdue window(f.data.adoConn, [] { return QDate::currentDate(); });
        window.show();
        window.reload();
        // No rows come from the reminders table; violations appear in the window's separate list.
        QCOMPARE(window.rowCount(), 0);
        QListWidget *listed = window.violations();
        QVERIFY(listed->isVisible());
        QCOMPARE(listed->count(), 1);
        // Only 京A00001 is listed. Its entry starts with the plate and names the violation.
        QVERIFY(listed->item(0)->text().startsWith(u"京A00001"_s));
        QVERIFY(listed->item(0)->text().contains(u"闯红灯"_s));
        const reminders::Count count = reminders::countDue(f.data.adoConn, today);
        QCOMPARE(count.due, 1);
        // The one due violation also counts as overdue.
        QCOMPARE(count.overdue, 1);
        // Once processed it leaves the list.
        f.db.exec(u"update 违章登记 set 处理状态 = '已缴款' where 车牌号码 = '京A00001'"_s);
        window.reload();
        // 已缴款 counts as processed, so the list empties and is hidden, and nothing stays due.
        QVERIFY(!listed->isVisible());
        QCOMPARE(reminders::countDue(f.data.adoConn, today).due, 0);
    }
};

QTEST_MAIN(ViolationsTest)
#include "tst_violations.moc"
