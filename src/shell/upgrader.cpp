/*
 * Looks for a newer program at a configured https address, offers it to the user, downloads it
 * next to the program file, checks its libsodium detached signature and renames it into place,
 * keeping the old file as ".previous". Control runs from check to infoArrived, then to offer (held
 * back until setAskingAllowed(true) when asking is not yet allowed), then download,
 * downloadFinished, signatureHolds and install. Every path that ends a check goes through finish,
 * which clears m_busy and emits finished. The one exception is an early refusal in check, which
 * emits finished without m_busy ever having been set. m_mode decides whether report shows dialogs:
 * automatic checks stay silent until the user accepts an offer.
 */
#include "upgrader.h"
#include "prompts.h"
#include "settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QVersionNumber>
#include <filesystem>
#include <sodium.h>
#include <unistd.h>

namespace {

// The title of every dialog the upgrader shows.
const QString Caption = QStringLiteral("在线升级");

// The whole trimmed text must parse as a version. "1.2.0" gives the normalized 1.2. "1.2a" is
// rejected, because parsing stops at index 3 while the text has 4 characters.
std::optional<QVersionNumber> readVersion(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype end = 0;
    const QVersionNumber v = QVersionNumber::fromString(t, &end);
    if (v.isNull() || end != t.size())
        return std::nullopt;
    return v.normalized();
}

// These errors mean the server could not be reached at all. Errors not in this list, nor in the
// password or missing groups, are reported as an interrupted connection.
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

// The upgrader never supplies credentials, so a server or proxy that asks for them ends the check.
bool passwordAsked(QNetworkReply::NetworkError e)
{
    return e == QNetworkReply::AuthenticationRequiredError || e == QNetworkReply::ProxyAuthenticationRequiredError;
}

bool missing(QNetworkReply::NetworkError e)
{
    return e == QNetworkReply::ContentNotFoundError || e == QNetworkReply::ContentGoneError
           || e == QNetworkReply::ContentAccessDenied || e == QNetworkReply::ProtocolUnknownError;
}

bool secure(const QUrl &url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty();
}

} // namespace

// m_created marks when this program run began its upgrader. setAskingAllowed compares it with the
// age of the ".previous" file.
Upgrader::Upgrader(const QString &installedVersion, const UpgradeSettings &settings, QObject *parent)
    : QObject(parent), m_installed(installedVersion), m_settings(settings), m_network(new QNetworkAccessManager(this)),
      m_created(QDateTime::currentDateTimeUtc())
{
}

Upgrader::~Upgrader()
{
    // Deleting the QTemporaryFile removes an unfinished download, since auto-removal is on unless
    // install succeeded.
    delete m_part;
}

QString Upgrader::previousFile() const
{
    // For example, /home/u/app/cars gives /home/u/app/cars.previous.
    return QFileInfo(programFile()).absoluteFilePath() + QStringLiteral(".previous");
}

QByteArray Upgrader::signedMessage(const QString &version, const QByteArray &program)
{
    // The version text is signed together with the program bytes. A signature made for the same
    // program under another version string therefore fails.
    return QByteArrayLiteral("vizuvu ") + version.toUtf8() + '\n' + program;
}

QByteArray Upgrader::publicKey() const
{
    // A key given in the settings object wins; otherwise the base64 key comes from the installed
    // settings. A key of the wrong length becomes empty, which makes check refuse and
    // signatureHolds fail.
    const QByteArray key = !m_settings.publicKey.isEmpty()
                               ? m_settings.publicKey
                               : QByteArray::fromBase64(settings::installedAddress(QStringLiteral("updatekey")).toLatin1());
    return key.size() == crypto_sign_PUBLICKEYBYTES ? key : QByteArray();
}

QNetworkReply *Upgrader::get(const QUrl &url)
{
    QNetworkRequest r(url);
    // A transfer that moves no data for 30000 ms is aborted.
    r.setTransferTimeout(30000);
    // Never from https to plain http on a redirect.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Authorities given in the settings replace the default CA list, for this request only.
    if (!m_settings.authorities.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(m_settings.authorities);
        r.setSslConfiguration(ssl);
    }
    return m_network->get(r);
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

// A program under /usr/ or /opt/ counts as packaged, as does one whose folder or file cannot be
// written. For example, /opt/cars/bin/cars gives true.
bool Upgrader::packaged() const
{
    const QFileInfo program(programFile());
    const QString folder = program.absolutePath();
    for (const char *prefix : {"/usr/", "/opt/"})
        if (folder.startsWith(QLatin1String(prefix)))
            return true;
    return !QFileInfo(folder).isWritable() || (program.exists() && !program.isWritable());
}

// Unreadable versions sort below readable ones: ("abc", "1.0") gives -1, and two unreadable
// versions compare equal. Parts are compared as numbers, so "1.10" is newer than "1.9".
int Upgrader::compareVersions(const QString &a, const QString &b)
{
    const auto va = readVersion(a);
    const auto vb = readVersion(b);
    if (!va || !vb)
        return va ? 1 : (vb ? -1 : 0);
    const int c = QVersionNumber::compare(*va, *vb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Reads INI-style lines. Blank lines, section headers and comment lines are skipped, as are lines
// without '=', keys ignore case, and a later key overwrites an earlier one. A signature that is
// not base64 or does not decode to crypto_sign_BYTES becomes empty. The whole description is
// rejected when the version is unreadable or the URL is invalid or relative.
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
        else if (key == "signature") {
            const auto decoded = QByteArray::fromBase64Encoding(value, QByteArray::AbortOnBase64DecodingErrors);
            info.signature = decoded && decoded.decoded.size() == crypto_sign_BYTES ? decoded.decoded : QByteArray();
        }
    }
    if (!readVersion(info.version) || !info.url.isValid() || info.url.isRelative())
        return std::nullopt;
    return info;
}

void Upgrader::setAskingAllowed(bool allowed)
{
    m_askingAllowed = allowed;
    // A program started after the upgrade has come as far as a login: the old program file
    // is no longer needed to go back.
    const QFileInfo previous(previousFile());
    // Only a ".previous" file older than this run is removed. One made by an upgrade during this
    // run is kept, because the program running now is still the old one.
    if (allowed && previous.exists() && previous.metadataChangeTime().toUTC() < m_created)
        QFile::remove(previous.absoluteFilePath());
    // An offer that arrived before asking was allowed is made now.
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
    QString refusal;
    // The refusals are tested in this order: packaged, no address, not https, no key. Each is
    // shown only to a manual request.
    if (packaged())
        refusal = QStringLiteral("本软件由系统的软件包管理器安装，请通过软件包管理器升级。");
    else if (url.isEmpty() || !url.isValid())
        refusal = QStringLiteral("未设置升级地址，无法检查升级。\n升级地址由安装人员在设置文件中设定。");
    else if (!secure(url))
        refusal = QStringLiteral("升级地址不是安全的 https 地址，不检查升级。\n请安装人员在设置文件中改用 https:// 开头的地址。");
    else if (publicKey().isEmpty())
        refusal = QStringLiteral("在线升级尚未设置好：缺少升级文件的签名公钥，不检查升级。\n公钥由安装人员在设置文件中设定。");
    if (!refusal.isEmpty()) {
        if (mode == Mode::Manual)
            prompts::ask(Caption, refusal, prompts::Icon::Information, prompts::Buttons::Ok);
        emit finished();
        return;
    }
    m_busy = true;
    m_mode = mode;
    QNetworkReply *reply = get(url);
    // infoArrived schedules the reply's deletion, so the lambda's pointer is still valid when it
    // runs.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { infoArrived(reply); });
}

void Upgrader::report(const QString &text, bool error)
{
    // Automatic checks stay silent about every outcome, including errors.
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
    // deleteLater keeps the reply readable for the rest of this call.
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
    // A version equal to or older than the installed one ends the check: server "1.2" against
    // installed "1.2.0" compares as 0.
    if (compareVersions(info->version, m_installed) <= 0) {
        report(QStringLiteral("当前已是最新版本，无需升级。"), false);
        finish();
        return;
    }
    // Refused before the user is asked: a program from an insecure address or without a
    // signature is never offered.
    if (!secure(info->url)) {
        report(QStringLiteral("升级文件的地址不是安全的 https 地址，未做升级！"), true);
        finish();
        return;
    }
    if (info->signature.isEmpty()) {
        report(QStringLiteral("升级信息文件没有升级文件的签名，未做升级！"), true);
        finish();
        return;
    }
    m_info = *info;
    // m_busy stays set while the offer waits, so further checks return early until the offer is
    // answered.
    if (!m_askingAllowed) {
        m_offerPending = true;
        return;
    }
    offer();
}

void Upgrader::offer()
{
    // RemoveUserInfo keeps any name and password in the URL out of the question.
    const QString question = QStringLiteral("准备升级\n新版本：%1\n下载地址：%2\n是否下载并安装？")
                                 .arg(m_info.version, m_info.url.toDisplayString(QUrl::RemoveUserInfo));
    if (prompts::ask(Caption, question, prompts::Icon::Question, prompts::Buttons::YesNo) != prompts::Answer::Yes) {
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
    // The download goes in the program's own folder so that install can rename it on the same file
    // system. For example, /home/u/app/cars gives a hidden /home/u/app/.cars.XXXXXX, whose X's
    // QTemporaryFile fills in.
    m_part = new QTemporaryFile(program.absolutePath() + QStringLiteral("/.") + program.fileName() + QStringLiteral(".XXXXXX"));
    m_writeFailed = false;
    if (!m_part->open()) {
        report(QStringLiteral("无法写入程序文件，未做升级！"), true);
        finish();
        return;
    }
    QNetworkReply *reply = get(m_info.url);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        const QByteArray chunk = reply->readAll();
        // A short write only sets a flag. The download keeps running, and downloadFinished rejects
        // the file at the end.
        if (m_part->write(chunk) != chunk.size())
            m_writeFailed = true;
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { downloadFinished(reply); });
}

void Upgrader::downloadFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    // Data that arrived after the last readyRead is written here before any error is looked at.
    const QByteArray rest = reply->readAll();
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
    // The bytes are flushed and synced to disk before they are verified and renamed into place.
    if (m_writeFailed || !m_part->flush() || ::fsync(m_part->handle()) != 0) {
        failed(QStringLiteral("无法写入程序文件，未做升级！"));
        return;
    }
    if (!signatureHolds()) {
        failed(QStringLiteral("升级文件签名校验失败，未做升级！"));
        return;
    }
    if (!install(QFileInfo(programFile()).absoluteFilePath())) {
        failed(QStringLiteral("无法写入程序文件，未做升级！"));
        return;
    }
    // The file now has the program's name, so deleting the QTemporaryFile must not try to remove
    // it.
    m_part->setAutoRemove(false);
    delete m_part;
    m_part = nullptr;
    report(QStringLiteral("升级完成，重新启动本软件后即使用新版本。"), false);
    finish();
}

bool Upgrader::signatureHolds()
{
    const QByteArray key = publicKey();
    // sodium_init must succeed before libsodium is used; it returns a negative value on failure.
    if (key.isEmpty() || m_info.signature.size() != crypto_sign_BYTES || sodium_init() < 0)
        return false;
    // The signature is checked against the bytes read back from disk, which are the bytes the
    // rename installs.
    QFile written(m_part->fileName());
    if (!written.open(QIODevice::ReadOnly))
        return false;
    const QByteArray message = signedMessage(m_info.version, written.readAll());
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(m_info.signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       quint64(message.size()), reinterpret_cast<const unsigned char *>(key.constData()))
           == 0;
}

// The old program stays as PROGRAM.previous (a second name for the same file, so nothing is
// copied), then the checked download takes the program's name in one rename. A previous
// file already there is the one that last ran and is kept.
bool Upgrader::install(const QString &target)
{
    // The new file keeps the old program's permissions, or owner read and write when there is no
    // old program. Execute bits for everyone are added in both cases.
    const QFileDevice::Permissions executable = QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup
                                                | QFileDevice::ExeOther;
    QFileDevice::Permissions permissions = QFileInfo::exists(target) ? QFile::permissions(target)
                                                                       : (QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                          | QFileDevice::ReadUser | QFileDevice::WriteUser);
    if (!m_part->setPermissions(permissions | executable))
        return false;
    // The file is closed before the rename, after its permissions are set.
    m_part->close();
    const QString previous = previousFile();
    // A hard link is tried first, then a copy. Nothing happens when there is no old program or a
    // ".previous" file already exists.
    if (QFileInfo::exists(target) && !QFileInfo::exists(previous)
        && ::link(QFile::encodeName(target).constData(), QFile::encodeName(previous).constData()) != 0
        && !QFile::copy(target, previous))
        return false;
    // The running program keeps its own file open; the new one runs at the next start.
    std::error_code ec;
    // std::filesystem::rename replaces the target in one step. The error_code overload reports
    // failure through ec instead of throwing.
    std::filesystem::rename(std::filesystem::path(m_part->fileName().toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), ec);
    return !ec;
}
