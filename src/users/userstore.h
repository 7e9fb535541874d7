#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class Connection;

// Passwords kept as salted slow hashes: Argon2id through libsodium, at limits that keep a
// login well under half a second.
namespace passwords {

// A new hash of the password with a fresh salt, in the library's own text form.
QString hash(const QString &password);
// True when the password is the one the hash was made of. Text that is not a hash this
// library reads (another algorithm, another version, a damaged or plain value) is refused.
bool verify(const QString &password, const QString &hash);
// True for a hash this library reads but made with other limits than today's.
bool needsRehash(const QString &hash);

} // namespace passwords

// Who logged in: the name as the user table holds it, and whether the user manages users.
struct LoginUser {
    QString name;
    bool administrator = false;
};

// The login users: the rows of 工作人员 with their old plain passwords, and the table of
// hashes beside them. A user with a hash is checked against it alone and has an empty
// plain password; a user without one is checked against the plain password, and the
// first right login writes the hash and empties the plain text in one transaction.
// Every write first takes the user rows' locks, so two desks on the same file or server
// database take their turns and each decides on what the other wrote.
class UserStore {
public:
    // The delivered administrator; a user without a hash row manages users only under this name.
    static constexpr const char *AdministratorName = "管理员";
    static constexpr int MaxNameLength = 50;

    explicit UserStore(Connection &connection) : m_connection(connection) {}

    // The login check of a user whose row exists (its name as the table holds it). The
    // check writes nothing; after a right password a plain one is turned into a hash and a
    // hash of older limits made again, where the database can be written.
    bool checkPassword(const QString &name, const QString &password);
    // The password change's check of the old password: as the login check, but a null
    // plain password never matches, and nothing is written.
    bool checkOldPassword(const QString &name, const QString &password);
    // True while the user's password is the given well-known one (the delivered initial
    // password): a plain one is compared as it stands, a hash verified once. Writes nothing.
    bool stillHas(const QString &name, const QString &knownPassword);
    // Writes the hash of a new password and empties the plain one, in one transaction.
    void setPassword(const QString &name, const QString &password);
    bool isAdministrator(const QString &name);
    // True when the user's rows can be written now: false on a database opened read-only,
    // on a read-only file or folder, for a server role without the right, or while another
    // desk holds the rows longer than the engine waits.
    bool writable(const QString &name);

    struct User {
        QString name;
        bool administrator = false;
    };
    // Every user, in the user table's order.
    QList<User> users();

    enum class Refusal { None, BlankName, LongName, Duplicate, NoSuchUser, LastAdministrator, Self, NotAdministrator };
    // Each action is made by self, the user logged in, and is refused (NotAdministrator)
    // unless self still exists and is an administrator: checked under the users' lock, in
    // the action's own transaction, since another desk may have removed self meanwhile.
    // A new user, its name unique whatever the letter case.
    Refusal add(const QString &name, const QString &password, bool administrator, const QString &self);
    Refusal reset(const QString &name, const QString &password, const QString &self);
    // Never the last administrator, never the user logged in (self).
    Refusal remove(const QString &name, const QString &self);
    // True when self exists as the table holds it and is an administrator; read as it stands now.
    static bool administers(const QList<User> &users, const QString &self);

    // The user whose name equals name, exactly if there is one, else whatever the letter case.
    static std::optional<User> find(const QList<User> &users, const QString &name);
    // Why the user may not be removed from these users; None when it may.
    static Refusal removalRefusal(const QList<User> &users, const QString &name, const QString &self);

private:
    struct Row {
        bool found = false;
        QString name;   // as the user table holds it
        QVariant plain; // 操作密码
        bool hashRow = false;
        QString hash;
        bool administrator = false;
    };
    Row read(const QString &name);
    bool matches(const Row &row, const QString &password, bool nullNeverMatches, QString *madeHash);
    void writeHash(const Row &row, const QString &hash);
    void lockUsers(const QString &name = QString());
    // Runs work as one transaction; a write the database refuses is left for a later login.
    void tryToWrite(const std::function<void()> &work);

    Connection &m_connection;
};

// Slows down guessing at the login dialog: after FreeFailures wrong passwords for a name,
// each further attempt for it waits StepSeconds longer than the one before, up to
// MaxSeconds. A right password resets the name. Nothing is locked for good: the waits
// live as long as the dialog.
class LoginThrottle {
public:
    static constexpr int FreeFailures = 5;
    static constexpr int StepSeconds = 2;
    static constexpr int MaxSeconds = 30;

    // The clock in milliseconds; the monotonic clock when none is given.
    explicit LoginThrottle(std::function<qint64()> clock = {});
    void setClock(std::function<qint64()> clock);

    // Whole seconds until the name may be tried again; 0: now.
    int secondsToWait(const QString &name) const;
    void failed(const QString &name);
    void succeeded(const QString &name);

private:
    struct Entry {
        int failures = 0;
        qint64 until = 0;
    };
    QHash<QString, Entry> m_entries; // by name in lower case
    std::function<qint64()> m_clock;
};
