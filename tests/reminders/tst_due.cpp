/*
 * Qt Test suite for the due-reminder feature, checking the per-row urgency rule, the one-query
 * count, the "到期提醒" pop-up's order, colours, filters and buttons, and the status-bar count that
 * follows edits in the reminder list. The helpers write warning rows as SQL inserts dated relative
 * to a chosen day, so each expected result follows from day offsets. Program builds the whole
 * start-up path: data module, windows, main window with the reminder desk, splash and login. It
 * can also hand the desk a clock that a test moves forward. Most tests open a TestDatabase and a
 * PromptLog first, and init clears stored settings before each test so no state carries over
 * between them.
 */
#include "datagrid.h"
#include "datamodule.h"
#include "datetime.h"
#include "due.h"
#include "editorpanel.h"
#include "frmdue.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "frmwarning.h"
#include "reminderdesk.h"
#include "settings.h"
#include "testsupport.h"
#include "windows.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QtTest>

namespace {

// A fixed day for the tests that set the clock: the day after a 29 February.
const QDate Today(2028, 3, 1);

// Prints the day number with 17 significant digits, enough for a double to survive the trip
// through SQL text unchanged.
QString day(const QDate &date)
{
    return QString::number(days::fromDate(date), 'g', 17);
}

// One reminder row; expires counts days from the day given (null: no date).
QString reminderRow(const QString &remark, std::optional<int> expires, const QString &advance, const QString &active,
                    const QDate &today = Today, double timeOfDay = 0)
{
    // Adds timeOfDay to the day number, so 0.75 puts the expiry later on the same day, as the
    // today-evening case needs. A missing offset becomes the SQL literal null.
    const QString expiry = expires ? QString::number(days::fromDate(today.addDays(*expires)) + timeOfDay, 'g', 17)
                                   : QStringLiteral("null");
    // The carID is 京A plus the first five characters of the remark ("overdue10" gives 京Aoverd),
    // which the plate filter matches. The advance and active values go in unquoted, so callers
    // pass quoted text, a number or null.
    return QStringLiteral("insert into warning (orderID, warningItem, carID, expiretime, warningdays, iswarning, remark) "
                          "values ('01', '保险费提醒', '京A%1', %2, %3, %4, '%5')")
        .arg(remark.size() > 5 ? remark.left(5) : remark, expiry, advance, active, remark);
}

// Wraps the text in single quotes for use as an SQL string literal; nothing inside is escaped.
QString quoted(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The remarks the pop-up lists, in order.
QStringList listed(const frmdue &w)
{
    // Column 4 of the pop-up's table holds each row's remark, so this gives the order the rows
    // were listed in.
    QStringList out;
    for (int r = 0; r < w.table()->rowCount(); ++r)
        out << w.table()->item(r, 4)->text();
    return out;
}

// The program as it starts: data module, windows, main window with the reminding, splash and login.
struct Program {
    // The administrator password stored before login and typed by logIn.
    static inline const QString Password = QStringLiteral("9137");
    frmdata data;
    std::unique_ptr<frmmain> main;
    // Set from attachReminders in the constructor. The accessors below read the pop-up and the
    // status label through it.
    reminders::Desk *desk = nullptr;
    // Returned by the desk's clock when a start time is given. Assigning it later moves the desk's
    // time, as the midnight test does.
    QDateTime now;

    // With the default invalid start no clock is set, so the desk keeps its default and tests date
    // their rows from QDate::currentDate().
    explicit Program(const QDateTime &start = {})
        : now(start)
    {
        settings::reload(); // a new start reads the desk's settings anew
        // An office past its first login: the initial password has been replaced.
        UserStore(data.adoConn).setPassword(QStringLiteral("管理员"), Password);
        provideWindows(data);
        MainWindowOptions o;
        // A one-millisecond splash lets the login dialog appear at once.
        o.splashMs = 1;
        o.upgrade.automaticDelayMs = -1;
        main = std::make_unique<frmmain>(o);
        main->resize(1200, 800);
        reminders::DeskOptions d;
        if (start.isValid())
            d.clock = [this] { return now; };
        // A short day-check interval, so a day change made through now is seen within the test's
        // short waits.
        d.dayCheckMs = 20;
        desk = attachReminders(*main, data, d);
    }
    ~Program()
    {
        // Destroys the main window first and then runs pending deferred deletions, so objects
        // queued with deleteLater go while data still exists and not in a later test's event loop.
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Shows the main window and logs in as the administrator, with the keys and the button.
    bool logIn()
    {
        // The login dialog only exists once the window is shown and the splash ends. A 5 ms timer
        // therefore polls for a visible frmlogin, stops itself so it types only once, then enters
        // the password and clicks OK.
        bool done = false;
        QTimer typist;
        typist.setInterval(5);
        QObject::connect(&typist, &QTimer::timeout, [&] {
            auto *login = main->findChild<frmlogin *>();
            if (!login || !login->isVisible())
                return;
            typist.stop();
            QTest::keyClicks(login->password, Password);
            QTest::mouseClick(login->okButton, Qt::LeftButton);
            done = true;
        });
        typist.start();
        main->show();
        QElapsedTimer waited;
        waited.start();
        // Gives up after 10 s, so a login that never appears makes logIn return false instead of
        // hanging.
        while (!done && waited.elapsed() < 10000)
            QTest::qWait(10);
        // Lets the events queued by the login's OK run, such as the pop-up opening, before the
        // caller checks.
        QCoreApplication::processEvents();
        return done;
    }

    // Null both when no pop-up exists and when it is hidden, so tests use it for presence and
    // absence alike.
    frmdue *popUp() const
    {
        frmdue *w = desk->window();
        return w && w->isVisible() ? w : nullptr;
    }
    // Empty while the status label is hidden, as before login.
    QString status() const { return desk->status()->isVisible() ? desk->status()->text() : QString(); }
    // Red is detected by that colour string in the label's style sheet.
    bool statusRed() const { return desk->status()->styleSheet().contains(QLatin1String("#D00000")); }
};

} // namespace

class DueTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test; removing the settings file drops any quiet-for-today choice a
    // previous test stored.
    void init()
    {
        settings::reload();
        QFile::remove(settings::filePath());
    }

    // Each reminder against the day: which alert, in what order, and the one-statement count agrees.
    void whatIsDue()
    {
        // Expected rule, as the cases show: a switched-on row is Overdue once its date has passed,
        // Due from 0 up to its advance days ahead, and None beyond that. A null advance counts as
        // 0, so today is due and tomorrow is not. The switch word may carry surrounding blanks but
        // must be exactly 是, and a row with no date is never due.
        TestDatabase db;
        PromptLog log;
        struct Case {
            QString remark;
            std::optional<int> expires;
            QString advance, active;
            reminders::Urgency urgency;
            double timeOfDay = 0;
        };
        using U = reminders::Urgency;
        const QList<Case> cases{
            {QStringLiteral("overdue10"), -10, QStringLiteral("5"), quoted(QStringLiteral("是")), U::Overdue},
            {QStringLiteral("overdue1"), -1, QStringLiteral("0"), quoted(QStringLiteral("是")), U::Overdue},
            {QStringLiteral("today"), 0, QStringLiteral("0"), quoted(QStringLiteral("是")), U::Due},
            {QStringLiteral("today-evening"), 0, QStringLiteral("0"), quoted(QStringLiteral("是")), U::Due, 0.75},
            {QStringLiteral("within"), 5, QStringLiteral("5"), quoted(QStringLiteral("是")), U::Due},
            {QStringLiteral("outside"), 6, QStringLiteral("5"), quoted(QStringLiteral("是")), U::None},
            {QStringLiteral("blanks"), 2, QStringLiteral("3"), quoted(QStringLiteral(" 是 ")), U::Due},
            {QStringLiteral("off"), -3, QStringLiteral("5"), quoted(QStringLiteral("否")), U::None},
            {QStringLiteral("empty-switch"), -3, QStringLiteral("5"), quoted(QString()), U::None},
            {QStringLiteral("null-switch"), -3, QStringLiteral("5"), QStringLiteral("null"), U::None},
            {QStringLiteral("other-word"), -3, QStringLiteral("5"), quoted(QStringLiteral("是的")), U::None},
            {QStringLiteral("no-advance-today"), 0, QStringLiteral("null"), quoted(QStringLiteral("是")), U::Due},
            {QStringLiteral("no-advance-tomorrow"), 1, QStringLiteral("null"), quoted(QStringLiteral("是")), U::None},
            {QStringLiteral("no-date"), std::nullopt, QStringLiteral("30"), quoted(QStringLiteral("是")), U::None},
        };
        for (const Case &c : cases)
            db.exec(reminderRow(c.remark, c.expires, c.advance, c.active, Today, c.timeOfDay));
        // A stored remaining days value is never read.
        db.exec(QStringLiteral("update warning set remaindays = -99"));

        // A fresh data module reads back the rows just written, as the program would.
        frmdata data;
        Dataset rows(&data.adoConn, QStringLiteral("rows"));
        rows.setSql(QStringLiteral("select * from warning"));
        rows.open();
        int due = 0, overdue = 0;
        for (int p = 0; p < rows.recordCount(); ++p) {
            const auto value = [&](const char *column) { return rows.valueAt(p, rows.fieldByName(QLatin1String(column)).index()); };
            const QString remark = value("remark").toString();
            // Matches each stored row back to its case through the remark, which is unique in the
            // table.
            const auto c = std::find_if(cases.begin(), cases.end(), [&](const Case &x) { return x.remark == remark; });
            QCOMPARE(reminders::urgency(value("expiretime"), value("warningdays"), value("iswarning"), Today), c->urgency);
            // due counts Due and Overdue alike: 7 of the cases here, 2 of them overdue.
            due += c->urgency != U::None;
            overdue += c->urgency == U::Overdue;
        }
        // countDue must agree with the per-row rule applied one row at a time above.
        const reminders::Count count = reminders::countDue(data.adoConn, Today);
        QCOMPARE(count.due, due);
        QCOMPARE(count.overdue, overdue);

        frmdue w(data.adoConn, [] { return Today; });
        w.reload();
        // Ordered by expiry: the offsets -10, -1, 0, 0, 0.75, 2 and 5 days.
        QCOMPARE(listed(w), (QStringList{QStringLiteral("overdue10"), QStringLiteral("overdue1"), QStringLiteral("no-advance-today"),
                                         QStringLiteral("today"), QStringLiteral("today-evening"), QStringLiteral("blanks"),
                                         QStringLiteral("within")}));
        // Column 3 shows "overdue N days", "due today", or the remaining days (5 for within);
        // column 2 shows the expiry as yyyy-MM-dd.
        QCOMPARE(w.table()->item(0, 3)->text(), QStringLiteral("已过期 10 天"));
        QCOMPARE(w.table()->item(3, 3)->text(), QStringLiteral("今天到期"));
        QCOMPARE(w.table()->item(6, 3)->text(), QStringLiteral("5"));
        QCOMPARE(w.table()->item(0, 2)->text(), Today.addDays(-10).toString(QStringLiteral("yyyy-MM-dd")));
        // The list's colours by the same rule: overdue red, due (within the advance days) amber.
        QCOMPARE(w.table()->item(1, 0)->background().color(), reminders::overdueColour());
        QCOMPARE(w.table()->item(5, 4)->background().color(), reminders::dueColour());
        QCOMPARE(w.table()->item(6, 0)->background().color(), reminders::dueColour());
    }

    // The office sample holds reminders of every kind the reminding tells apart.
    void sampleHoldsEveryKind()
    {
        // Generates the office sample into the test folder; an empty error text means success.
        TestDatabase folder;
        QFile::remove(folder.path());
        QCOMPARE(generateOffice(folder.path()), QString());
        Connection file(QStringLiteral("file"));
        useDatabase(file, QString());
        Dataset rows(&file, QStringLiteral("rows"));
        rows.setSql(QStringLiteral("select expiretime, warningdays, iswarning from warning"));
        rows.open();
        // Classified against the real date, so the sample has to contain every kind on the day the
        // test runs.
        const QDate today = QDate::currentDate();
        QSet<QString> kinds;
        for (int p = 0; p < rows.recordCount(); ++p) {
            const QVariant expiry = rows.valueAt(p, 0), advance = rows.valueAt(p, 1), active = rows.valueAt(p, 2);
            const auto urgency = reminders::urgency(expiry, advance, active, today);
            // -1000 stands for a missing date; it is never 0, so an undated row is never counted
            // as due today.
            const int remaining = reminders::remainingDays(expiry, today).value_or(-1000);
            // The switch is checked first, so a switched-off row counts only as "switched off",
            // whatever its date.
            if (!reminders::switchedOn(active))
                kinds << QStringLiteral("switched off");
            else if (urgency == reminders::Urgency::Overdue)
                kinds << QStringLiteral("overdue");
            else if (urgency == reminders::Urgency::Due)
                kinds << (remaining == 0 ? QStringLiteral("due today") : QStringLiteral("due within the advance days"));
            else
                kinds << QStringLiteral("not yet due");
            // Rows without advance days add a second kind on top of the first one.
            if (advance.isNull())
                kinds << (urgency == reminders::Urgency::None ? QStringLiteral("no advance, not due") : QStringLiteral("no advance, due"));
        }
        QCOMPARE(kinds, (QSet<QString>{QStringLiteral("switched off"), QStringLiteral("overdue"), QStringLiteral("due today"),
                                       QStringLiteral("due within the advance days"), QStringLiteral("not yet due"),
                                       QStringLiteral("no advance, not due"), QStringLiteral("no advance, due")}));
    }

    // The real login opens "到期提醒" over the main window when something is due, and nothing otherwise.
    void loginShowsWhatIsDue_data()
    {
        QTest::addColumn<bool>("anythingDue");
        QTest::newRow("overdue and due") << true;
        QTest::newRow("nothing due") << false;
    }
    void loginShowsWhatIsDue()
    {
        QFETCH(bool, anythingDue);
        TestDatabase db;
        PromptLog log;
        // later (40 days ahead, 10 advance) is not yet due and off is switched off, so neither
        // counts. In the first case, lapsed (-2) is overdue and soon (8 of 10) is due, for a count
        // of 2.
        db.exec(reminderRow(QStringLiteral("later"), 40, QStringLiteral("10"), quoted(QStringLiteral("是"))));
        db.exec(reminderRow(QStringLiteral("off"), -4, QStringLiteral("10"), quoted(QStringLiteral("否"))));
        if (anythingDue) {
            db.exec(reminderRow(QStringLiteral("lapsed"), -2, QStringLiteral("10"), quoted(QStringLiteral("是"))));
            db.exec(reminderRow(QStringLiteral("soon"), 8, QStringLiteral("10"), quoted(QStringLiteral("是"))));
        }
        // The clock is fixed at 08:30 on Today.
        Program p(QDateTime(Today, QTime(8, 30)));
        // The count stays hidden until login.
        QVERIFY(!p.desk->status()->isVisible());
        QVERIFY(p.logIn());
        // Logging in must not raise any message box.
        QVERIFY(log.shown.isEmpty());
        if (!anythingDue) {
            QVERIFY(!p.popUp());
            QCOMPARE(p.status(), QStringLiteral("到期提醒: 0"));
            QVERIFY(!p.statusRed());
            return;
        }
        frmdue *w = p.popUp();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("到期提醒"));
        QCOMPARE(w->parentWidget(), p.main.get());
        QCOMPARE(listed(*w), (QStringList{QStringLiteral("lapsed"), QStringLiteral("soon")}));
        QCOMPARE(p.status(), QStringLiteral("到期提醒: 2"));
        QVERIFY(p.statusRed());

        // "打开提醒设置" opens the reminder list on the chosen row.
        w->table()->selectRow(1);
        QTest::mouseClick(w->button(QStringLiteral("打开提醒设置")), Qt::LeftButton);
        QCoreApplication::processEvents();
        auto *list = qobject_cast<frmwarning *>(childReference(QStringLiteral("frmwarning")).data());
        QVERIFY(list);
        QCOMPARE(list->tbl1.fieldByName(QStringLiteral("remark")).asString(), QStringLiteral("soon"));
        QVERIFY(!p.popUp());

        // A click on the status bar's count brings it back.
        QTest::mouseClick(p.desk->status(), Qt::LeftButton);
        QVERIFY(p.popUp());
        QCOMPARE(p.popUp()->rowCount(), 2);
    }

    // Many due reminders: the count of each item above the list, a filter by plate and by item
    // (typed and chosen with the keys), and "顺延一年" keeps the selection at its place.
    void countsFilterAndPlace()
    {
        TestDatabase db;
        PromptLog log;
        // All rows have 7 advance days and are switched on; only the item name is swapped into the
        // insert.
        const auto row = [](const QString &remark, int expires, const QString &item) {
            return reminderRow(remark, expires, QStringLiteral("7"), quoted(QStringLiteral("是"))).replace(QStringLiteral("保险费提醒"), item);
        };
        db.exec(row(QStringLiteral("x1"), -2, QStringLiteral("保险费提醒")));
        db.exec(row(QStringLiteral("x2"), 1, QStringLiteral("保险费提醒")));
        db.exec(row(QStringLiteral("y1"), 0, QStringLiteral("养路费提醒")));
        db.exec(row(QStringLiteral("y2"), 3, QStringLiteral("养路费提醒")));
        db.exec(row(QStringLiteral("z1"), 2, QStringLiteral("年检")));
        frmdata data;
        frmdue w(data.adoConn, [] { return Today; });
        w.show();
        w.reload();
        // Five are due and only x1 (-2 days) is overdue. The per-item counts follow.
        QCOMPARE(w.counts()->text(), QStringLiteral("共 5 项到期，其中 1 项已过期：养路费提醒 2，保险费提醒 2，年检 1"));
        // Ordered by expiry offset: -2, 0, 1, 2, 3.
        QCOMPARE(listed(w), (QStringList{QStringLiteral("x1"), QStringLiteral("y1"), QStringLiteral("x2"), QStringLiteral("z1"),
                                         QStringLiteral("y2")}));

        // "y" matches only the carIDs 京Ay1 and 京Ay2.
        QTest::keyClicks(w.plateFilter(), QStringLiteral("y"));
        QCOMPARE(listed(w), (QStringList{QStringLiteral("y1"), QStringLiteral("y2")}));
        w.plateFilter()->clear();
        w.itemFilter()->setFocus();
        // The combo box lists 全部 first and then 养路费提醒, 保险费提醒 and 年检, so two more Down presses
        // reach 年检.
        QTest::keyClick(w.itemFilter(), Qt::Key_Down); // from 全部 to the first item
        QCOMPARE(w.itemFilter()->currentText(), QStringLiteral("养路费提醒"));
        QCOMPARE(listed(w), (QStringList{QStringLiteral("y1"), QStringLiteral("y2")}));
        QTest::keyClick(w.itemFilter(), Qt::Key_Down);
        QTest::keyClick(w.itemFilter(), Qt::Key_Down);
        QCOMPARE(listed(w), QStringList{QStringLiteral("z1")});
        // Home returns to 全部 and the list shows all five rows again.
        QTest::keyClick(w.itemFilter(), Qt::Key_Home);
        QCOMPARE(listed(w).size(), 5);

        // The second row moved on a year: the row now at its place is chosen.
        w.table()->selectRow(1);
        QTest::mouseClick(w.button(QStringLiteral("顺延一年")), Qt::LeftButton);
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(listed(w), (QStringList{QStringLiteral("x1"), QStringLiteral("x2"), QStringLiteral("z1"), QStringLiteral("y2")}));
        QCOMPARE(w.table()->currentRow(), 1);
        QCOMPARE(w.counts()->text(), QStringLiteral("共 4 项到期，其中 1 项已过期：养路费提醒 1，保险费提醒 2，年检 1"));
    }

    // A list longer than a screen: its first rows at once, the row scrolled to when it is
    // painted, and in the end every row with its own values; a filter typed, and the list read
    // again, before the last list's rows were all given theirs; a chosen row far down stays chosen.
    void aLongListFillsEveryRow()
    {
        TestDatabase db;
        PromptLog log;
        // Offsets i - n run from -320 to -1, so all 320 rows are overdue. The zero-padded names
        // n000 to n319 sort the same as their numbers.
        const int n = 320;
        QStringList all, script{QStringLiteral("begin")};
        for (int i = 0; i < n; ++i) {
            all << QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0'));
            script << reminderRow(all.last(), i - n, QStringLiteral("5"), quoted(QStringLiteral("是")));
        }
        // All inserts run in one transaction as a single joined script.
        db.exec(script.join(QLatin1Char(';')) + QStringLiteral(";commit"));
        // A cell may have no item yet while the rows are still being filled, so this returns an
        // empty text instead.
        const auto remarkAt = [](const frmdue &w, int row) {
            const QTableWidgetItem *cell = w.table()->item(row, 4);
            return cell ? cell->text() : QString();
        };
        const auto filled = [&](const frmdue &w) {
            for (int r = 0; r < w.table()->rowCount(); ++r)
                if (remarkAt(w, r).isEmpty())
                    return false;
            return true;
        };
        frmdata data;
        frmdue w(data.adoConn, [] { return Today; });
        // A small window, so only part of the 320 rows is visible.
        w.resize(900, 420);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.reload();
        // Right after reload the row count is complete and the first rows already have values;
        // n000, at -320 days, reads "已过期 320 天".
        QCOMPARE(w.table()->rowCount(), n);
        QCOMPARE(remarkAt(w, 0), QStringLiteral("n000"));
        QCOMPARE(w.table()->item(0, 3)->text(), QStringLiteral("已过期 320 天"));
        // Scrolling and repainting at once must fill the bottom row before the rest of the fill
        // finishes.
        w.table()->scrollToBottom();
        w.table()->viewport()->repaint();
        QCOMPARE(remarkAt(w, n - 1), QStringLiteral("n319"));
        QTRY_VERIFY(filled(w));
        QCOMPARE(listed(w), all);
        QCOMPARE(w.table()->item(n - 1, 0)->background().color(), reminders::overdueColour());

        // Typed at once after reading: the rows are the filtered list's.
        w.reload();
        QTest::keyClicks(w.plateFilter(), QStringLiteral("n31"));
        QTRY_VERIFY(filled(w));
        QCOMPARE(listed(w), all.filter(QStringLiteral("n31")));
        w.plateFilter()->clear();

        // The selected row 250 stays current across reload, and both its cell and reminder(250)
        // hold its values straight away.
        w.table()->selectRow(250);
        w.reload();
        QCOMPARE(w.table()->currentRow(), 250);
        QCOMPARE(remarkAt(w, 250), QStringLiteral("n250"));
        QCOMPARE(w.reminder(250).value(reminders::reminderColumns().indexOf(QStringLiteral("remark"))).toString(),
                 QStringLiteral("n250"));
        QTRY_VERIFY(filled(w));
        QCOMPARE(listed(w), all);
    }

    // "顺延一年" moves the date by a calendar year after a question; a No changes nothing.
    void extendByAYear_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("expires");
        QTest::addColumn<QDate>("extended");
        // Each case starts two days before expiry with 7 advance days, or 5 days overdue.
        // 2028-02-29 plus a year has no 29 February, so it becomes 2029-02-28, and 2027-02-28
        // becomes 2028-02-28, not the 29th.
        QTest::newRow("29 February") << QDate(2028, 2, 27) << QDate(2028, 2, 29) << QDate(2029, 2, 28);
        QTest::newRow("into a leap year") << QDate(2027, 2, 27) << QDate(2027, 2, 28) << QDate(2028, 2, 28);
        QTest::newRow("overdue at the year's end") << QDate(2028, 1, 5) << QDate(2027, 12, 31) << QDate(2028, 12, 31);
    }
    void extendByAYear()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, expires);
        QFETCH(QDate, extended);
        TestDatabase db;
        PromptLog log;
        // The offset is taken from the case's own day. paid expires before other, so it is listed
        // first.
        db.exec(reminderRow(QStringLiteral("paid"), int(today.daysTo(expires)), QStringLiteral("7"), quoted(QStringLiteral("是")), today));
        db.exec(reminderRow(QStringLiteral("other"), 5, QStringLiteral("7"), quoted(QStringLiteral("是")), today));
        Program p(QDateTime(today, QTime(9, 0)));
        QVERIFY(p.logIn());
        frmdue *w = p.popUp();
        QVERIFY(w);
        QCOMPARE(listed(*w).first(), QStringLiteral("paid"));
        w->table()->selectRow(0);

        // Answering No must still show a Yes/No question naming both the old and the new date, and
        // leave both rows in the list.
        log.answers = {prompts::Answer::No};
        QTest::mouseClick(w->button(QStringLiteral("顺延一年")), Qt::LeftButton);
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown[0].buttons, prompts::Buttons::YesNo);
        QVERIFY(log.lastText().contains(expires.toString(QStringLiteral("yyyy-MM-dd"))));
        QVERIFY(log.lastText().contains(extended.toString(QStringLiteral("yyyy-MM-dd"))));
        QCOMPARE(w->rowCount(), 2);

        // With no answer queued, the second question leads to the extension, and paid leaves the
        // list.
        QTest::mouseClick(w->button(QStringLiteral("顺延一年")), Qt::LeftButton);
        QCOMPARE(log.shown.size(), 2);
        QCOMPARE(listed(*w), QStringList{QStringLiteral("other")});
        Dataset check(&p.data.adoConn, QStringLiteral("check"));
        check.setSql(QStringLiteral("select expiretime from warning where remark = 'paid'"));
        check.open();
        // The stored day number, read back as a date, must equal the expected calendar-year date.
        QCOMPARE(days::toDateTime(check.field(0).asFloat()).date(), extended);
        // The status count updates later, so it is retried.
        QTRY_COMPARE(p.status(), QStringLiteral("到期提醒: 1"));
    }

    // A reminder another desk changed since the pop-up read it is not overwritten.
    void extendRefusedForAChangedRow()
    {
        TestDatabase db;
        PromptLog log;
        db.exec(reminderRow(QStringLiteral("paid"), -1, QStringLiteral("7"), quoted(QStringLiteral("是"))));
        Program p(QDateTime(Today, QTime(9, 0)));
        QVERIFY(p.logIn());
        frmdue *w = p.popUp();
        QVERIFY(w);
        // The pop-up has read the row as one day overdue; the update below changes it behind the
        // pop-up's back.
        w->table()->selectRow(0);
        // The other desk moved the date already and wrote a remark.
        db.exec(QStringLiteral("update warning set expiretime = %1, remark = 'done by desk 2'").arg(day(Today.addDays(200))));
        QTest::mouseClick(w->button(QStringLiteral("顺延一年")), Qt::LeftButton);
        // The question is asked first, and the refusal comes only when the change is tried.
        QCOMPARE(log.shown.size(), 2); // the question, then the refusal
        QCOMPARE(log.shown[1].icon, prompts::Icon::Error);
        Dataset check(&p.data.adoConn, QStringLiteral("check"));
        check.setSql(QStringLiteral("select expiretime, remark from warning"));
        check.open();
        QCOMPARE(check.recordCount(), 1);
        QCOMPARE(days::toDateTime(check.field(0).asFloat()).date(), Today.addDays(200));
        QCOMPARE(check.field(1).asString(), QStringLiteral("done by desk 2"));
        // The pop-up shows what is stored now: nothing due.
        QCOMPARE(w->rowCount(), 0);
    }

    // "今天不再提示" holds for the rest of the day, across a restart, and not the next day.
    void quietForTheRestOfTheDay()
    {
        // Three starts share one database and settings file; the quiet choice has to be stored,
        // because each start reloads the settings.
        TestDatabase db;
        PromptLog log;
        db.exec(reminderRow(QStringLiteral("lapsed"), -2, QStringLiteral("10"), quoted(QStringLiteral("是"))));
        {
            Program p(QDateTime(Today, QTime(8, 0)));
            QVERIFY(p.logIn());
            QVERIFY(p.popUp());
            QTest::mouseClick(p.popUp()->button(QStringLiteral("今天不再提示")), Qt::LeftButton);
            QVERIFY(!p.popUp());
        }
        {
            // Later the same day the pop-up stays away, but the count is still shown.
            Program p(QDateTime(Today, QTime(16, 0)));
            QVERIFY(p.logIn());
            QVERIFY(!p.popUp());
            // The count still tells.
            QCOMPARE(p.status(), QStringLiteral("到期提醒: 1"));
        }
        {
            // The next morning the choice no longer applies.
            Program p(QDateTime(Today.addDays(1), QTime(8, 0)));
            QVERIFY(p.logIn());
            QVERIFY(p.popUp());
        }
    }

    // A program left running: after midnight the count is new and the pop-up comes again,
    // even when the desk asked for quiet the day before.
    void midnightRaisesThePopUpAgain()
    {
        TestDatabase db;
        PromptLog log;
        db.exec(reminderRow(QStringLiteral("lapsed"), -2, QStringLiteral("10"), quoted(QStringLiteral("是"))));
        // tomorrow has advance 0 and expires in one day, so it is not due until after midnight.
        db.exec(reminderRow(QStringLiteral("tomorrow"), 1, QStringLiteral("0"), quoted(QStringLiteral("是"))));
        Program p(QDateTime(Today, QTime(23, 59, 30)));
        QVERIFY(p.logIn());
        QVERIFY(p.popUp());
        QTest::mouseClick(p.popUp()->button(QStringLiteral("今天不再提示")), Qt::LeftButton);
        QVERIFY(!p.popUp());
        QCOMPARE(p.status(), QStringLiteral("到期提醒: 1"));
        // Several 20 ms day checks run within the same day, and the pop-up must stay hidden.
        QTest::qWait(60);
        QVERIFY(!p.popUp());

        // Moving the clock past midnight makes the next day check show the pop-up. lapsed is now 3
        // days overdue and tomorrow is due today.
        p.now = QDateTime(Today.addDays(1), QTime(0, 0, 10));
        QTRY_VERIFY(p.popUp());
        QCOMPARE(listed(*p.popUp()), (QStringList{QStringLiteral("lapsed"), QStringLiteral("tomorrow")}));
        QCOMPARE(p.popUp()->table()->item(0, 3)->text(), QStringLiteral("已过期 3 天"));
        QCOMPARE(p.status(), QStringLiteral("到期提醒: 2"));
        // Once a day: closed, it stays closed for the rest of that day.
        QTest::mouseClick(p.popUp()->button(QStringLiteral("关闭")), Qt::LeftButton);
        // Closing counts as seen for the day, so further checks the same day do not reopen it.
        QTest::qWait(60);
        QVERIFY(!p.popUp());
    }

    // Adding, changing and deleting in the reminder list moves the count; the list colours its rows.
    void statusFollowsTheList()
    {
        TestDatabase db;
        PromptLog log;
        // Program runs without a fixed clock, so the rows are dated from the real date.
        const QDate today = QDate::currentDate();
        db.exec(reminderRow(QStringLiteral("lapsed"), -2, QStringLiteral("10"), quoted(QStringLiteral("是")), today));
        db.exec(reminderRow(QStringLiteral("later"), 30, QStringLiteral("10"), quoted(QStringLiteral("是")), today));
        db.exec(reminderRow(QStringLiteral("soon"), 3, QStringLiteral("10"), quoted(QStringLiteral("是")), today));
        Program p;
        QVERIFY(p.logIn());
        // lapsed and soon (3 of 10 days) are due and later (30 days) is not. Red goes with an
        // overdue row being present.
        QCOMPARE(p.status(), QStringLiteral("到期提醒: 2"));
        QVERIFY(p.statusRed());
        QTest::mouseClick(p.popUp()->button(QStringLiteral("关闭")), Qt::LeftButton);

        p.main->action(QStringLiteral("提醒设置"))->trigger();
        auto *list = qobject_cast<frmwarning *>(childReference(QStringLiteral("frmwarning")).data());
        QVERIFY(list);
        // Column 7 of the list's grid holds the remark; -1 means not found.
        const auto rowOf = [&](const QString &remark) {
            for (int r = 0; r < list->tbl1.recordCount(); ++r)
                if (list->grid()->cellText(r, 7) == remark)
                    return r;
            return -1;
        };
        QCOMPARE(list->grid()->rowBackground(rowOf(QStringLiteral("lapsed"))), reminders::overdueColour());
        QCOMPARE(list->grid()->rowBackground(rowOf(QStringLiteral("soon"))), reminders::dueColour());
        // A row that is not due keeps the grid's ordinary band colour, given by BandRowColour for
        // the row index plus one.
        QCOMPARE(list->grid()->rowBackground(rowOf(QStringLiteral("later"))), BandRowColour(rowOf(QStringLiteral("later")) + 1, Qt::white));

        // The overdue one paid: its date moved on in the panel.
        list->tbl1.moveTo(rowOf(QStringLiteral("lapsed")));
        QTest::mouseClick(list->button(QStringLiteral("修改")), Qt::LeftButton);
        auto *expiry = qobject_cast<QDateEdit *>(list->control(QStringLiteral("expiretime")));
        QVERIFY(expiry);
        expiry->setFocus();
        expiry->setDate(today.addYears(1));
        QTest::mouseClick(list->panel()->findChild<QPushButton *>(QStringLiteral("确定")), Qt::LeftButton);
        QTRY_COMPARE(p.status(), QStringLiteral("到期提醒: 1"));
        QVERIFY(!p.statusRed());

        // A new one, due today.
        QTest::mouseClick(list->button(QStringLiteral("添加")), Qt::LeftButton);
        // The new row gets no remark and no advance days; expiring today, it is due as in the
        // no-advance-today case. Cancel then closes the panel.
        typeKeys(list->control(QStringLiteral("carID")), QStringLiteral("沪B12345"));
        qobject_cast<QDateEdit *>(list->control(QStringLiteral("expiretime")))->setDate(today);
        typeKeys(list->control(QStringLiteral("iswarning")), QStringLiteral("是"));
        QTest::mouseClick(list->panel()->findChild<QPushButton *>(QStringLiteral("确定")), Qt::LeftButton);
        QTest::mouseClick(list->panel()->findChild<QPushButton *>(QStringLiteral("取消")), Qt::LeftButton);
        QTRY_COMPARE(p.status(), QStringLiteral("到期提醒: 2"));

        // Deleted again.
        list->tbl1.moveTo(rowOf(QString()));
        QCOMPARE(list->tbl1.fieldByName(QStringLiteral("carID")).asString(), QStringLiteral("沪B12345"));
        log.answers = {prompts::Answer::Ok};
        QTest::mouseClick(list->button(QStringLiteral("删除")), Qt::LeftButton);
        QTRY_COMPARE(p.status(), QStringLiteral("到期提醒: 1"));
    }
};

// QTEST_MAIN supplies main and runs DueTest. The moc include is needed because a Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(DueTest)
#include "tst_due.moc"
