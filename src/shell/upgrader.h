#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <optional>

#include "version.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;

// Where the upgrade looks and what it replaces.
struct UpgradeSettings {
    // A small INI file over https: version, download address (https too) and the Ed25519
    // signature of the program file. Empty: the address the program's settings name
    // ("update"), set by whoever installed it; with none there, no check is made and
    // nothing leaves the machine.
    QUrl infoUrl;
    // The Ed25519 public key (32 bytes) the program file must be signed with. Empty: the key
    // the installer's settings name beside the address ("updatekey", base64); a user's own
    // settings never name it. Without a key no check is made.
    QByteArray publicKey;
    // Certificate authorities trusted for the update server in place of the system's; empty:
    // the system's. Tests give their own throwaway one; nothing reads it from a file.
    QList<QSslCertificate> authorities;
    QString programFile;             // empty: the running program
    int automaticDelayMs = 10000;    // the check of its own after the main window is created; < 0: none
};

// The online upgrade: fetches the information file, offers a newer program and puts the
// download in place of the program file, to run at the next start, once its signature is
// verified. The signature covers "vizuvu VERSION\n" followed by the file, so a signed older
// program cannot be offered as a newer one. The old program file stays beside the new one
// as PROGRAM.previous until a program started after the upgrade has logged a user in. Any
// failure leaves the installed program as it was.
class Upgrader : public QObject {
    Q_OBJECT
public:
    enum class Mode { Automatic, Manual };

    Upgrader(const QString &installedVersion, const UpgradeSettings &settings, QObject *parent = nullptr);
    ~Upgrader() override;

    // Starts a check. A manual one reports every outcome; an automatic one is silent
    // unless a newer version exists.
    void check(Mode mode);
    // The offer waits until the user has logged in.
    void setAskingAllowed(bool allowed);
    bool busy() const { return m_busy; }
    // A newer version was found and waits for the login to be offered.
    bool offerWaiting() const { return m_offerPending; }
    QString programFile() const;
    // The information file's address; empty when none is set.
    QUrl infoUrl() const;
    // A program under a system prefix or in a folder the user cannot write to is the
    // package manager's to replace, never its own.
    bool packaged() const;

    struct Info {
        QString version;
        QUrl url;
        QByteArray signature; // raw bytes; empty when the file names none
    };
    static std::optional<Info> parseInfo(const QByteArray &text);
    // Dotted versions compared part by part, missing parts being 0: -1, 0 or 1.
    // An unreadable version compares as lower than any readable one.
    static int compareVersions(const QString &a, const QString &b);
    // What the signature covers: the version's line, then the program file.
    static QByteArray signedMessage(const QString &version, const QByteArray &program);
    // The old program file kept beside the new one after an upgrade.
    QString previousFile() const;

signals:
    // Every check ends with it, whatever its outcome.
    void finished();

private:
    void infoArrived(QNetworkReply *reply);
    void offer();
    void download();
    void downloadFinished(QNetworkReply *reply);
    void report(const QString &text, bool error);
    void finish();
    QByteArray publicKey() const;
    QNetworkReply *get(const QUrl &url);
    bool signatureHolds();
    bool install(const QString &target);

    QString m_installed;
    UpgradeSettings m_settings;
    QNetworkAccessManager *m_network;
    Mode m_mode = Mode::Automatic;
    bool m_busy = false;
    bool m_askingAllowed = false;
    bool m_offerPending = false;
    Info m_info;
    QTemporaryFile *m_part = nullptr;
    bool m_writeFailed = false;
    QDateTime m_created; // the previous program is removed only by a program started after the upgrade
};
