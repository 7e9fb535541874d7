#pragma once
#include <QByteArray>
#include <QString>

// Every file the program writes is written here: under a name of its own beside the
// target, checked to have reached the disk, and only then renamed into place. A failure
// (a full disk, a size limit, a read error of the disk) leaves no new file and any older
// file of that name as it was, and is thrown as a DbError that names the file and the cause.
namespace safewrite {

// The cause of a failed write in the user's words, for an errno value.
QString reason(int error);

// Writes bytes to path whole or not at all. Throws DbError.
void writeFile(const QString &path, const QByteArray &bytes);

// A file another writer (a library, the database engine) fills under a temporary name
// beside the target; commit() checks it and puts it in place. Until then, and on any
// failure, the target is untouched; the temporary file goes with this object.
class PendingFile {
public:
    explicit PendingFile(const QString &path); // throws DbError when the folder cannot take a file
    ~PendingFile();
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    QString path() const { return m_path; }
    QString temporaryPath() const { return m_temporary; }
    // Brings the written file to the disk, gives it the mode of the file it replaces (or of a
    // new file) and renames it over the target. Throws DbError.
    void commit();
    // Throws the DbError for a write that failed with errno error (0: cause unknown).
    [[noreturn]] void fail(int error) const;

private:
    QString m_path;
    QString m_temporary;
    bool m_done = false;
};

// The DbError for a file that could not be written, with the cause.
[[noreturn]] void throwFailure(const QString &path, int error);

} // namespace safewrite
