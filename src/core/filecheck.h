#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <thread>

class Connection;

// What a database file is checked for at start: whether it can be written at all, and
// whether its pages are sound. The page check reads the file in small steps into a private
// temporary copy and runs SQLite's quick check there, on a thread of its own: no desk's
// save waits for it, and nothing of it is left on disk however the program ends.
class FileCheck : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Sound, Damaged, Unknown };
    Q_ENUM(Outcome)

    // The file the connection has open; the connection must be on a file.
    explicit FileCheck(Connection &connection, QObject *parent = nullptr);
    // Stops a check still running.
    ~FileCheck() override;

    // True when the file or its folder refuses writes (every save would fail).
    static bool readOnly(Connection &connection);

    // Starts the page check; finished() arrives on this object's thread.
    void start();
    bool running() const { return m_thread.joinable() && !m_done; }

    // The page check of a file, run where it is called; Unknown when it could not be read
    // whole (another desk kept writing, or the check was stopped).
    static Outcome checkPages(const QString &path, const std::atomic<bool> *stop = nullptr);

    // What the user is told, once, at start.
    static QString readOnlyNotice();
    static QString damagedNotice();

signals:
    void finished(FileCheck::Outcome outcome);

private:
    QString m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
};
