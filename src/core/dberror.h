#pragma once
#include <QString>
#include <stdexcept>

// Every failure of the data layer: carries the text the user is shown and what kind of
// refusal it is, so that a window can tell another desk's work from a wrong value.
class DbError : public std::runtime_error {
public:
    enum class Kind {
        Other,    // the statement or a value was refused
        Conflict, // the row was changed or deleted by another desk since it was read
        Locked,   // another desk holds the row or the file beyond the wait
        ReadOnly, // the database cannot be written at all
        DiskFull, // the disk (or the server's) has no room left: nothing was written
        IoError,  // the disk could not be read or written
        ConnectionLost, // the server went away; the message says whether the write was made
    };

    explicit DbError(const QString &message, Kind kind = Kind::Other)
        : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind) {}
    QString message() const { return m_message; }
    Kind kind() const { return m_kind; }
    // The refused write was a delete: the user is told the record was not deleted.
    void setDeleting() { m_deleting = true; }
    bool deleting() const { return m_deleting; }

    // What an editor or a list says when a write is refused because of another desk or of
    // the database itself; empty for a failure of the user's own input.
    QString refusalText() const;
    // What a failure of the database itself (not of the user's input) says, for any window.
    static QString diskFullText();
    static QString ioErrorText();
    static QString connectionLostText();
    // The kind of a failure SQLite reports by its result code.
    static Kind sqliteKind(int code);

private:
    QString m_message;
    Kind m_kind;
    bool m_deleting = false;
};
