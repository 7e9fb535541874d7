#include "datamodule.h"
#include "dberror.h"
#include "formwait.h"
#include "frmlogin.h"
#include "frmlogo.h"
#include "frmmain.h"
#include "program.h"
#include "mnemonics.h"
#include "testsupport.h"
#include "windows.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

namespace {

// Gives items a window for the life of a test and records what the windows create.
struct Provided {
    // Menu item captions whose windows this object replaces; the destructor walks the same list to
    // take the replacements away.
    QStringList items;
    // Each factory call appends its form name, so a test can compare the list with what one click
    // should open; toolbarAndMenusByClicks clears it between choices.
    QStringList created; // form names, in order
    explicit Provided(const QStringList &which) : items(which)
    {
        for (const QString &item : items) {
            // The form name is read once here and captured by value, so the factory records it
            // without looking the table up again.
            const QString form = frmmain::windows()[item].form;
            // The factory captures this, so a Provided must outlive every opening that can call
            // it.
            frmmain::provide(item, [this, form](QWidget *) {
                created << form;
                auto *w = new QWidget;
                w->setWindowTitle(form);
                return w;
            });
        }
    }
    ~Provided()
    {
        // An empty function takes the replacement away, so later tests see these items without
        // windows again, as itemsWithoutTheirWindowAreDisabled expects.
        for (const QString &item : items)
            frmmain::provide(item, {});
    }
};

// Options for a frmmain that can be built inside a test: no start dialogs, and the automatic
// upgrade delay set to -1 instead of a real wait.
MainWindowOptions quiet()
{
    MainWindowOptions o;
    o.startDialogs = false;
    o.upgrade.automaticDelayMs = -1;
    return o;
}

// The caption is the form name plus three spaces, which tabbedOpenings checks as the tab text.
// When created is given, each factory call increments it, so a test can count real creations; in
// tabbedOpenings, opening tstA twice with its window hidden leaves the count at 1.
ChildWindow testWindow(const QString &form, Opening opening, int *created = nullptr)
{
    return {form, form + QStringLiteral("   "), opening, [form, created](QWidget *) {
                if (created)
                    ++*created;
                auto *w = new QWidget;
                w->setWindowTitle(form + QStringLiteral("   "));
                return w;
            }};
}

} // namespace

// Qt Test runs these slots in declaration order, and each slot builds its own dialog or main
// window.
class ShellTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any slot, so every frmmain built below sees the same menus and toolbar.
    void initTestCase() { describeWindows(); } // the menus and toolbar, every window given by the test

    // A fresh TestDatabase offers only the administrator, and the hint shows that account's
    // initial password. Logging in with that password does not log in yet: the user must first
    // confirm a new password, 9137, twice. After that the dialog is logged in and the hint is
    // hidden.
    void deliveredAdministrator()
    {
        TestDatabase db;
        PromptLog log;
        frmlogin login;
        QVERIFY(login.created());
        QCOMPARE(login.userList->currentText(), QStringLiteral("管理员"));
        QCOMPARE(login.hint->text(), QStringLiteral("管理员初始密码：") + QLatin1String(frmlogin::AdminInitialPassword));
        QVERIFY(!login.hint->isHidden());
        login.password->setText(QLatin1String(frmlogin::AdminInitialPassword));
        login.loginCheck();
        // Its first login sets a new password before going on.
        QVERIFY(!login.loggedIn());
        QCOMPARE(log.texts(), QStringList{QStringLiteral("首次使用初始密码登录，请设置新密码。")});
        login.newPassword1->setText(QStringLiteral("9137"));
        login.newPassword2->setText(QStringLiteral("9137"));
        login.changeOk->click();
        QVERIFY(login.loggedIn());
        QVERIFY(login.hint->isHidden());
    }

    // User names match in any letter case, so "ZHANG san" finds "Zhang San", but passwords are
    // compared case by case. A name full of quotes is taken only as a name, and a null password
    // accepts an empty entry. An empty message means no prompt.
    void loginChecks_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("unknown name") << "无名氏" << "x" << "没有该用户" << false;
        QTest::newRow("quoted name is just a name") << "' or '1'='1" << "x" << "没有该用户" << false;
        QTest::newRow("wrong password") << "管理员" << "0000" << "密码不正确" << false;
        QTest::newRow("case matters") << "甲" << "ABC" << "密码不正确" << false;
        QTest::newRow("right password") << "甲" << "abc" << "" << true;
        QTest::newRow("null password, empty typed") << "乙" << "" << "" << true;
        QTest::newRow("name in another letter case") << "ZHANG san" << "Abc" << "" << true;
        QTest::newRow("password case still matters") << "zhang SAN" << "abc" << "密码不正确" << false;
    }
    void loginChecks()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(bool, loggedIn);
        TestDatabase db;
        // Three staff rows besides the administrator, which is why the user list counts 4.
        db.exec(QStringLiteral("insert into 工作人员 values ('甲', 'abc'), ('乙', null), ('Zhang San', 'Abc')"));
        PromptLog log;
        EndCounter end;
        frmlogin login;
        QCOMPARE(login.userList->count(), 4);
        login.userList->setEditText(user);
        login.password->setText(password);
        login.loginCheck();
        QCOMPARE(login.loggedIn(), loggedIn);
        QCOMPARE(log.lastText(), message);
        // A wrong password clears the password field so the user types it again.
        if (message == u"密码不正确")
            QVERIFY(login.password->text().isEmpty());
        // Closing the dialog ends the program once after a failed login and not at all after a
        // successful one, so ends is 1 or 0.
        login.reject(); // closing the dialog
        QCOMPARE(end.ends, loggedIn ? 0 : 1);
    }

    // The change panel takes its user from the left panel's list. A null old password never
    // matches, two different new passwords are refused, and a successful change hides the panel
    // while newPassword1 keeps the new text.
    void passwordChange()
    {
        TestDatabase db;
        db.exec(QStringLiteral("insert into 工作人员 values ('甲', 'abc'), ('乙', null)"));
        PromptLog log;
        EndCounter end;
        frmlogin login;

        // A null password logs in empty but can never be changed.
        login.userList->setEditText(QStringLiteral("乙"));
        login.showChangePanel();
        QCOMPARE(login.changeUser->text(), QStringLiteral("乙"));
        // oldPassword is empty, yet the null password of 乙 still refuses it, unlike at login.
        login.changePassword();
        QCOMPARE(log.lastText(), QStringLiteral("原密码错误,重试"));

        login.userList->setEditText(QStringLiteral("甲"));
        login.showChangePanel();
        login.oldPassword->setText(QStringLiteral("abc"));
        login.newPassword1->setText(QStringLiteral("new"));
        login.newPassword2->setText(QStringLiteral("neW"));
        login.changePassword();
        QCOMPARE(log.lastText(), QStringLiteral("两次输入密码不一样"));
        login.newPassword2->setText(QStringLiteral("new"));
        login.changePassword();
        QCOMPARE(log.lastText(), QStringLiteral("密码修改成功"));
        QVERIFY(login.changePanel->isHidden());
        QCOMPARE(login.newPassword1->text(), QStringLiteral("new"));

        // Enter in "新密码2" runs the login check with the left panel's name and password.
        login.showChangePanel();
        // Enter in newPassword2 checks the login with the password field, not the panel's new
        // password: "abc" is wrong now that the password is "new".
        login.password->setText(QStringLiteral("abc"));
        log.clear();
        emit login.newPassword2->returnPressed();
        QCOMPARE(log.lastText(), QStringLiteral("密码不正确"));
        login.password->setText(QStringLiteral("new"));
        emit login.newPassword2->returnPressed();
        QVERIFY(login.loggedIn());
        // The successful login by Enter does not end the program.
        QCOMPARE(end.ends, 0);
    }

    // Empty and blank passwords are stored and compared exactly as typed.
    void passwordsKeptExactly_data()
    {
        // Each row pairs a password with a near miss that differs only in blanks. If blanks were
        // trimmed, or an empty password turned into null, on storing or comparing, the wrong one
        // would be accepted or the right one refused.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("wrong");
        QTest::newRow("empty") << "" << " ";
        QTest::newRow("two blanks") << "  " << "";
        QTest::newRow("blanks around") << " a " << "a";
    }
    void passwordsKeptExactly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, wrong);
        TestDatabase db;
        db.exec(QStringLiteral("insert into 工作人员 values ('甲', 'abc')"));
        PromptLog log;
        EndCounter end;
        frmlogin login;
        // Shown so that the mouse and key clicks below reach visible widgets, as a user's do.
        login.show();
        login.userList->setEditText(QStringLiteral("甲"));
        // Clears first because keyClicks appends to the existing text. It types key by key, as a
        // user would, instead of calling setText.
        auto retype = [](QLineEdit *edit, const QString &text) {
            edit->clear();
            QTest::keyClicks(edit, text);
        };
        // Opens the change panel with its button, fills all three fields and confirms, then
        // returns the last prompt so each step checks one message.
        auto change = [&](const QString &from, const QString &to) {
            QTest::mouseClick(login.changeButton, Qt::LeftButton);
            retype(login.oldPassword, from);
            retype(login.newPassword1, to);
            retype(login.newPassword2, to);
            QTest::mouseClick(login.changeOk, Qt::LeftButton);
            return log.lastText();
        };
        QCOMPARE(change(QStringLiteral("abc"), typed), QStringLiteral("密码修改成功"));
        // Changed again from exactly what was typed; anything else is wrong.
        QCOMPARE(change(wrong, QStringLiteral("x")), QStringLiteral("原密码错误,重试"));
        // Changing from the typed password to itself succeeds only if the stored value equals what
        // was typed.
        QCOMPARE(change(typed, typed), QStringLiteral("密码修改成功"));

        retype(login.password, wrong);
        QTest::mouseClick(login.okButton, Qt::LeftButton);
        QCOMPARE(log.lastText(), QStringLiteral("密码不正确"));
        QVERIFY(!login.loggedIn());
        // The exact typed password, blanks included, logs in where the near miss did not.
        retype(login.password, typed);
        QTest::mouseClick(login.okButton, Qt::LeftButton);
        QVERIFY(login.loggedIn());
        QCOMPARE(end.ends, 0);
    }

    // With the staff table emptied, the list and the change panel's user are empty, and any change
    // is refused as a wrong old password. The exit button then ends the program once.
    void changeWithAnEmptyUserList()
    {
        TestDatabase db;
        db.exec(QStringLiteral("delete from 工作人员"));
        PromptLog log;
        EndCounter end;
        frmlogin login;
        QCOMPARE(login.userList->count(), 0);
        login.showChangePanel();
        QVERIFY(login.changeUser->text().isEmpty());
        login.changePassword();
        QCOMPARE(log.lastText(), QStringLiteral("原密码错误,重试"));
        emit login.exitButton->clicked();
        QCOMPARE(end.ends, 1);
    }

    void loginWithoutDatabase()
    {
        TestDatabase db;
        // With the database file removed before the dialog is built, the connection fails. The
        // dialog reports this under the caption 提示, is not created, and ends the program at least
        // once.
        QFile::remove(db.path());
        PromptLog log;
        EndCounter end;
        frmlogin login;
        QVERIFY(!login.created());
        QCOMPARE(log.lastText(), QStringLiteral("数据库连接错误,程序终止"));
        QCOMPARE(log.shown.last().caption, QStringLiteral("提示"));
        QVERIFY(end.ends >= 1);
    }

    // The title and the version panel come from the installed version, 6.7, and the status-bar
    // panels have fixed widths. A second window built with options.record reset shows exactly one
    // error prompt and leaves the version panel empty.
    void captionAndPanels()
    {
        frmmain main(quiet());
        QCOMPARE(main.windowTitle(), QStringLiteral("Voltrenix车辆管理信息系统：V6.7"));
        QCOMPARE(main.versionPanel()->text(), QStringLiteral("软件当前版本: 6.7"));
        QCOMPARE(main.versionPanel()->width(), 120);
        QCOMPARE(main.clockPanel()->width(), 249);
        QCOMPARE(main.supportPanel()->width(), 173);
        QVERIFY(main.supportPanel()->text().startsWith(QStringLiteral("技术支持:")));
        QCOMPARE(main.installedVersion(), QStringLiteral("6.7"));

        PromptLog log;
        MainWindowOptions none = quiet();
        none.record.reset();
        frmmain bare(none);
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown[0].caption, QStringLiteral("错误"));
        QVERIFY(bare.versionPanel()->text().isEmpty());
    }

    // Month, day, hour, minute and second are padded to two digits on a 24-hour clock, so 21:07:03
    // stays 21 and 9:07:03 becomes 09.
    void clock_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("text");
        QTest::newRow("13 April 2010") << QDateTime(QDate(2010, 4, 13), QTime(3, 34, 2))
                                       << "当前时间：2010年04月13日03时34分02秒";
        QTest::newRow("morning") << QDateTime(QDate(2010, 1, 5), QTime(9, 7, 3)) << "当前时间：2010年01月05日09时07分03秒";
        QTest::newRow("evening") << QDateTime(QDate(2010, 1, 5), QTime(21, 7, 3)) << "当前时间：2010年01月05日21时07分03秒";
    }
    void clock()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QString, text);
        MainWindowOptions o = quiet();
        // The injected clock replaces the current time, so the panel text can be predicted.
        o.clock = [moment] { return moment; };
        frmmain main(o);
        QCOMPARE(main.clockPanel()->text(), text);
    }

    // Items whose windows no one provides are disabled. A split button is enabled once any of its
    // items has a window.
    void itemsWithoutTheirWindowAreDisabled()
    {
        frmmain main(quiet());
        for (const QString &item : {QStringLiteral("费用登记"), QStringLiteral("轮胎厂牌"), QStringLiteral("维修总额查询"),
                                    QStringLiteral("零件单价查询")})
            QVERIFY2(!main.action(item)->isEnabled(), qPrintable(item));
        // A split button with nothing to run looks disabled; one item with a window enables it.
        for (const QString &button : {QStringLiteral("查询统计"), QStringLiteral("轮胎登记")})
            QVERIFY2(!main.toolButton(button)->isEnabled(), qPrintable(button));
        // The main window is built before Provided here, so these checks see no provided windows.
        QVERIFY(main.toolButton(QStringLiteral("系统管理"))->isEnabled()); // "在线升级" is always there
        // withOne is built after this Provided, so its menus see the factory for 耗油量统计, which
        // enables 查询统计 but not 轮胎登记.
        Provided one({QStringLiteral("耗油量统计")});
        frmmain withOne(quiet());
        QVERIFY(withOne.toolButton(QStringLiteral("查询统计"))->isEnabled());
        QVERIFY(!withOne.toolButton(QStringLiteral("轮胎登记"))->isEnabled());
    }

    // Every toolbar button clicked and every enabled menu item chosen, as a user does.
    void toolbarAndMenusByClicks()
    {
        // Every item gets a recording factory, so each click's created list shows exactly which
        // forms opened.
        Provided all(frmmain::windows().keys());
        frmmain main(quiet());
        main.resize(1200, 700);
        main.show();
        // Waiting for the window to be exposed lets the clicks below land on laid-out, visible
        // buttons.
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        PromptLog log;
        EndCounter end;

        auto clickMain = [](QToolButton *b) {
            // The main part of a split button, away from its arrow.
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 3, b->height() / 2));
        };
        // Each toolbar caption paired with the form that one click on its main part creates. An
        // empty form means the click opens nothing, as for 查询统计 and 系统管理.
        const QList<std::pair<QString, QString>> buttons{
            {QStringLiteral("轮胎登记"), QStringLiteral("frmltdj")},
            {QStringLiteral("费用登记"), QStringLiteral("frmfeeregister")},
            {QStringLiteral("里程登记"), QStringLiteral("frmlcdj")},
            {QStringLiteral("查询统计"), QString()},
            {QStringLiteral("事故管理"), QStringLiteral("frmaccident")},
            {QStringLiteral("车辆状态"), QStringLiteral("frmcldt")},
            {QStringLiteral("系统管理"), QString()},
        };
        // Each window is opened once: close them all before the next choice.
        auto closeAll = [&] {
            // Deleting the closed windows at once, through their deferred-delete events, makes the
            // next choice create a fresh window instead of finding an old one.
            main.mdiArea()->closeAllSubWindows();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            all.created.clear();
        };
        for (const auto &[caption, form] : buttons) {
            closeAll();
            QToolButton *b = main.toolButton(caption);
            QVERIFY2(b && b->isEnabled(), qPrintable(caption));
            clickMain(b);
            const QStringList expected = form.isEmpty() ? QStringList() : QStringList{form};
            QCOMPARE(all.created, expected);
        }
        // None of the clicks above may have raised a prompt.
        QVERIFY(log.shown.isEmpty());

        // "退出系统" asks; No goes on, Yes ends the program.
        log.answers << prompts::Answer::No << prompts::Answer::Yes;
        // The first answer, No, keeps the program running; the second click takes Yes and ends it
        // once.
        clickMain(main.toolButton(QStringLiteral("退出系统")));
        QCOMPARE(log.texts(), QStringList{QStringLiteral("确定退出本系统吗?")});
        QCOMPARE(log.shown.last().buttons, prompts::Buttons::YesNo);
        QCOMPARE(end.ends, 0);
        clickMain(main.toolButton(QStringLiteral("退出系统")));
        QCOMPARE(log.shown.size(), 2);
        QCOMPARE(end.ends, 1);

        // The drop-down items of the split buttons and the menu bar's items.
        QList<QMenu *> menus;
        // The drop-down menus of the split buttons are walked along with the menu bar's menus.
        for (const QString &split : {QStringLiteral("轮胎登记"), QStringLiteral("费用登记"), QStringLiteral("查询统计"),
                                     QStringLiteral("系统管理")})
            menus << main.toolButton(split)->menu();
        // The help menu opens the guide, not a child window: it has tests of its own.
        for (QAction *top : main.menuBar()->actions())
            if (menuCaption(top->text()) != u"帮助")
                menus << top->menu();
        int clicked = 0;
        for (QMenu *menu : menus) {
            for (QAction *a : menu->actions()) {
                const QString caption = menuCaption(a->text());
                // "在线升级" opens no window: its check has tests of its own.
                if (!a->isEnabled() || caption == QStringLiteral("在线升级"))
                    continue;
                closeAll();
                QVERIFY(chooseMenuItem(menu, a, &main));
                const QString form = frmmain::windows().value(caption).form;
                // Each choice must create exactly the form mapped to its caption in
                // frmmain::windows(). The failure message adds the forms actually made.
                QVERIFY2(all.created == QStringList{form}, qPrintable(caption + all.created.join(u',')));
                ++clicked;
            }
        }
        // Then 3: "导入数据…" under 基础资料设置 and the items of 统计分析; the last, 违章登记.
        QCOMPARE(clicked, 3 + 2 + 4 + 4 + 4 + 2 + 2 + 1);
        // Still only the two exit questions: no menu item raised a prompt.
        QCOMPARE(log.shown.size(), 2);
    }

    // The wait window is gone before the main window draws again.
    void waitWindowClosesBeforeDrawing()
    {
        frmmain main(quiet());
        main.show();
        bool drawingLockedAtClose = false;
        bool waited = false;
        // Sees each Close event of the windows it watches without stopping it, because eventFilter
        // returns false.
        struct Watch : QObject {
            std::function<void()> onClose;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Close)
                    onClose();
                return false;
            }
        } watch;
        watch.onClose = [&] {
            waited = true;
            drawingLockedAtClose = !main.updatesEnabled();
        };
        // The factory runs while the wait window is visible, so it attaches the filter to the
        // visible Formwait among the top-level widgets.
        const ChildWindow w{QStringLiteral("tstWait"), QStringLiteral("tstWait  "), Opening::Tabbed, [&](QWidget *) {
                                for (QWidget *top : QApplication::topLevelWidgets())
                                    if (qobject_cast<Formwait *>(top) && top->isVisible())
                                        top->installEventFilter(&watch);
                                return new QWidget;
                            }};
        QVERIFY(main.open(w));
        QVERIFY(waited);
        // When the wait window closed, the main window's updates were still off; once open
        // returns, they are on again.
        QVERIFY(drawingLockedAtClose);
        QVERIFY(main.updatesEnabled());
    }

    // A tabbed window gets one tab captioned with its caption and opens maximized.
    void tabbedOpenings()
    {
        frmmain main(quiet());
        main.resize(900, 600);
        main.show();
        int created = 0;
        const ChildWindow a = testWindow(QStringLiteral("tstA"), Opening::Tabbed, &created);
        QWidget *first = main.open(a);
        QVERIFY(first);
        QCOMPARE(childReference(QStringLiteral("tstA")).data(), first);
        QCOMPARE(main.tabBar()->count(), 1);
        QCOMPARE(main.tabBar()->tabText(0), QStringLiteral("tstA   "));
        QVERIFY(main.mdiArea()->activeSubWindow()->isMaximized());

        // Chosen twice: nothing new; a hidden window is shown again.
        first->parentWidget()->hide();
        // Opening the same window again returns the same widget, shows its hidden subwindow and
        // does not call the factory.
        QCOMPARE(main.open(a), first);
        QVERIFY(first->parentWidget()->isVisible());
        QCOMPARE(created, 1);
        QCOMPARE(main.tabBar()->count(), 1);

        // To front: the window behind comes forward, no second tab.
        const ChildWindow b = testWindow(QStringLiteral("tstB"), Opening::TabbedToFront);
        QWidget *second = main.open(b);
        main.open(a); // a plain tabbed opening does not bring it forward
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), second);
        main.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(first->parentWidget()));
        // Even while tstA is active, opening tstB again brings tstB forward; this is how
        // TabbedToFront differs from Tabbed.
        main.open(b);
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), second);
        QCOMPARE(main.tabBar()->count(), 2);

        // A click on a tab brings its window forward.
        emit main.tabBar()->tabBarClicked(0);
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), first);

        // The tab's close button closes the window; the reference empties; a new choice makes a new one.
        emit main.tabBar()->tabCloseRequested(0);
        // Closing finishes through the event loop, so these checks retry until the reference to
        // tstA is gone and its tab is removed.
        QTRY_VERIFY(!childReference(QStringLiteral("tstA")));
        QTRY_COMPARE(main.tabBar()->count(), 1);
        QWidget *again = main.open(a);
        QVERIFY(again);
        // The factory ran again for the new window, so created reaches 2.
        QCOMPARE(created, 2);
        QCOMPARE(main.tabBar()->count(), 2);

        // "关闭当前窗口" closes the active child; with none it does nothing.
        main.closeActiveChild();
        QTRY_COMPARE(main.tabBar()->count(), 1);
        main.closeActiveChild();
        QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 0);
        // A third call, with no child left, must leave no tab behind.
        main.closeActiveChild();
        QTRY_COMPARE(main.tabBar()->count(), 0);
    }

    void quickAndUntabbedOpenings()
    {
        frmmain main(quiet());
        main.show();
        int created = 0;
        // A second quick opening does nothing at all: it neither shows the hidden window nor calls
        // the factory.
        const ChildWindow quick = testWindow(QStringLiteral("tstQuick"), Opening::QuickTabbed, &created);
        QWidget *w = main.open(quick);
        w->parentWidget()->hide();
        main.open(quick); // does nothing at all, not even showing it
        QVERIFY(!w->parentWidget()->isVisible());
        QCOMPARE(created, 1);
        QCOMPARE(main.tabBar()->count(), 1);

        // An untabbed window adds no tab and is not maximized. Opening it again creates another
        // window, so created rises to 2.
        const ChildWindow untabbed = testWindow(QStringLiteral("tstPlain"), Opening::Untabbed, &created);
        QWidget *u = main.open(untabbed);
        QVERIFY(u);
        QCOMPARE(main.tabBar()->count(), 1);
        QVERIFY(!u->parentWidget()->isMaximized());
        main.open(untabbed);
        QCOMPARE(created, 2);
        QCOMPARE(main.tabBar()->count(), 1);
    }

    // A factory that throws DbError makes open return null and shows the error's text. It also
    // turns drawing back on, hides the wait window, clears the reference and leaves no tab.
    void failedCreationReleasesEverything()
    {
        frmmain main(quiet());
        main.show();
        PromptLog log;
        const ChildWindow broken{QStringLiteral("tstBroken"), QStringLiteral("x"), Opening::Tabbed,
                                 [](QWidget *) -> QWidget * { throw DbError(QStringLiteral("no such table: ltdj")); }};
        QVERIFY(!main.open(broken));
        QCOMPARE(log.lastText(), QStringLiteral("no such table: ltdj"));
        QVERIFY(main.updatesEnabled());
        auto waitShown = [] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::any_of(windows.begin(), windows.end(),
                               [](QWidget *w) { return qobject_cast<Formwait *>(w) && w->isVisible(); });
        };
        // The wait window may close only after events are processed, so this retries until it is
        // gone.
        QTRY_VERIFY(!waitShown());
        QVERIFY(!childReference(QStringLiteral("tstBroken")));
        QCOMPARE(main.tabBar()->count(), 0);
    }

    // askExit asks a Yes/No question. The queued No keeps the program going; the second question,
    // with no answer queued, ends it.
    void exitQuestion()
    {
        frmmain main(quiet());
        PromptLog log;
        EndCounter end;
        log.answers << prompts::Answer::No;
        main.askExit();
        QCOMPARE(log.lastText(), QStringLiteral("确定退出本系统吗?"));
        QCOMPARE(log.shown.last().buttons, prompts::Buttons::YesNo);
        QCOMPARE(end.ends, 0);
        main.askExit();
        QCOMPARE(end.ends, 1);
        main.close(); // closing the window ends the program without a question
        QCOMPARE(end.ends, 2);
        QCOMPARE(log.shown.size(), 2);
    }

    // The splash is expected to close itself well within two seconds, sized to its picture and
    // without a frame.
    void splashClosesItself()
    {
        frmLogo logo(50);
        QElapsedTimer timer;
        timer.start();
        logo.exec();
        QVERIFY(timer.elapsed() < 2000);
        QCOMPARE(logo.size(), frmLogo::picture().size());
        QVERIFY(logo.windowFlags() & Qt::FramelessWindowHint);
    }
};

QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
