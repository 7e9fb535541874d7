#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>

#include "version.h"

class QCryptographicHash;
class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;

// Where the upgrade looks and what it replaces.
struct UpgradeSettings {
    // A small INI file: version, download address and SHA-256 of the program file. Empty:
    // the address the program's settings name ("update"), set by whoever installed it;
    // with none there, no check is made and nothing leaves the machine.
    QUrl infoUrl;
    QString programFile;             // empty: the running program
    int automaticDelayMs = 10000;    // the check of its own after the main window is created; < 0: none
};

// The online upgrade: fetches the information file, offers a newer program and puts the
// checked download in place of the program file, to run at the next start. Any failure
// leaves the installed program as it was.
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
        QByteArray sha256; // raw bytes
    };
    static std::optional<Info> parseInfo(const QByteArray &text);
    // Dotted versions compared part by part, missing parts being 0: -1, 0 or 1.
    // An unreadable version compares as lower than any readable one.
    static int compareVersions(const QString &a, const QString &b);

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

    QString m_installed;
    UpgradeSettings m_settings;
    QNetworkAccessManager *m_network;
    Mode m_mode = Mode::Automatic;
    bool m_busy = false;
    bool m_askingAllowed = false;
    bool m_offerPending = false;
    Info m_info;
    QTemporaryFile *m_part = nullptr;
    QCryptographicHash *m_hash = nullptr;
    bool m_writeFailed = false;
};
