#include "frmadvice.h"
#include "datamodule.h"
#include "frmmain.h"
#include "testsupport.h"
#include "windows.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QWebEngineView>
#include <QtTest>
#include <unistd.h>

class AdviceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { describeWindows(); } // the menus and toolbar, every window given by the test

    void feedbackPage()
    {
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("advice.html"));
        {
            QFile f(page);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<html><body>feedback</body></html>");
        }
        frmAdvice::address() = QUrl::fromLocalFile(page);
        int created = 0;
        frmmain::provide(QStringLiteral("在线反馈"), [&created](QWidget *) {
            ++created;
            return new frmAdvice;
        });
        MainWindowOptions o;
        o.startDialogs = false;
        o.upgrade.automaticDelayMs = -1;
        frmmain main(o);
        main.resize(1000, 700);
        main.show();

        QAction *item = main.action(QStringLiteral("在线反馈"));
        QVERIFY(item->isEnabled());
        item->trigger();
        auto *advice = qobject_cast<frmAdvice *>(childReference(QStringLiteral("frmAdvice")).data());
        QVERIFY(advice);
        auto *frame = qobject_cast<QMdiSubWindow *>(advice->parentWidget());
        QVERIFY(frame);
        QTRY_VERIFY(frame->isMaximized());
        const Qt::WindowFlags flags = frame->windowFlags();
        QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowTitleHint)));
        QCOMPARE(main.tabBar()->count(), 0);
        QCOMPARE(advice->browser->contextMenuPolicy(), Qt::NoContextMenu);
        QCOMPARE(advice->browser->page()->requestedUrl(), frmAdvice::address());

        // Chosen again while shown: nothing new.
        item->trigger();
        QCOMPARE(created, 1);
        QCOMPARE(main.mdiArea()->findChildren<QWebEngineView *>().size(), 1);

        // Shown again after hiding: it navigates to the address again.
        advice->browser->setUrl(QUrl(QStringLiteral("about:blank")));
        frame->hide();
        item->trigger();
        QCOMPARE(created, 1);
        QCOMPARE(advice->browser->page()->requestedUrl(), frmAdvice::address());

        // "关闭" frees it; the next choice makes a new one.
        QTest::mouseClick(advice->closeButton, Qt::LeftButton);
        QTRY_VERIFY(!childReference(QStringLiteral("frmAdvice")));
        item->trigger();
        QCOMPARE(created, 2);
        frmmain::provide(QStringLiteral("在线反馈"), {});
    }

    // With no feedback address set the window says so and the page is never asked for.
    void withoutAnAddressNothingIsAsked()
    {
        const QUrl saved = frmAdvice::address();
        frmAdvice::address() = QUrl();
        frmmain::provide(QStringLiteral("在线反馈"), [](QWidget *) { return new frmAdvice; });
        MainWindowOptions o;
        o.startDialogs = false;
        o.upgrade.automaticDelayMs = -1;
        frmmain main(o);
        main.show();
        main.action(QStringLiteral("在线反馈"))->trigger();
        auto *advice = qobject_cast<frmAdvice *>(childReference(QStringLiteral("frmAdvice")).data());
        QVERIFY(advice);
        QTRY_VERIFY(advice->notice->isVisible());
        QVERIFY(advice->notice->text().startsWith(QStringLiteral("未设置在线反馈地址")));
        QVERIFY(!advice->browser->isVisible());
        QVERIFY(advice->browser->page()->requestedUrl().isEmpty());
        frmmain::provide(QStringLiteral("在线反馈"), {});
        frmAdvice::address() = saved;
    }

    // Chromium would end the program as root with its sandbox on: the item stays off.
    void asRootWithoutTheSandboxSwitch()
    {
        if (::geteuid() != 0)
            QSKIP("not root");
        const QByteArray saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        TestDatabase db;
        frmdata data;
        frmmain::provide(QStringLiteral("在线反馈"), {});
        provideWindows(data);
        MainWindowOptions o;
        o.startDialogs = false;
        o.upgrade.automaticDelayMs = -1;
        frmmain main(o);
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", saved);
        QVERIFY(!main.action(QStringLiteral("在线反馈"))->isEnabled());
        QVERIFY(main.action(QStringLiteral("数据备份"))->isEnabled());
    }
};

QTEST_MAIN(AdviceTest)
#include "tst_advice.moc"
