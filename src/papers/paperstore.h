#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

namespace db {
class Backend;
}

// The papers attached to a record: scans of licences, policies, invoices, photos. A paper
// belongs to one record, named by its kind (the table: 车辆登记, 驾驶人员, 维修费用, 事故管理 ...)
// and its key within the kind (a vehicle's plate, another record's row identity). What a list
// shows is read from the papers table alone; the bytes are read only to open a paper.
namespace papers {

// The most one paper may hold.
constexpr qint64 MaxBytes = 20 * 1024 * 1024;
// What the windows say about it.
QString limitText();

struct Owner {
    QString kind;
    QString key;
    bool valid() const { return !kind.isEmpty() && !key.isEmpty(); }
    bool operator==(const Owner &) const = default;
};

struct Paper {
    qint64 id = 0;
    QString name;
    QString type; // the MIME type
    qint64 size = 0;
    QDateTime added;
    QString addedBy;
    QByteArray thumbnail; // PNG; empty where the kind of file has none
};

// A new paper's content with what is known of it, before it is stored.
struct Incoming {
    QString name;
    QString type;
    QByteArray bytes;
    QByteArray thumbnail;
};

// Reads a file for storing: its bytes, type and thumbnail. Throws DbError with the refusal a
// user reads for a file too large or unreadable.
Incoming readFile(const QString &path);
// The refusal for a file of that size; empty when it may be stored.
QString sizeRefusal(const QString &name, qint64 size);

// The papers of a record, oldest first; nothing of their bytes is read.
std::vector<Paper> list(db::Backend *db, const Owner &owner);
// How many papers a record has.
int count(db::Backend *db, const Owner &owner);
// The bytes of a paper; throws DbError when it is gone.
QByteArray contents(db::Backend *db, qint64 id);
// Stores a paper for the record in one transaction and returns its number. Two desks adding
// at once each get a number of their own: the table is held while the number is taken.
qint64 add(db::Backend *db, const Owner &owner, const Incoming &paper, const QString &addedBy);
// Removes every paper of a record, with its bytes.
void removeAll(db::Backend *db, const Owner &owner);
// Gives the papers of a record whose key changed (a vehicle's new plate) to the new key.
void rekey(db::Backend *db, const Owner &owner, const QString &key);
// Removes a paper and its bytes; nothing when it is already gone.
void remove(db::Backend *db, qint64 id);

// The paper a reminder (its row identity in warning) is about; 0 for none or one removed since.
qint64 reminderPaper(db::Backend *db, qint64 reminder);
// Points the reminder at the paper; 0 clears it. Another desk's choice is replaced.
void setReminderPaper(db::Backend *db, qint64 reminder, qint64 paper);

// A small picture of a file's first page or of the image itself (PNG), at most side pixels
// wide and high; empty for other files or content that cannot be read. Safe on any thread.
QByteArray thumbnail(const QByteArray &bytes, const QString &type, int side = 96);

// "12 KB", "3.4 MB".
QString sizeText(qint64 size);

// Who adds papers from this desk: the user logged in.
void setAdder(const QString &name);
QString adder();

} // namespace papers
