// The feedback page as the program shows it: the test is built like the program, without the
// web engine linked, so the browser module is loaded from beside it when the page opens.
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
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <unistd.h>

namespace {

// The address the browser was last sent to.
QUrl shownUrl(frmAdvice *advice)
{
    return advice->browser->property("url").toUrl();
}

bool webEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

class AdviceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { describeWindows(); } // the menus and toolbar, every window given by the test

    // The web engine is loaded with the page, not with the program: linked in, it took
    // 25 MiB and its loading time at every start.
    void theProgramDoesNotLoadTheWebEngine()
    {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {QStringLiteral(PROGRAM_FILE)});
        QVERIFY(ldd.waitForFinished());
        const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
        QVERIFY(libraries.contains(QStringLiteral("libQt6Widgets")));
        QVERIFY2(!libraries.contains(QStringLiteral("WebEngine")), qPrintable(libraries));
        QVERIFY(frmAdvice::browserCanRun());
    }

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
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(!webEngineMapped());

        QAction *item = main.action(QStringLiteral("在线反馈"));
        QVERIFY(item->isEnabled());
        item->trigger();
        auto *advice = qobject_cast<frmAdvice *>(childReference(QStringLiteral("frmAdvice")).data());
        QVERIFY(advice);
        QVERIFY(advice->browser);
        QCOMPARE(advice->browser->metaObject()->className(), "QWebEngineView");
        // The engine loaded with the page runs: without the shared drawing contexts asked for
        // before the application was made, it ended the program here.
        QSignalSpy loaded(advice->browser, SIGNAL(loadFinished(bool)));
        QVERIFY(loaded.wait(60000));
        QVERIFY(loaded.first().first().toBool());
        QVERIFY(webEngineMapped());
        auto *frame = qobject_cast<QMdiSubWindow *>(advice->parentWidget());
        QVERIFY(frame);
        QTRY_VERIFY(frame->isMaximized());
        const Qt::WindowFlags flags = frame->windowFlags();
        QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowTitleHint)));
        QCOMPARE(main.tabBar()->count(), 0);
        QCOMPARE(advice->browser->contextMenuPolicy(), Qt::NoContextMenu);
        QCOMPARE(shownUrl(advice), frmAdvice::address());

        // Chosen again while shown: nothing new.
        item->trigger();
        QCOMPARE(created, 1);
        const QList<QWidget *> widgets = main.mdiArea()->findChildren<QWidget *>();
        QCOMPARE(std::count_if(widgets.begin(), widgets.end(), [](QWidget *w) { return w->inherits("QWebEngineView"); }), 1);

        // Shown again after hiding: it navigates to the address again.
        advice->browser->setProperty("url", QUrl(QStringLiteral("about:blank")));
        QCOMPARE(shownUrl(advice), QUrl(QStringLiteral("about:blank")));
        frame->hide();
        item->trigger();
        QCOMPARE(created, 1);
        QCOMPARE(shownUrl(advice), frmAdvice::address());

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
        QVERIFY(shownUrl(advice).isEmpty());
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

int main(int argc, char **argv)
{
    beforeApplication();
    QApplication app(argc, argv);
    AdviceTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_advice.moc"
