/*
 * Keeps the login users and their passwords, checks logins and carries out user administration.
 * Passwords use libsodium's password-hash string form. read joins a user's row in 工作人员 with its
 * optional row in 用户口令, and matches decides a password against either kind. Each write runs in a
 * transaction that first takes the user rows' locks through lockUsers, then reads again and
 * decides on what it finds, so a change another desk made meanwhile is seen. LoginThrottle keeps
 * per-name failure counts and waiting times on a millisecond clock that callers can replace.
 */
#include "userstore.h"
#include "connection.h"
#include "dataset.h"
#include "dberror.h"
#include "filecheck.h"

#include <QElapsedTimer>
#include <algorithm>
#include <sodium.h>

namespace {

// Interactive limits: two passes over 64 MiB.
constexpr unsigned long long OpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t MemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void initSodium()
{
    // The static is initialised once, on the first call. sodium_init returns 0 or 1 on success and
    // -1 on failure, and a failed start throws again on every later call.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw DbError(QStringLiteral("libsodium could not start"));
}

const QString kUsers = QStringLiteral("工作人员");

} // namespace

QString passwords::hash(const QString &password)
{
    initSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The library writes a NUL-terminated ASCII string into out; a nonzero result means the memory
    // limit could not be met.
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), OpsLimit, MemLimit) != 0)
        throw DbError(QStringLiteral("not enough memory to hash a password"));
    return QString::fromLatin1(out);
}

bool passwords::verify(const QString &password, const QString &hash)
{
    initSodium();
    // toLatin1 turns characters outside Latin-1 into '?', so the round-trip comparison below
    // refuses such text instead of verifying an altered string.
    const QByteArray text = hash.toLatin1();
    // The library reads a terminated text of at most crypto_pwhash_STRBYTES - 1 characters.
    if (hash.isEmpty() || text.size() >= qsizetype(crypto_pwhash_STRBYTES) || text.contains('\0')
        || QString::fromLatin1(text) != hash)
        return false;
    const QByteArray utf8 = password.toUtf8();
    // Zero means the password yields this hash under the salt and limits stored inside it.
    return crypto_pwhash_str_verify(text.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

bool passwords::needsRehash(const QString &hash)
{
    initSodium();
    const QByteArray text = hash.toLatin1();
    // The library returns 1 for other limits and -1 for text it cannot read, and both count as
    // true here; checkPassword asks only after verify has accepted the hash.
    return crypto_pwhash_str_needs_rehash(text.constData(), OpsLimit, MemLimit) != 0;
}

UserStore::Row UserStore::read(const QString &name)
{
    Row row;
    Dataset ds(&m_connection, QStringLiteral("qryusers"));
    // The row is found by the name as given; the second query uses the name as the table returned
    // it.
    ds.setSql(QStringLiteral("select 职员姓名, 操作密码 from 工作人员 where 职员姓名=:p1"));
    ds.setParam(QStringLiteral("p1"), name);
    ds.open();
    if (ds.recordCount() == 0)
        return row;
    row.found = true;
    row.name = ds.fieldByName(QStringLiteral("职员姓名")).asString();
    row.plain = ds.fieldByName(QStringLiteral("操作密码")).value();
    ds.setSql(QStringLiteral("select 口令散列, 管理员 from 用户口令 where 职员姓名=:p1"));
    ds.setParam(QStringLiteral("p1"), row.name);
    ds.open();
    row.hashRow = ds.recordCount() > 0;
    if (row.hashRow) {
        row.hash = ds.fieldByName(QStringLiteral("口令散列")).asString();
        row.administrator = ds.fieldByName(QStringLiteral("管理员")).value().toInt() != 0;
    } else {
        // Without a hash row, only the delivered administrator name counts as an administrator.
        row.administrator = row.name == QString::fromUtf8(AdministratorName);
    }
    return row;
}

// A hash row decides alone; without one the plain password is checked by the library too:
// the typed password is hashed (the hash the user keeps when right) and the plain text
// verified against it.
bool UserStore::matches(const Row &row, const QString &password, bool nullNeverMatches, QString *madeHash)
{
    if (!row.found)
        return false;
    if (row.hashRow)
        return passwords::verify(password, row.hash);
    // With the flag off, a null plain value reads as empty text below and is decided like an empty
    // stored password.
    if (nullNeverMatches && row.plain.isNull())
        return false;
    // The hash is made of the typed password, not of the stored text, so the same value can be
    // written as the user's new hash when the plain text verifies against it.
    const QString made = passwords::hash(password);
    if (!passwords::verify(row.plain.toString(), made))
        return false;
    if (madeHash)
        *madeHash = made;
    return true;
}

void UserStore::lockUsers(const QString &name)
{
    // Each update writes a column onto itself: no value changes, but the engine takes the write
    // locks, on every user row when no name is given.
    if (name.isNull())
        m_connection.execute(QStringLiteral("update 工作人员 set 职员姓名=职员姓名"));
    else
        m_connection.execute(QStringLiteral("update 工作人员 set 操作密码=操作密码 where 职员姓名=:p1"),
                             {{QStringLiteral("p1"), name}});
}

void UserStore::writeHash(const Row &row, const QString &hash)
{
    const QVariantMap params{{QStringLiteral("p1"), row.name}, {QStringLiteral("p2"), hash},
                             {QStringLiteral("p3"), row.administrator ? 1 : 0}};
    // Delete then insert works whether or not a hash row exists; the administrator flag is written
    // from row, so callers must set it beforehand.
    m_connection.execute(QStringLiteral("delete from 用户口令 where 职员姓名=:p1"), params);
    m_connection.execute(QStringLiteral("insert into 用户口令 (职员姓名, 口令散列, 管理员) values (:p1, :p2, :p3)"), params);
    m_connection.execute(QStringLiteral("update 工作人员 set 操作密码='' where 职员姓名=:p1"), params);
}

bool UserStore::checkPassword(const QString &name, const QString &password)
{
    // The check itself reads only: a database that cannot be written (delivered read-only,
    // on a read-only share, a server role without write rights) still lets its users in.
    const Row seen = read(name);
    if (seen.hashRow) {
        if (!passwords::verify(password, seen.hash))
            return false;
        if (passwords::needsRehash(seen.hash)) {
            // The new hash is made before the transaction, which keeps the slow hashing outside
            // the lock.
            const QString fresh = passwords::hash(password);
            tryToWrite([&] {
                lockUsers(seen.name);
                const Row row = read(seen.name);
                // Only the hash just verified is replaced; a change made meanwhile stands.
                if (row.hashRow && row.hash == seen.hash)
                    writeHash(row, fresh);
            });
        }
        return true;
    }
    QString made;
    if (!matches(seen, password, false, &made))
        return false;
    // A right plain password becomes a hash at the first login that can write. Under the
    // row's lock the row is read again: only the plain text just checked is replaced, so a
    // change another desk made meanwhile stands.
    tryToWrite([&] {
        lockUsers(seen.name);
        const Row row = read(seen.name);
        if (row.found && !row.hashRow && row.plain == seen.plain)
            writeHash(row, made);
    });
    return true;
}

void UserStore::tryToWrite(const std::function<void()> &work)
{
    try {
        // Only DbError is caught; any other exception leaves this function.
        m_connection.inTransaction(work);
    } catch (const DbError &) {
        // Read-only, or another desk holding the rows: the next login tries again.
    }
}

bool UserStore::stillHas(const QString &name, const QString &knownPassword)
{
    const Row row = read(name);
    if (!row.found)
        return false;
    if (row.hashRow)
        return passwords::verify(knownPassword, row.hash);
    // Not a secret being guessed: the password everyone knows, without the cost of a hash.
    return !row.plain.isNull() && row.plain.toString() == knownPassword;
}

bool UserStore::checkOldPassword(const QString &name, const QString &password)
{
    return matches(read(name), password, true, nullptr);
}

void UserStore::setPassword(const QString &name, const QString &password)
{
    const QString made = passwords::hash(password);
    // If the user no longer exists once the lock is held, nothing is written and no error is
    // raised.
    m_connection.inTransaction([&] {
        lockUsers(name);
        const Row row = read(name);
        if (row.found)
            writeHash(row, made);
    });
}

bool UserStore::writable(const QString &name)
{
    try {
        // The file's lock writes no page and needs no journal: a read-only file or folder is
        // told by its rights.
        if (m_connection.dialect() == db::Dialect::SQLite && FileCheck::readOnly(m_connection))
            return false;
        // This transaction only takes the lock: success means a write would have been allowed at
        // this moment.
        m_connection.inTransaction([&] { lockUsers(name); });
        return true;
    } catch (const DbError &) {
        return false;
    }
}

bool UserStore::isAdministrator(const QString &name)
{
    const Row row = read(name);
    return row.found && row.administrator;
}

QList<UserStore::User> UserStore::users()
{
    QHash<QString, bool> administrators; // by name in lower case
    Dataset ds(&m_connection, QStringLiteral("qryusers"));
    ds.setSql(QStringLiteral("select 职员姓名, 管理员 from 用户口令"));
    ds.open();
    for (ds.first(); !ds.eof(); ds.next())
        administrators.insert(ds.fieldByName(QStringLiteral("职员姓名")).asString().toLower(),
                              ds.fieldByName(QStringLiteral("管理员")).value().toInt() != 0);
    QList<User> list;
    ds.setSql(QStringLiteral("select 职员姓名 from 工作人员"));
    ds.open();
    for (ds.first(); !ds.eof(); ds.next()) {
        User u;
        u.name = ds.fieldByName(QStringLiteral("职员姓名")).asString();
        const auto it = administrators.constFind(u.name.toLower());
        // A user without a hash row falls back to the delivered administrator name, compared
        // exactly.
        u.administrator = it != administrators.constEnd() ? *it : u.name == QString::fromUtf8(AdministratorName);
        list << u;
    }
    return list;
}

std::optional<UserStore::User> UserStore::find(const QList<User> &users, const QString &name)
{
    // The first pass is exact and the second ignores case; within a pass, the first user in table
    // order wins.
    for (const User &u : users)
        if (u.name == name)
            return u;
    for (const User &u : users)
        if (u.name.compare(name, Qt::CaseInsensitive) == 0)
            return u;
    return std::nullopt;
}

bool UserStore::administers(const QList<User> &users, const QString &self)
{
    // The comparison is exact, unlike find: self must be spelt as the table holds it.
    return std::any_of(users.begin(), users.end(), [&](const User &u) { return u.name == self && u.administrator; });
}

UserStore::Refusal UserStore::add(const QString &name, const QString &password, bool administrator, const QString &self)
{
    // The name checks come before hashing, so a blank or long name costs no hash; the hash itself
    // is made outside the transaction.
    if (name.trimmed().isEmpty())
        return Refusal::BlankName;
    if (name.size() > MaxNameLength)
        return Refusal::LongName;
    const QString made = passwords::hash(password);
    Refusal refusal = Refusal::None;
    try {
        m_connection.inTransaction([&] {
            // Locking every row makes two desks adding at once take turns, and users() then sees
            // what the other committed.
            lockUsers();
            const QList<User> all = users();
            if (!administers(all, self)) {
                refusal = Refusal::NotAdministrator;
                return;
            }
            if (find(all, name)) {
                refusal = Refusal::Duplicate;
                return;
            }
            // The plain password starts empty; writeHash then writes the hash row with the chosen
            // flag and empties the plain text again.
            m_connection.execute(QStringLiteral("insert into 工作人员 (职员姓名, 操作密码) values (:p1, '')"),
                                 {{QStringLiteral("p1"), name}});
            Row row;
            row.found = true;
            row.name = name;
            row.administrator = administrator;
            writeHash(row, made);
        });
    } catch (const DbError &) {
        // Two desks adding the same name at once: the hash table's unique name refuses the later one.
        if (refusal == Refusal::None && find(users(), name))
            return Refusal::Duplicate;
        // Any other failure, or one after a refusal was set, goes to the caller unchanged.
        throw;
    }
    return refusal;
}

UserStore::Refusal UserStore::reset(const QString &name, const QString &password, const QString &self)
{
    // The hash is made outside the lock, before the code knows whether the user exists.
    const QString made = passwords::hash(password);
    Refusal refusal = Refusal::None;
    m_connection.inTransaction([&] {
        lockUsers();
        const QList<User> all = users();
        if (!administers(all, self)) {
            refusal = Refusal::NotAdministrator;
            return;
        }
        const std::optional<User> user = find(all, name);
        if (!user) {
            refusal = Refusal::NoSuchUser;
            return;
        }
        // read supplies the stored name for writeHash; the flag comes from the users list, so a
        // reset keeps the user's administrator rights.
        Row row = read(user->name);
        row.administrator = user->administrator;
        writeHash(row, made);
    });
    return refusal;
}

UserStore::Refusal UserStore::removalRefusal(const QList<User> &users, const QString &name, const QString &self)
{
    const std::optional<User> user = find(users, name);
    if (!user)
        return Refusal::NoSuchUser;
    // Self is compared here without regard to case, while administers compares exactly.
    if (user->name.compare(self, Qt::CaseInsensitive) == 0)
        return Refusal::Self;
    // Example: with administrators A and B, removing B counts 2 and is allowed; afterwards,
    // removing A counts 1 and is refused.
    if (user->administrator
        && std::count_if(users.begin(), users.end(), [](const User &u) { return u.administrator; }) <= 1)
        return Refusal::LastAdministrator;
    return Refusal::None;
}

UserStore::Refusal UserStore::remove(const QString &name, const QString &self)
{
    Refusal refusal = Refusal::None;
    m_connection.inTransaction([&] {
        lockUsers();
        const QList<User> all = users();
        refusal = administers(all, self) ? removalRefusal(all, name, self) : Refusal::NotAdministrator;
        if (refusal != Refusal::None)
            return;
        // find cannot fail here, since removalRefusal returned None; the hash row is deleted
        // first, then the user row, in one transaction.
        const QVariantMap params{{QStringLiteral("p1"), find(all, name)->name}};
        m_connection.execute(QStringLiteral("delete from 用户口令 where 职员姓名=:p1"), params);
        m_connection.execute(QStringLiteral("delete from 工作人员 where 职员姓名=:p1"), params);
    });
    return refusal;
}

LoginThrottle::LoginThrottle(std::function<qint64()> clock)
{
    setClock(std::move(clock));
}

void LoginThrottle::setClock(std::function<qint64()> clock)
{
    if (!clock) {
        // The lambda shares the timer, so every copy of the clock reads from the same start.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clock = [timer] { return timer->elapsed(); };
    }
    m_clock = std::move(clock);
}

int LoginThrottle::secondsToWait(const QString &name) const
{
    const auto it = m_entries.constFind(name.toLower());
    if (it == m_entries.constEnd())
        return 0;
    const qint64 left = it->until - m_clock();
    // The wait rounds up to whole seconds: 1500 ms left gives (1500 + 999) / 1000 = 2, and 1 ms
    // gives 1.
    return left > 0 ? int((left + 999) / 1000) : 0;
}

void LoginThrottle::failed(const QString &name)
{
    Entry &e = m_entries[name.toLower()];
    // Names are keyed in lower case, so failures for "Zhang" and "zhang" add up.
    ++e.failures;
    // The fifth failure sets a 2 s wait, the sixth 4 s, and so on; from the twentieth on, 2 × 16 =
    // 32 is capped at 30 s. Each wait counts from the time of the failure.
    if (e.failures >= FreeFailures)
        e.until = m_clock() + 1000LL * std::min(StepSeconds * (e.failures - FreeFailures + 1), MaxSeconds);
}

void LoginThrottle::succeeded(const QString &name)
{
    // A right password forgets the name entirely, so counting starts again from zero.
    m_entries.remove(name.toLower());
}
