#include "upgrader.h"
#include "prompts.h"
#include "settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QVersionNumber>
#include <filesystem>
#include <unistd.h>

namespace {

const QString Caption = QStringLiteral("在线升级");

std::optional<QVersionNumber> readVersion(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype end = 0;
    const QVersionNumber v = QVersionNumber::fromString(t, &end);
    if (v.isNull() || end != t.size())
        return std::nullopt;
    return v.normalized();
}

bool unreachable(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

bool passwordAsked(QNetworkReply::NetworkError e)
{
    return e == QNetworkReply::AuthenticationRequiredError || e == QNetworkReply::ProxyAuthenticationRequiredError;
}

bool missing(QNetworkReply::NetworkError e)
{
    return e == QNetworkReply::ContentNotFoundError || e == QNetworkReply::ContentGoneError
           || e == QNetworkReply::ContentAccessDenied || e == QNetworkReply::ProtocolUnknownError;
}

QNetworkRequest request(const QUrl &url)
{
    QNetworkRequest r(url);
    r.setTransferTimeout(30000);
    return r;
}

} // namespace

Upgrader::Upgrader(const QString &installedVersion, const UpgradeSettings &settings, QObject *parent)
    : QObject(parent), m_installed(installedVersion), m_settings(settings), m_network(new QNetworkAccessManager(this))
{
}

Upgrader::~Upgrader()
{
    delete m_part;
    delete m_hash;
}

QString Upgrader::programFile() const
{
    return m_settings.programFile.isEmpty() ? QCoreApplication::applicationFilePath() : m_settings.programFile;
}

QUrl Upgrader::infoUrl() const
{
    if (!m_settings.infoUrl.isEmpty())
        return m_settings.infoUrl;
    return QUrl::fromUserInput(settings::address(QStringLiteral("update")));
}

bool Upgrader::packaged() const
{
    const QFileInfo program(programFile());
    const QString folder = program.absolutePath();
    for (const char *prefix : {"/usr/", "/opt/"})
        if (folder.startsWith(QLatin1String(prefix)))
            return true;
    return !QFileInfo(folder).isWritable() || (program.exists() && !program.isWritable());
}

int Upgrader::compareVersions(const QString &a, const QString &b)
{
    const auto va = readVersion(a);
    const auto vb = readVersion(b);
    if (!va || !vb)
        return va ? 1 : (vb ? -1 : 0);
    const int c = QVersionNumber::compare(*va, *vb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::optional<Upgrader::Info> Upgrader::parseInfo(const QByteArray &text)
{
    Info info;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('[') || line.startsWith(';') || line.startsWith('#'))
            continue;
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq).trimmed().toLower();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key == "version")
            info.version = QString::fromUtf8(value);
        else if (key == "url")
            info.url = QUrl(QString::fromUtf8(value));
        else if (key == "sha256")
            info.sha256 = QByteArray::fromHex(value);
    }
    if (!readVersion(info.version) || !info.url.isValid() || info.url.isRelative() || info.sha256.size() != 32)
        return std::nullopt;
    return info;
}

void Upgrader::setAskingAllowed(bool allowed)
{
    m_askingAllowed = allowed;
    if (allowed && m_offerPending) {
        m_offerPending = false;
        offer();
    }
}

void Upgrader::check(Mode mode)
{
    if (m_busy) {
        // A manual request during an automatic check takes over its reporting.
        if (mode == Mode::Manual)
            m_mode = Mode::Manual;
        return;
    }
    // Nothing is asked of any address unless an installer or the user has named one, and a
    // packaged program leaves its updates to the package manager.
    const QUrl url = infoUrl();
    if (url.isEmpty() || !url.isValid() || packaged()) {
        if (mode == Mode::Manual)
            prompts::ask(Caption,
                         packaged() ? QStringLiteral("本软件由系统的软件包管理器安装，请通过软件包管理器升级。")
                                    : QStringLiteral("未设置升级地址，无法检查升级。\n升级地址由安装人员在设置文件中设定。"),
                         prompts::Icon::Information, prompts::Buttons::Ok);
        emit finished();
        return;
    }
    m_busy = true;
    m_mode = mode;
    QNetworkReply *reply = m_network->get(request(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { infoArrived(reply); });
}

void Upgrader::report(const QString &text, bool error)
{
    if (m_mode != Mode::Manual)
        return;
    prompts::ask(Caption, text, error ? prompts::Icon::Error : prompts::Icon::Information, prompts::Buttons::Ok);
}

void Upgrader::finish()
{
    m_busy = false;
    emit finished();
}

void Upgrader::infoArrived(QNetworkReply *reply)
{
    reply->deleteLater();
    const QNetworkReply::NetworkError e = reply->error();
    if (e != QNetworkReply::NoError) {
        if (passwordAsked(e))
            report(QStringLiteral("升级服务器要求输入密码，无法检查升级！"), true);
        else if (missing(e))
            report(QStringLiteral("服务器上没有升级信息文件！"), true);
        else if (unreachable(e))
            report(QStringLiteral("无法连接升级服务器！"), true);
        else
            report(QStringLiteral("与升级服务器的连接中断！"), true);
        finish();
        return;
    }
    const auto info = parseInfo(reply->readAll());
    if (!info) {
        report(QStringLiteral("升级信息文件无法识别！"), true);
        finish();
        return;
    }
    if (compareVersions(info->version, m_installed) <= 0) {
        report(QStringLiteral("当前已是最新版本，无需升级。"), false);
        finish();
        return;
    }
    m_info = *info;
    if (!m_askingAllowed) {
        m_offerPending = true;
        return;
    }
    offer();
}

void Upgrader::offer()
{
    if (prompts::ask(Caption, QStringLiteral("准备升级"), prompts::Icon::Question, prompts::Buttons::YesNo)
        != prompts::Answer::Yes) {
        finish();
        return;
    }
    // From here on the user waits for the outcome.
    m_mode = Mode::Manual;
    download();
}

void Upgrader::download()
{
    const QFileInfo program(programFile());
    delete m_part;
    delete m_hash;
    m_part = new QTemporaryFile(program.absolutePath() + QStringLiteral("/.") + program.fileName() + QStringLiteral(".XXXXXX"));
    m_hash = new QCryptographicHash(QCryptographicHash::Sha256);
    m_writeFailed = false;
    if (!m_part->open()) {
        report(QStringLiteral("无法写入程序文件，未做升级！"), true);
        finish();
        return;
    }
    QNetworkReply *reply = m_network->get(request(m_info.url));
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        const QByteArray chunk = reply->readAll();
        m_hash->addData(chunk);
        if (m_part->write(chunk) != chunk.size())
            m_writeFailed = true;
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { downloadFinished(reply); });
}

void Upgrader::downloadFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const QByteArray rest = reply->readAll();
    m_hash->addData(rest);
    if (m_part->write(rest) != rest.size())
        m_writeFailed = true;

    auto failed = [this](const QString &text) {
        delete m_part; // removes the partial download
        m_part = nullptr;
        report(text, true);
        finish();
    };
    const QNetworkReply::NetworkError e = reply->error();
    if (e != QNetworkReply::NoError) {
        if (passwordAsked(e))
            failed(QStringLiteral("升级服务器要求输入密码，未做升级！"));
        else if (missing(e))
            failed(QStringLiteral("服务器上没有升级文件，未做升级！"));
        else if (unreachable(e) && m_part->size() == 0)
            failed(QStringLiteral("无法连接升级服务器，未做升级！"));
        else
            failed(QStringLiteral("与升级服务器的连接中断，未做升级！"));
        return;
    }
    if (m_hash->result() != m_info.sha256) {
        failed(QStringLiteral("升级文件校验失败，未做升级！"));
        return;
    }
    const QString target = QFileInfo(programFile()).absoluteFilePath();
    const QFileDevice::Permissions executable = QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup
                                                | QFileDevice::ExeOther;
    QFileDevice::Permissions permissions = QFileInfo::exists(target) ? QFile::permissions(target)
                                                                       : (QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                          | QFileDevice::ReadUser | QFileDevice::WriteUser);
    permissions |= executable;
    bool ok = !m_writeFailed && m_part->flush() && ::fsync(m_part->handle()) == 0 && m_part->setPermissions(permissions);
    if (ok) {
        m_part->close();
        // The running program keeps its own file open; the new one runs at the next start.
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(m_part->fileName().toStdU16String()),
                                std::filesystem::path(target.toStdU16String()), ec);
        ok = !ec;
    }
    if (!ok) {
        failed(QStringLiteral("无法写入程序文件，未做升级！"));
        return;
    }
    m_part->setAutoRemove(false);
    delete m_part;
    m_part = nullptr;
    report(QStringLiteral("升级完成，重新启动本软件后即使用新版本。"), false);
    finish();
}
