// The feedback page as the program shows it: the test is built like the program, without the
// web engine linked, so the browser module is loaded from beside it when the page opens.
#include "frmadvice.h"
#include "frmmain.h"
#include "testsupport.h"
#include "windows.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Reads this process's memory map and reports whether the web engine core library has been loaded
// into it.
bool webEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

class FeedbackPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { describeWindows(); }

    void thePageLoadsWhenChosen()
    {
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("advice.html"));
        {
            QFile f(page);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<html><body>feedback</body></html>");
        }
        // A local file as the address lets the page load without any network.
        frmAdvice::address() = QUrl::fromLocalFile(page);
        frmmain::provide(QStringLiteral("在线反馈"), [](QWidget *) { return new frmAdvice; });
        MainWindowOptions o;
        o.startDialogs = false;
        o.upgrade.automaticDelayMs = -1;
        frmmain main(o);
        main.resize(1000, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Before the page is chosen, the web engine must not be loaded at all.
        QVERIFY(!webEngineMapped());

        main.action(QStringLiteral("在线反馈"))->trigger();
        auto *advice = qobject_cast<frmAdvice *>(childReference(QStringLiteral("frmAdvice")).data());
        QVERIFY(advice);
        QVERIFY(advice->browser);
        // The class is checked by name, because the test does not link the web engine and so
        // cannot cast to its type.
        QCOMPARE(advice->browser->metaObject()->className(), "QWebEngineView");
        QSignalSpy loaded(advice->browser, SIGNAL(loadFinished(bool)));
        QVERIFY(loaded.wait(60000));
        // The first argument of the first loadFinished signal must be true, meaning the page
        // loaded.
        QVERIFY(loaded.first().first().toBool());
        QVERIFY(webEngineMapped());
        // Removing the factory keeps later code from building this page through it.
        frmmain::provide(QStringLiteral("在线反馈"), {});
    }
};

int main(int argc, char **argv)
{
    beforeApplication();
    QApplication app(argc, argv);
    FeedbackPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_feedbackpage.moc"
