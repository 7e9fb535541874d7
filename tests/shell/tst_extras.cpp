#include "frmabout.h"
#include "frmmain.h"
#include "program.h"
#include "testsupport.h"
#include "upgrader.h"
#include "windows.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// Takes the addresses the program asks the system to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~UrlCatcher() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A folder with an installed program, a newer one to download and the information file.
struct UpgradeSite {
    QTemporaryDir install;
    QTemporaryDir site;
    QString program() const { return install.filePath(QStringLiteral("vizuvu")); }
    QString info() const { return site.filePath(QStringLiteral("soft/info.inf")); }
    QString download() const { return site.filePath(QStringLiteral("files/vizuvu")); }
    UpgradeSite()
    {
        writeFile(program(), "installed program");
        QFile::setPermissions(program(), QFile::permissions(program()) | QFileDevice::ExeOwner);
        QDir(site.path()).mkpath(QStringLiteral("soft"));
        QDir(site.path()).mkpath(QStringLiteral("files"));
        writeFile(download(), "newer program");
    }
    void publish(const QString &version, const QByteArray &sha256Hex, const QString &url = {})
    {
        writeFile(info(), QStringLiteral("[update]\nversion=%1\nurl=%2\nsha256=%3\n")
                              .arg(version, url.isEmpty() ? QUrl::fromLocalFile(download()).toString() : url,
                                   QString::fromLatin1(sha256Hex))
                              .toUtf8());
    }
    QByteArray goodSum() const { return QCryptographicHash::hash("newer program", QCryptographicHash::Sha256).toHex(); }
    MainWindowOptions options(int automaticDelayMs = -1, const QUrl &infoUrl = {}) const
    {
        MainWindowOptions o;
        o.startDialogs = false;
        o.upgrade.infoUrl = infoUrl.isEmpty() ? QUrl::fromLocalFile(info()) : infoUrl;
        o.upgrade.programFile = program();
        o.upgrade.automaticDelayMs = automaticDelayMs;
        return o;
    }
    QStringList installFolder() const { return QDir(install.path()).entryList(QDir::Files | QDir::Hidden); }
};

const QString Unreachable = QStringLiteral("http://127.0.0.1:1/soft/info.inf");

} // namespace

class ExtrasTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { describeWindows(); } // the menus and toolbar, every window given by the test

    // The about box through its menu item: the record's lines, the link and "确定".
    void aboutBox_data()
    {
        QTest::addColumn<bool>("withCompany");
        QTest::newRow("full record") << true;
        QTest::newRow("no company name") << false;
    }
    void aboutBox()
    {
        QFETCH(bool, withCompany);
        frmmain::provide(QStringLiteral("关于软件"),
                         [](QWidget *parent) { return new frmabout(qobject_cast<frmmain *>(parent)->record(), parent); });
        MainWindowOptions o;
        o.startDialogs = false;
        o.upgrade.automaticDelayMs = -1;
        if (!withCompany) {
            version::Record r = version::program();
            r.companyName.clear();
            o.record = r;
        }
        frmmain main(o);
        main.show();
        UrlCatcher catcher;
        QStringList lines;
        bool closed = false;
        QTimer::singleShot(0, this, [&] {
            auto *about = qobject_cast<frmabout *>(QApplication::activeModalWidget());
            if (!about)
                return;
            for (QLabel *l : about->lines)
                lines << l->text();
            QCOMPARE(about->windowTitle(), QStringLiteral("关于本软件"));
            QCOMPARE(about->clickArea->cursor().shape(), Qt::PointingHandCursor);
            // The click area lies in the picture's top right corner.
            const QRect area = about->clickArea->geometry();
            QCOMPARE(area.top(), 0);
            QCOMPARE(area.right(), about->picture->width() - 1);
            QTest::mouseClick(about->clickArea, Qt::LeftButton);
            QTest::mouseClick(about->okButton, Qt::LeftButton);
            closed = true;
        });
        main.action(QStringLiteral("关于软件"))->trigger();
        frmmain::provide(QStringLiteral("关于软件"), {});
        QVERIFY(closed);
        const version::Record &r = version::program();
        QCOMPARE(lines, (QStringList{r.productName, QStringLiteral("产品版本: 6.7"), QStringLiteral("文件说明: ") + r.fileDescription,
                                     QStringLiteral("合法版权: ") + r.legalCopyright,
                                     withCompany ? QStringLiteral("公司名称: ") + r.companyName : QStringLiteral("Label1"),
                                     QStringLiteral("合法商标: ") + r.legalTradeMarks, QStringLiteral("内部名称: ") + r.internalName,
                                     QStringLiteral("原文件名: ") + r.originalFileName}));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(version::makerUrl())});
        QVERIFY(!childReference(QStringLiteral("frmabout")));
    }

    void aboutWithoutRecordEnds()
    {
        PromptLog log;
        EndCounter end;
        frmabout about(std::nullopt);
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown[0].caption, QStringLiteral("错误"));
        QCOMPARE(log.shown[0].icon, prompts::Icon::Error);
        QCOMPARE(log.shown[0].text, QStringLiteral("获取产品信息时遇到致命错误，请尝试重新启动软件。\n若仍未能解决问题，请联系产品服务人员。"));
        QCOMPARE(end.ends, 1);
        QCOMPARE(about.exec(), int(QDialog::Rejected)); // returns at once, never waits for the user
    }

    // The toolbar button "退出系统" asks before it ends the program.
    void exitButtonAsks()
    {
        MainWindowOptions o;
        o.startDialogs = false;
        o.upgrade.automaticDelayMs = -1;
        frmmain main(o);
        main.show();
        PromptLog log;
        EndCounter end;
        log.answers << prompts::Answer::No << prompts::Answer::Yes;
        QToolButton *exit = main.toolButton(QStringLiteral("退出系统"));
        QTest::mouseClick(exit, Qt::LeftButton);
        QCOMPARE(log.texts(), QStringList{QStringLiteral("确定退出本系统吗?")});
        QCOMPARE(end.ends, 0);
        QTest::mouseClick(exit, Qt::LeftButton);
        QCOMPARE(end.ends, 1);
    }

    void versionsCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("two-digit part") << "6.10.0.0" << "6.7.0.4" << 1;
        QTest::newRow("equal") << "6.7.0.4" << "6.7.0.4" << 0;
        QTest::newRow("missing parts are zero") << "6.7" << "6.7.0.0" << 0;
        QTest::newRow("last part") << "6.7.0.4" << "6.7.0.10" << -1;
        QTest::newRow("major") << "10.0" << "9.9.9.9" << 1;
        QTest::newRow("unreadable is lower") << "6.x" << "1.0" << -1;
        QTest::newRow("trailing text is unreadable") << "7.0 beta" << "6.7.0.4" << -1;
    }
    void versionsCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(Upgrader::compareVersions(a, b), order);
        QCOMPARE(Upgrader::compareVersions(b, a), -order);
    }

    // "在线升级" from the menu reports every outcome; the program file changes only after a
    // complete, checked download.
    void upgradeFromTheMenu_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("sum");        // "good", "wrong"
        QTest::addColumn<QString>("site");       // "info", "no info", "garbage", "no download", "unreachable"
        QTest::addColumn<prompts::Answer>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("replaced");
        const QString ask = QStringLiteral("准备升级");
        QTest::newRow("newer, accepted") << "6.10.0.0" << "good" << "info" << prompts::Answer::Yes
                                         << QStringList{ask, QStringLiteral("升级完成，重新启动本软件后即使用新版本。")} << true;
        QTest::newRow("newer, declined") << "6.10.0.0" << "good" << "info" << prompts::Answer::No << QStringList{ask} << false;
        QTest::newRow("newer last part") << "6.7.0.5" << "good" << "info" << prompts::Answer::No << QStringList{ask} << false;
        QTest::newRow("same version") << "6.7.0.4" << "good" << "info" << prompts::Answer::Yes
                                      << QStringList{QStringLiteral("当前已是最新版本，无需升级。")} << false;
        QTest::newRow("wrong checksum") << "6.10.0.0" << "wrong" << "info" << prompts::Answer::Yes
                                        << QStringList{ask, QStringLiteral("升级文件校验失败，未做升级！")} << false;
        QTest::newRow("download missing") << "6.10.0.0" << "good" << "no download" << prompts::Answer::Yes
                                          << QStringList{ask, QStringLiteral("服务器上没有升级文件，未做升级！")} << false;
        QTest::newRow("no information file") << "" << "good" << "no info" << prompts::Answer::Yes
                                             << QStringList{QStringLiteral("服务器上没有升级信息文件！")} << false;
        QTest::newRow("information unreadable") << "" << "good" << "garbage" << prompts::Answer::Yes
                                                << QStringList{QStringLiteral("升级信息文件无法识别！")} << false;
        QTest::newRow("host unreachable") << "" << "good" << "unreachable" << prompts::Answer::Yes
                                          << QStringList{QStringLiteral("无法连接升级服务器！")} << false;
    }
    void upgradeFromTheMenu()
    {
        QFETCH(QString, version);
        QFETCH(QString, sum);
        QFETCH(QString, site);
        QFETCH(prompts::Answer, answer);
        QFETCH(QStringList, messages);
        QFETCH(bool, replaced);
        UpgradeSite s;
        const QByteArray hex = sum == QLatin1String("good") ? s.goodSum() : QByteArray(64, 'a');
        if (site == QLatin1String("info") || site == QLatin1String("no download"))
            s.publish(version, hex);
        if (site == QLatin1String("no download"))
            QFile::remove(s.download());
        if (site == QLatin1String("garbage"))
            writeFile(s.info(), "<html>not found</html>");
        const QFileDevice::Permissions before = QFile::permissions(s.program());

        PromptLog log;
        log.answers << answer;
        frmmain main(s.options(-1, site == QLatin1String("unreachable") ? QUrl(Unreachable) : QUrl()));
        QSignalSpy done(main.upgrader(), &Upgrader::finished);
        QVERIFY(main.action(QStringLiteral("在线升级"))->isEnabled());
        main.action(QStringLiteral("在线升级"))->trigger();
        QVERIFY(done.wait(20000));

        QCOMPARE(log.texts(), messages);
        for (const prompts::Message &m : log.shown)
            QCOMPARE(m.caption, QStringLiteral("在线升级"));
        if (messages.first() == u"准备升级") {
            QCOMPARE(log.shown[0].buttons, prompts::Buttons::YesNo);
            QCOMPARE(log.shown[0].icon, prompts::Icon::Question);
        }
        QCOMPARE(bytesOf(s.program()), replaced ? QByteArray("newer program") : QByteArray("installed program"));
        if (replaced)
            QVERIFY(QFile::permissions(s.program()) & QFileDevice::ExeOwner);
        else
            QCOMPARE(QFile::permissions(s.program()), before);
        QCOMPARE(s.installFolder(), QStringList{QStringLiteral("vizuvu")});
    }

    // The automatic check says nothing unless a newer version exists, and asks only once
    // the user has logged in.
    void automaticCheck_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<bool>("offered");
        QTest::newRow("newer") << "6.10.0.0" << false << true;
        QTest::newRow("same") << "6.7.0.4" << false << false;
        QTest::newRow("unreachable") << "" << true << false;
    }
    void automaticCheck()
    {
        QFETCH(QString, version);
        QFETCH(bool, unreachable);
        QFETCH(bool, offered);
        UpgradeSite s;
        if (!unreachable)
            s.publish(version, s.goodSum());
        PromptLog log;
        log.answers << prompts::Answer::No;
        MainWindowOptions o = s.options(50, unreachable ? QUrl(Unreachable) : QUrl());
        o.startDialogs = true; // the window is never shown: no login yet
        frmmain main(o);
        QSignalSpy done(main.upgrader(), &Upgrader::finished);
        if (offered) {
            QTRY_VERIFY_WITH_TIMEOUT(main.upgrader()->offerWaiting(), 20000);
            QVERIFY(log.shown.isEmpty());
            main.upgrader()->setAskingAllowed(true); // what a successful login does
            QCOMPARE(log.texts(), QStringList{QStringLiteral("准备升级")});
        } else {
            QVERIFY(done.wait(20000));
            QVERIFY(log.shown.isEmpty());
        }
        QCOMPARE(bytesOf(s.program()), QByteArray("installed program"));
    }
};

QTEST_MAIN(ExtrasTest)
#include "tst_extras.moc"
