#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class Connection;
class Job;
struct sqlite3;

// What a database file is checked for at start: whether it can be written at all, and
// whether its pages are sound. The page check reads the file in small steps into a private
// temporary copy and runs SQLite's quick check there, in a job of its own: no desk's save
// waits for it, and nothing of it is left on disk however the program ends.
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
    bool running() const;

    // The page check of a file, run where it is called; Unknown when it could not be read
    // whole (another desk kept writing, or the check was stopped).
    static Outcome checkPages(const QString &path, const std::atomic<bool> *stop = nullptr);

    // What SQLite's quick check of an open database found, each line it gave sorted by what
    // it means. The one page check of the program: the start-up's check and the restore's
    // both run it, each deciding what counts.
    struct Findings {
        bool complete = false; // it ran to its end: not stopped, and the database could be read
        int damage = 0;        // damaged pages, or a file that is no database
        // Values the tables' own checks would refuse (a CHECK constraint, NOT NULL): rows put
        // in by other means, not damage. Only a connection that may write checks the CHECK
        // constraints; a read-only one leaves them out.
        int values = 0;
    };
    static Findings quickCheck(sqlite3 *db, const std::atomic<bool> *stop = nullptr);

    // What the user is told, once, at start.
    static QString readOnlyNotice();
    static QString damagedNotice();

signals:
    void finished(FileCheck::Outcome outcome);

private:
    QString m_path;
    std::unique_ptr<Job> m_job;
};
