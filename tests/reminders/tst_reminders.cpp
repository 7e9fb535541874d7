/*
 * Tests the reminders window frmwarning opened as a maximised child of a QMdiArea. Each test
 * builds a Fixture (a test database holding two plates, a PromptLog, a frmdata and a shown MDI
 * area), seeds the warning table with SQL, opens the window and reads the grid through remaining()
 * or the edit panel's controls. The checks cover three things: the remaining days recomputed at
 * each opening, a reminder added in the panel getting its days only at the next opening, and the
 * plate list after a minimise and restore.
 */
#include "datagrid.h"
#include "datamodule.h"
#include "dbcontrols.h"
#include "editorpanel.h"
#include "frmwarning.h"
#include "testsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>

namespace {

void type(QWidget *control, const QString &text)
{
    typeKeys(control, text);
}

QString days(int fromToday)
{
    // The result is SQL text, not a value: it is spliced unquoted into the insert, so the database
    // evaluates it when the row is written. Data rows pair days(n) with a shown value of n; for
    // example days(-3) ends in "+ -3)" and expects the grid to show -3.
    return QStringLiteral("(julianday('now','localtime','start of day') - 2415018.5 + %1)").arg(fromToday);
}

// The remaining days the grid shows for each reminder, by its remark.
QHash<QString, QString> remaining(frmwarning &w)
{
    // Keys by the remark in column 7 and stores the days in column 4. A duplicate remark keeps
    // only the last row's value, and a remark with no row reads back through value() as an empty
    // QString.
    QHash<QString, QString> shown;
    for (int row = 0; row < w.tbl1.recordCount(); ++row)
        shown.insert(w.grid()->cellText(row, 7), w.grid()->cellText(row, 4));
    return shown;
}

// Members are built in declaration order, so the database and its two plates exist before frmdata
// and any window is made.
struct Fixture {
    TestDatabase db;
    PromptLog log;
    frmdata data;
    QMdiArea area;
    Fixture()
    {
        // These two plates are the two combo items that platesAreNotDoubledByARestore counts
        // before it adds a third.
        db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A00001'), ('京A00002')"));
        area.resize(1000, 700);
        // The area is shown so that the maximised child is really visible and the focusWidget()
        // checks have a window to look at.
        area.show();
    }
    // Opens the window as the main window does: a maximised MDI child.
    QMdiSubWindow *open(frmwarning *w)
    {
        QMdiSubWindow *frame = area.addSubWindow(w);
        // With this attribute, closing the frame also deletes it, which the second opening in
        // newReminderWaitsForTheNextOpening relies on.
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->showMaximized();
        // Making the area the active window lets a focus check see which child control holds the
        // focus.
        QApplication::setActiveWindow(&area);
        return frame;
    }
};

} // namespace

class RemindersTest : public QObject {
    Q_OBJECT
private slots:
    void remainingDaysAtEachOpening_data()
    {
        QTest::addColumn<QString>("expires");
        QTest::addColumn<QString>("shown");
        // The 999 stored by the test body must be replaced by the value computed at opening. The
        // "no date" row stores SQL null and expects an empty cell.
        QTest::newRow("today") << days(0) << QStringLiteral("0");
        QTest::newRow("three days ago") << days(-3) << QStringLiteral("-3");
        QTest::newRow("in ten days") << days(10) << QStringLiteral("10");
        QTest::newRow("no date") << QStringLiteral("null") << QString();
    }
    void remainingDaysAtEachOpening()
    {
        QFETCH(QString, expires);
        QFETCH(QString, shown);
        Fixture f;
        // A stale value that the opening must replace.
        f.db.exec(QStringLiteral("insert into warning (orderID, carID, expiretime, remaindays, remark) values "
                                 "('01', '京A00001', %1, 999, 'r')").arg(expires));
        auto *w = new frmwarning(f.data);
        f.open(w);
        QCOMPARE(remaining(*w).value(QStringLiteral("r")), shown);
        // After opening, the focus is expected on the 添加 button.
        QCOMPARE(w->window()->focusWidget(), w->button(QStringLiteral("添加")));
    }

    void newReminderWaitsForTheNextOpening()
    {
        Fixture f;
        auto *w = new frmwarning(f.data);
        f.open(w);
        // An empty table: the first number is 01.
        click(w->button(QStringLiteral("添加")));
        QVERIFY(w->panel()->isVisible());
        QCOMPARE(qobject_cast<QLineEdit *>(w->control(QStringLiteral("orderID")))->text(), QStringLiteral("01"));
        QCOMPARE(w->window()->focusWidget(), w->control(QStringLiteral("warningItem")));
        type(w->control(QStringLiteral("warningItem")), QStringLiteral("年检提醒"));
        type(w->control(QStringLiteral("carID")), QStringLiteral("沪Z99999"));
        qobject_cast<QDateEdit *>(w->control(QStringLiteral("expiretime")))->setDate(QDate::currentDate().addDays(5));
        // Enter in the number moves to the item; in the remark it posts.
        QWidget *order = w->control(QStringLiteral("orderID"));
        order->setFocus();
        // Return in the number field only moves the focus on; it does not post.
        QTest::keyClick(order, Qt::Key_Return);
        QCOMPARE(w->window()->focusWidget(), w->control(QStringLiteral("warningItem")));
        QWidget *remark = w->control(QStringLiteral("remark"));
        type(remark, QStringLiteral("r"));
        QTest::keyClick(remark, Qt::Key_Return);
        // The post leaves the panel open, ready with the next number 02.
        QCOMPARE(qobject_cast<QLineEdit *>(w->control(QStringLiteral("orderID")))->text(), QStringLiteral("02"));
        click(w->panel()->findChild<QPushButton *>(QStringLiteral("取消")));
        QCOMPARE(w->tbl1.recordCount(), 1);
        // The posted row has no remaining days yet, because the days are computed only when the
        // window opens.
        QCOMPARE(remaining(*w).value(QStringLiteral("r")), QString());
        QCOMPARE(w->grid()->cellText(0, 1), QStringLiteral("年检提醒"));
        QCOMPARE(w->grid()->cellText(0, 2), QStringLiteral("沪Z99999"));

        // Closed and opened again: the days are there.
        w->closeWindow();
        // The deferred deletion is flushed so that the first window is gone before the second one
        // opens on the same frmdata.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *again = new frmwarning(f.data);
        f.open(again);
        // The 5 comes from the expiry date set in the panel, today plus five days.
        QCOMPARE(remaining(*again).value(QStringLiteral("r")), QStringLiteral("5"));
    }

    void platesAreNotDoubledByARestore()
    {
        Fixture f;
        auto *w = new frmwarning(f.data);
        QMdiSubWindow *frame = f.open(w);
        auto *plates = qobject_cast<QComboBox *>(w->control(QStringLiteral("carID")));
        QCOMPARE(plates->count(), 2);
        f.db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A00003')"));
        // Minimised and restored by the user: two separate actions.
        QCoreApplication::processEvents();
        frame->showMinimized();
        QCoreApplication::processEvents();
        frame->showMaximized();
        QVERIFY(w->isVisible());
        // Three items, not five: a reload that appended the current plates to the two already
        // shown would give 2 + 3.
        QCOMPARE(plates->count(), 3);
        QCOMPARE(plates->itemText(2), QStringLiteral("京A00003"));
    }
};

QTEST_MAIN(RemindersTest)
#include "tst_reminders.moc"
