/*
 * Tests the about box, the exit question, version comparison and the online upgrade that the main
 * window starts from its menu or on a timer. The upgrade tests build an UpgradeSite: a temporary
 * install folder holding a fake program, a local https UpdateServer whose self-signed certificate
 * comes from openssl, and a libsodium key pair acting as the publisher. publish writes the
 * information file the upgrader fetches, and options points a main window's upgrader at that site.
 * PromptLog records every message and plays back scripted answers, EndCounter counts program ends,
 * and UrlCatcher collects web addresses the program opens. Each upgrade test waits for
 * Upgrader::finished, then checks the messages, the server's request log and the install folder.
 */
#include "frmabout.h"
#include "frmmain.h"
#include "program.h"
#include "settings.h"
#include "testsupport.h"
#include "upgrader.h"
#include "windows.h"

#include <QApplication>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <sodium.h>

namespace {

// Takes the addresses the program asks the system to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registering for both web schemes sends QDesktopServices::openUrl calls for them to open
    // instead of a browser, for as long as the catcher lives.
    UrlCatcher()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    // Unregistering keeps a later openUrl from reaching a destroyed catcher.
    ~UrlCatcher() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QList<QUrl> urls;
public slots:
    // setUrlHandler looks this slot up by the name "open", so it must stay a slot with this name
    // and a QUrl parameter.
    void open(const QUrl &url) { urls << url; }
};

// Truncate replaces any earlier content, so a file can be rewritten with new bytes.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened reads as an empty array, which then differs from every expected
// content in the comparisons.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// An https server on 127.0.0.1 only, with a throwaway self-signed certificate that openssl
// makes for the test; the program under test trusts it through its test-only setting.
class UpdateServer : public QObject {
public:
    // Keys are the path exactly as it appears in the request line, for example "/files/vizuvu"; a
    // path not in the map gets a 404 with an empty body.
    QHash<QByteArray, QByteArray> files; // by path
    // Only the body is shortened, while Content-Length still announces the full size, so the
    // client sees the connection close early.
    QByteArray cut;                      // a path whose body stops half way and the connection closes
    QSslCertificate certificate;
    // Each request path is appended in arrival order, so an empty list proves that nothing reached
    // the server.
    QStringList requested;

    bool start(const QString &folder)
    {
        const QString key = folder + QStringLiteral("/key.pem"), cert = folder + QStringLiteral("/cert.pem");
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return false;
        QFile k(key), c(cert);
        if (!k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly))
            return false;
        certificate = QSslCertificate(c.readAll());
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(certificate);
        conf.setPrivateKey(QSslKey(k.readAll(), QSsl::Ec));
        m_server.setSslConfiguration(conf);
        // The handler is connected before listen so no early connection is missed, and it drains
        // the queue because one signal can cover several pending sockets.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        // Port 0 lets the system pick a free port; url reads it back through serverPort.
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const QString &path, const QString &scheme = QStringLiteral("https")) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_server.serverPort()).arg(path));
    }

private:
    // Handles a single request per connection. It gathers bytes until the blank line that ends the
    // headers, answers once with Connection: close, and then closes.
    void serve(QTcpSocket *socket)
    {
        // The socket deletes itself once either side has closed the connection.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The buffer is shared so that bytes from several readyRead calls add up until the headers
        // are complete.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n"))
                return;
            // "GET /soft/info.inf HTTP/1.1" splits into three tokens, and token 1 is the path. A
            // line with no space gives an empty path, which is answered with 404.
            const QByteArray path = request->split(' ').value(1);
            request->clear();
            requested << QString::fromUtf8(path);
            if (!files.contains(path)) {
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            } else {
                const QByteArray body = files[path];
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n");
                socket->write(path == cut ? body.left(body.size() / 2) : body);
            }
            // disconnectFromHost closes only after the written response has been flushed, so the
            // client still receives it.
            socket->disconnectFromHost();
        });
    }
    QSslServer m_server;
};

// A signing key pair of the publisher.
struct KeyPair {
    // The buffers get their exact libsodium sizes up front, because crypto_sign_keypair writes
    // into them in place.
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
    KeyPair()
    {
        // A negative result from sodium_init means libsodium cannot be used, and signing without
        // it would be meaningless, so the test stops.
        if (sodium_init() < 0)
            qFatal("libsodium could not start");
        // Each KeyPair holds a new random pair, which is why publish's "other key" case signs with
        // a key that the installer does not know.
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }
    // The detached signature always has crypto_sign_BYTES bytes, so no length output is requested.
    QByteArray sign(const QByteArray &message) const
    {
        QByteArray signature(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return signature;
    }
};

// A folder with an installed program, and the site with the information file and a newer
// program signed by the publisher's key.
struct UpgradeSite {
    QTemporaryDir install;
    QTemporaryDir certificates;
    UpdateServer server;
    KeyPair publisher;
    // These bytes are served at downloadPath and signed by publish; after a successful upgrade the
    // program file must equal them.
    QByteArray newer = "newer program";
    QString program() const { return install.filePath(QStringLiteral("vizuvu")); }
    QString previous() const { return program() + QStringLiteral(".previous"); }
    static QString infoPath() { return QStringLiteral("/soft/info.inf"); }
    static QString downloadPath() { return QStringLiteral("/files/vizuvu"); }
    // Marks the fake program owner-executable so that tests can check an upgrade keeps that bit.
    // Only the download is placed on the server here; the information file comes from publish, so
    // a test can leave it out.
    UpgradeSite()
    {
        writeFile(program(), "installed program");
        QFile::setPermissions(program(), QFile::permissions(program()) | QFileDevice::ExeOwner);
        QVERIFY(server.start(certificates.path()));
        server.files.insert(downloadPath().toUtf8(), newer);
    }
    // signature: "good", "none", "wrong" (of other content), "other key", "other version"
    void publish(const QString &version, const QString &signature = QStringLiteral("good"), const QUrl &download = {})
    {
        QByteArray sig;
        if (signature == u"good")
            sig = publisher.sign(Upgrader::signedMessage(version, newer));
        else if (signature == u"wrong")
            sig = publisher.sign(Upgrader::signedMessage(version, "other program"));
        else if (signature == u"other key")
            sig = KeyPair().sign(Upgrader::signedMessage(version, newer));
        else if (signature == u"other version")
            sig = publisher.sign(Upgrader::signedMessage(QStringLiteral("6.7.0.4"), newer));
        QByteArray text = "[update]\nversion=" + version.toUtf8() + "\nurl="
                          + (download.isEmpty() ? downloadUrl() : download).toString().toUtf8() + "\n";
        if (!sig.isEmpty())
            text += "signature=" + sig.toBase64() + "\n";
        server.files.insert(infoPath().toUtf8(), text);
    }
    QUrl downloadUrl() const { return server.url(downloadPath()); }
    // An empty infoUrl falls back to the site's information file. Listing the server certificate
    // as the only authority is what lets the throwaway certificate pass. The tests pass -1 when
    // they start the check from the menu, and 50 when they wait for the automatic check.
    MainWindowOptions options(int automaticDelayMs = -1, const QUrl &infoUrl = {}) const
    {
        MainWindowOptions o;
        o.startDialogs = false;
        o.upgrade.infoUrl = infoUrl.isEmpty() ? server.url(infoPath()) : infoUrl;
        o.upgrade.programFile = program();
        o.upgrade.automaticDelayMs = automaticDelayMs;
        o.upgrade.publicKey = publisher.publicKey;
        o.upgrade.authorities = {server.certificate};
        return o;
    }
    // Hidden files are listed too, so a leftover file from a download or an upgrade would show up
    // in the comparisons.
    QStringList installFolder() const { return QDir(install.path()).entryList(QDir::Files | QDir::Hidden); }
};

// The question that offers a version, naming it and where it comes from.
QString offered(const QString &version, const QUrl &from)
{
    return QStringLiteral("准备升级\n新版本：%1\n下载地址：%2\n是否下载并安装？").arg(version, from.toString());
}

const QString Unreachable = QStringLiteral("https://127.0.0.1:1/soft/info.inf");

} // namespace

// Each test creates its own main window with startDialogs off unless stated otherwise, and checks
// prompts through PromptLog rather than real message boxes.
class ExtrasTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { describeWindows(); } // the menus and toolbar, every window given by the test

    // The about box through its menu item: the record's lines, the link and "确定".
    void aboutBox_data()
    {
        // The row without a company checks the fallback text that the dialog then shows in that
        // line.
        QTest::addColumn<bool>("withCompany");
        QTest::newRow("full record") << true;
        QTest::newRow("no company name") << false;
    }
    // trigger blocks inside the dialog's modal loop, so the checks run from a zero-delay timer
    // that fires within that loop. If no modal frmabout is active at that moment, closed stays
    // false and the test fails. The factory is removed afterwards so that later tests get the
    // window's own handling of the item.
    void aboutBox()
    {
        QFETCH(bool, withCompany);
        frmmain::provide(QStringLiteral("关于软件"),
                         [](QWidget *parent) { return new frmabout(qobject_cast<frmmain *>(parent)->record(), parent); });
        MainWindowOptions o;
        o.startDialogs = false;
        o.upgrade.automaticDelayMs = -1;
        // With companyName cleared, the fifth line reads "Label1" instead of the company line.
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
            // The first click opens version::makerUrl through QDesktopServices, which the catcher
            // records; the second click closes the dialog and lets trigger return.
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
        // Once closed, the dialog must no longer be reachable through childReference.
        QVERIFY(!childReference(QStringLiteral("frmabout")));
    }

    void aboutWithoutRecordEnds()
    {
        // Both recorders exist before the dialog is constructed, because the error and the end of
        // the program come from its constructor.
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
        // Answers are used in order: the first click gets No and the second gets Yes.
        log.answers << prompts::Answer::No << prompts::Answer::Yes;
        QToolButton *exit = main.toolButton(QStringLiteral("退出系统"));
        QTest::mouseClick(exit, Qt::LeftButton);
        QCOMPARE(log.texts(), QStringList{QStringLiteral("确定退出本系统吗?")});
        // After No the program has not ended.
        QCOMPARE(end.ends, 0);
        // The second click uses the queued Yes, so the program ends once.
        QTest::mouseClick(exit, Qt::LeftButton);
        QCOMPARE(end.ends, 1);
    }

    void versionsCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // Parts compare as numbers: 10 > 7 gives 1, where a plain string comparison would rank
        // "6.10" below "6.7".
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
        // Swapping the arguments must negate the result, which also checks that equal versions
        // give 0 both ways.
        QCOMPARE(Upgrader::compareVersions(b, a), -order);
    }

    // "在线升级" from the menu reports every outcome; the program file changes only after a
    // complete download from an https address whose signature holds for the installer's key.
    void upgradeFromTheMenu_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("signature"); // as UpgradeSite::publish takes it
        QTest::addColumn<QString>("site");      // "info", "no info", "garbage", "no download", "unreachable",
                                                // "cut", "http", "http download", "no key"
        QTest::addColumn<prompts::Answer>("answer");
        QTest::addColumn<QStringList>("messages"); // "ASK": the offer
        QTest::addColumn<bool>("replaced");
        const QString ask = QStringLiteral("ASK");
        const QString badSignature = QStringLiteral("升级文件签名校验失败，未做升级！");
        QTest::newRow("good signature, accepted") << "6.10.0.0" << "good" << "info" << prompts::Answer::Yes
                                         << QStringList{ask, QStringLiteral("升级完成，重新启动本软件后即使用新版本。")} << true;
        QTest::newRow("newer, declined") << "6.10.0.0" << "good" << "info" << prompts::Answer::No << QStringList{ask} << false;
        QTest::newRow("newer last part") << "6.7.0.5" << "good" << "info" << prompts::Answer::No << QStringList{ask} << false;
        QTest::newRow("same version") << "6.7.0.4" << "good" << "info" << prompts::Answer::Yes
                                      << QStringList{QStringLiteral("当前已是最新版本，无需升级。")} << false;
        QTest::newRow("http address") << "6.10.0.0" << "good" << "http" << prompts::Answer::Yes
                                      << QStringList{QStringLiteral("升级地址不是安全的 https 地址，不检查升级。\n请安装人员在设置文件中改用 https:// 开头的地址。")}
                                      << false;
        QTest::newRow("http download") << "6.10.0.0" << "good" << "http download" << prompts::Answer::Yes
                                       << QStringList{QStringLiteral("升级文件的地址不是安全的 https 地址，未做升级！")} << false;
        QTest::newRow("no key") << "6.10.0.0" << "good" << "no key" << prompts::Answer::Yes
                                << QStringList{QStringLiteral("在线升级尚未设置好：缺少升级文件的签名公钥，不检查升级。\n公钥由安装人员在设置文件中设定。")}
                                << false;
        QTest::newRow("missing signature") << "6.10.0.0" << "none" << "info" << prompts::Answer::Yes
                                           << QStringList{QStringLiteral("升级信息文件没有升级文件的签名，未做升级！")} << false;
        QTest::newRow("wrong signature") << "6.10.0.0" << "wrong" << "info" << prompts::Answer::Yes
                                         << QStringList{ask, badSignature} << false;
        QTest::newRow("wrong key") << "6.10.0.0" << "other key" << "info" << prompts::Answer::Yes
                                   << QStringList{ask, badSignature} << false;
        QTest::newRow("signed for another version") << "6.10.0.0" << "other version" << "info" << prompts::Answer::Yes
                                                    << QStringList{ask, badSignature} << false;
        QTest::newRow("cut download") << "6.10.0.0" << "good" << "cut" << prompts::Answer::Yes
                                      << QStringList{ask, QStringLiteral("与升级服务器的连接中断，未做升级！")} << false;
        QTest::newRow("download missing") << "6.10.0.0" << "good" << "no download" << prompts::Answer::Yes
                                          << QStringList{ask, QStringLiteral("服务器上没有升级文件，未做升级！")} << false;
        QTest::newRow("no information file") << "" << "good" << "no info" << prompts::Answer::Yes
                                             << QStringList{QStringLiteral("服务器上没有升级信息文件！")} << false;
        QTest::newRow("information unreadable") << "" << "good" << "garbage" << prompts::Answer::Yes
                                                << QStringList{QStringLiteral("升级信息文件无法识别！")} << false;
        QTest::newRow("host unreachable") << "" << "good" << "unreachable" << prompts::Answer::Yes
                                          << QStringList{QStringLiteral("无法连接升级服务器！")} << false;
        // Without the test's own authority the throwaway certificate is trusted by nobody.
        QTest::newRow("certificate not trusted") << "6.10.0.0" << "good" << "untrusted" << prompts::Answer::Yes
                                                 << QStringList{QStringLiteral("无法连接升级服务器！")} << false;
    }
    // Each row configures the site before the window exists, because the window takes its upgrade
    // settings when it is constructed.
    void upgradeFromTheMenu()
    {
        QFETCH(QString, version);
        QFETCH(QString, signature);
        QFETCH(QString, site);
        QFETCH(prompts::Answer, answer);
        QFETCH(QStringList, messages);
        QFETCH(bool, replaced);
        UpgradeSite s;
        // These three rows need no information file from publish: it is absent, replaced by
        // garbage, or on a host that cannot be reached.
        if (site != u"no info" && site != u"garbage" && site != u"unreachable")
            s.publish(version, signature,
                      site == u"http download" ? s.server.url(UpgradeSite::downloadPath(), QStringLiteral("http")) : QUrl());
        if (site == u"no download")
            s.server.files.remove(UpgradeSite::downloadPath().toUtf8());
        if (site == u"cut")
            s.server.cut = UpgradeSite::downloadPath().toUtf8();
        if (site == u"garbage")
            s.server.files.insert(UpgradeSite::infoPath().toUtf8(), "<html>not found</html>");
        // Taken before the upgrade so that a refused upgrade can be shown to leave the file's
        // permissions unchanged.
        const QFileDevice::Permissions before = QFile::permissions(s.program());
        // Rows without an offer contain no "ASK", so the replacement does not change them.
        messages.replaceInStrings(QStringLiteral("ASK"), offered(version, s.downloadUrl()));

        PromptLog log;
        log.answers << answer;
        QUrl infoUrl;
        if (site == u"unreachable")
            infoUrl = QUrl(Unreachable);
        else if (site == u"http")
            infoUrl = s.server.url(UpgradeSite::infoPath(), QStringLiteral("http"));
        MainWindowOptions o = s.options(-1, infoUrl);
        if (site == u"no key")
            o.upgrade.publicKey.clear();
        if (site == u"untrusted")
            o.upgrade.authorities.clear();
        frmmain main(o);
        QSignalSpy done(main.upgrader(), &Upgrader::finished);
        QVERIFY(main.action(QStringLiteral("在线升级"))->isEnabled());
        main.action(QStringLiteral("在线升级"))->trigger();
        QVERIFY(done.count() > 0 || done.wait(20000));

        QCOMPARE(log.texts(), messages);
        for (const prompts::Message &m : log.shown)
            QCOMPARE(m.caption, QStringLiteral("在线升级"));
        // Only the offer is a Yes/No question; the other messages are only compared by text and
        // caption.
        if (messages.first().startsWith(u"准备升级")) {
            QCOMPARE(log.shown[0].buttons, prompts::Buttons::YesNo);
            QCOMPARE(log.shown[0].icon, prompts::Icon::Question);
        }
        // An insecure address, a missing key or an untrusted server: nothing was asked of it.
        if (site == u"http" || site == u"no key" || site == u"untrusted")
            QVERIFY(s.server.requested.isEmpty());
        QCOMPARE(bytesOf(s.program()), replaced ? s.newer : QByteArray("installed program"));
        if (!replaced) {
            QCOMPARE(QFile::permissions(s.program()), before);
            QCOMPARE(s.installFolder(), QStringList{QStringLiteral("vizuvu")});
            return;
        }
        // A replaced program must still be executable by its owner.
        QVERIFY(QFile::permissions(s.program()) & QFileDevice::ExeOwner);
        // The old program stays beside the new one until a program started after the
        // upgrade has logged in; the one that made the upgrade keeps it.
        QCOMPARE(s.installFolder(), (QStringList{QStringLiteral("vizuvu"), QStringLiteral("vizuvu.previous")}));
        QCOMPARE(bytesOf(s.previous()), QByteArray("installed program"));
        // Allowing prompts on the upgrader that made the upgrade must not remove the old program.
        main.upgrader()->setAskingAllowed(true);
        QVERIFY(QFile::exists(s.previous()));
        // A short wait gives queued work a chance to run, so a wrongful removal of the old program
        // would show up in the next check.
        QTest::qWait(20);
        MainWindowOptions next = s.options();
        // Only after this second window has "logged in" may the old program go.
        next.startDialogs = true; // not logged in yet
        frmmain restarted(next);
        QVERIFY(QFile::exists(s.previous()));
        restarted.upgrader()->setAskingAllowed(true); // what a successful login does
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
    // The check fires 50 ms after construction. A found version is held back until asking is
    // allowed. The answer is No, so the program file stays unchanged in every row.
    void automaticCheck()
    {
        QFETCH(QString, version);
        QFETCH(bool, unreachable);
        QFETCH(bool, offered);
        UpgradeSite s;
        if (!unreachable)
            s.publish(version);
        PromptLog log;
        log.answers << prompts::Answer::No;
        MainWindowOptions o = s.options(50, unreachable ? QUrl(Unreachable) : QUrl());
        o.startDialogs = true; // the window is never shown: no login yet
        frmmain main(o);
        QSignalSpy done(main.upgrader(), &Upgrader::finished);
        if (offered) {
            // offerWaiting becomes true once the check has found a newer version, before any
            // prompt has been shown.
            QTRY_VERIFY_WITH_TIMEOUT(main.upgrader()->offerWaiting(), 20000);
            QVERIFY(log.shown.isEmpty());
            main.upgrader()->setAskingAllowed(true); // what a successful login does
            // The global qualifier is needed because the local bool offered hides the function of
            // the same name.
            QCOMPARE(log.texts(), QStringList{::offered(version, s.downloadUrl())});
        } else {
            QVERIFY(done.wait(20000));
            QVERIFY(log.shown.isEmpty());
        }
        QCOMPARE(bytesOf(s.program()), QByteArray("installed program"));
    }

    // The key comes from the installer's settings beside the address, never from the user's
    // own file: without one there, 在线升级 says updates are not set up.
    void keyFromTheInstallersSettings_data()
    {
        QTest::addColumn<QString>("where"); // "installer", "user", "none"
        QTest::addColumn<bool>("setUp");
        QTest::newRow("installer's file") << "installer" << true;
        QTest::newRow("user's file only") << "user" << false;
        QTest::newRow("none") << "none" << false;
    }
    // On this platform the user's settings are read under XDG_CONFIG_HOME and the installer's
    // under XDG_CONFIG_DIRS. Both are pointed at temporary folders, and settings are reloaded
    // after each change to the environment.
    void keyFromTheInstallersSettings()
    {
        QFETCH(QString, where);
        QFETCH(bool, setUp);
        UpgradeSite s;
        // The published version is the one the rows expect to be reported as already newest, so a
        // working setup ends without any download.
        s.publish(QStringLiteral("6.7.0.4"));
        QTemporaryDir home, system;
        const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME"), oldDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system.path()));
        settings::reload();
        const QString line = QStringLiteral("[Addresses]\nupdate=%1\nupdatekey=%2\n")
                                 .arg(s.server.url(UpgradeSite::infoPath()).toString(),
                                      QString::fromLatin1(s.publisher.publicKey.toBase64()));
        if (where != u"none") {
            // The file goes to <folder>/vizuvu/vizuvu.conf, in the system folder for "installer"
            // and the home folder for "user".
            const QString folder = (where == u"installer" ? system.path() : home.path()) + QStringLiteral("/vizuvu");
            QDir().mkpath(folder);
            writeFile(folder + QStringLiteral("/vizuvu.conf"), line.toUtf8());
        }
        PromptLog log;
        // The address and the key are cleared from the options, so only the settings files can
        // supply them.
        MainWindowOptions o = s.options(-1, QUrl());
        o.upgrade.infoUrl.clear();
        o.upgrade.publicKey.clear();
        {
            // The window lives in its own scope so it is destroyed before the environment is
            // restored.
            frmmain main(o);
            QSignalSpy done(main.upgrader(), &Upgrader::finished);
            main.action(QStringLiteral("在线升级"))->trigger();
            QVERIFY(done.count() > 0 || done.wait(20000));
        }
        qputenv("XDG_CONFIG_HOME", oldHome);
        qputenv("XDG_CONFIG_DIRS", oldDirs);
        settings::reload();
        QCOMPARE(log.texts(), QStringList{setUp ? QStringLiteral("当前已是最新版本，无需升级。")
                                                : where == u"none"
                                                    ? QStringLiteral("未设置升级地址，无法检查升级。\n升级地址由安装人员在设置文件中设定。")
                                                    : QStringLiteral("在线升级尚未设置好：缺少升级文件的签名公钥，不检查升级。\n公钥由安装人员在设置文件中设定。")});
    }
};

QTEST_MAIN(ExtrasTest)
#include "tst_extras.moc"
