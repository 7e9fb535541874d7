// Login users with hashed passwords: plain passwords turned into hashes by the first right
// login, hashes the library cannot read, 用户管理 and its refusals, the waits after
// repeated wrong passwords. Runs on the file and, as tst_users_server, on the server.
#include "connection.h"
#include "datamodule.h"
#include "dataset.h"
#include "dbcreate.h"
#include "dberror.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "frmusers.h"
#include "pgbackend.h"
#include "restorefrm.h"
#include "program.h"
#include "testsupport.h"
#include "usertables.h"
#include "windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <sodium.h>

namespace {

// A second desk: its own connection to whatever database the test folder names.
struct Desk {
    Connection conn{QStringLiteral("desk")};
    Desk() { conn.setConnectionString(QLatin1String(frmdata::ConnectionString)); }

    // What a user's rows hold: the plain password (null shown as "<null>") and the hash.
    struct Stored {
        bool user = false;
        QString plain;
        bool hashRow = false;
        QString hash;
        bool administrator = false;
    };
    Stored stored(const QString &name)
    {
        Stored s;
        Dataset ds(&conn, QStringLiteral("q"));
        ds.setSql(QStringLiteral("select 操作密码 from 工作人员 where 职员姓名=:p1"));
        ds.setParam(QStringLiteral("p1"), name);
        ds.open();
        s.user = ds.recordCount() > 0;
        if (s.user) {
            const QVariant v = ds.fieldByName(QStringLiteral("操作密码")).value();
            s.plain = v.isNull() ? QStringLiteral("<null>") : v.toString();
        }
        ds.setSql(QStringLiteral("select 口令散列, 管理员 from 用户口令 where 职员姓名=:p1"));
        ds.setParam(QStringLiteral("p1"), name);
        ds.open();
        s.hashRow = ds.recordCount() > 0;
        if (s.hashRow) {
            s.hash = ds.fieldByName(QStringLiteral("口令散列")).asString();
            s.administrator = ds.fieldByName(QStringLiteral("管理员")).value().toInt() != 0;
        }
        return s;
    }
};

void retype(QLineEdit *edit, const QString &text)
{
    edit->clear();
    typeKeys(edit, text);
}

// Logs in through the dialog as the user does; returns the message shown, empty for none.
QString logIn(frmlogin &login, PromptLog &log, const QString &name, const QString &password)
{
    log.clear();
    typeKeys(login.userList, name);
    retype(login.password, password);
    QTest::mouseClick(login.okButton, Qt::LeftButton);
    return log.lastText();
}

QString changePassword(frmlogin &login, PromptLog &log, const QString &name, const QString &from, const QString &to)
{
    log.clear();
    typeKeys(login.userList, name);
    QTest::mouseClick(login.changeButton, Qt::LeftButton);
    retype(login.oldPassword, from);
    retype(login.newPassword1, to);
    retype(login.newPassword2, to);
    QTest::mouseClick(login.changeOk, Qt::LeftButton);
    return log.lastText();
}

// A hash of the password made with other limits than the program's.
QString hashWithLimits(const QString &password, unsigned long long ops, size_t mem)
{
    char out[crypto_pwhash_STRBYTES];
    const QByteArray utf8 = password.toUtf8();
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), ops, mem) != 0)
        return {};
    return QString::fromLatin1(out);
}

const QString NotAdministrator = QStringLiteral("您已不是管理员，不能管理用户。");
const QString InitialMessage = QStringLiteral("首次使用初始密码登录，请设置新密码。");

// The new password asked for after a login with the initial one; returns the last message.
QString setNewPassword(frmlogin &login, PromptLog &log, const QString &password)
{
    log.clear();
    retype(login.newPassword1, password);
    retype(login.newPassword2, password);
    QTest::mouseClick(login.changeOk, Qt::LeftButton);
    return log.lastText();
}

void fillUsersWindow(frmusers &w, const QString &name, const QString &p1, const QString &p2)
{
    retype(w.nameEdit, name);
    retype(w.password1, p1);
    retype(w.password2, p2);
}

} // namespace

class UsersTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(sodium_init() >= 0);
        describeWindows(); // the menus and toolbar, every window to be given by the test
    }

    // A plain password is checked once as stored; the first right login writes the hash
    // and empties the plain text, and every later login goes by the hash alone.
    void plainPasswordsMigrate_data()
    {
        QTest::addColumn<QString>("plain"); // "<null>": a null column
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("right");
        QTest::addColumn<QString>("wrongAfter");
        QTest::newRow("plain password") << "abc" << "甲" << "abc" << true << "ABC";
        QTest::newRow("wrong password never migrates") << "abc" << "甲" << "abd" << false << "";
        QTest::newRow("wrong letter case never migrates") << "abc" << "甲" << "ABC" << false << "";
        QTest::newRow("empty password") << "" << "甲" << "" << true << " ";
        QTest::newRow("blank password") << "  " << "甲" << "  " << true << "";
        QTest::newRow("blanks around") << " a " << "甲" << " a " << true << "a";
        QTest::newRow("null reads as empty") << "<null>" << "甲" << "" << true << " ";
        QTest::newRow("null is not a blank") << "<null>" << "甲" << " " << false << "";
        QTest::newRow("name in another letter case") << "Abc" << "ZHANG san" << "Abc" << true << "abc";
    }
    void plainPasswordsMigrate()
    {
        QFETCH(QString, plain);
        QFETCH(QString, typedName);
        QFETCH(QString, typed);
        QFETCH(bool, right);
        QFETCH(QString, wrongAfter);
        const QString name = typedName == u"甲" ? typedName : QStringLiteral("Zhang San");
        TestDatabase db;
        db.exec(QStringLiteral("insert into 工作人员 values ('%1', %2)")
                    .arg(name, plain == u"<null>" ? QStringLiteral("null") : u"'"_qs + plain + u"'"_qs));
        PromptLog log;
        EndCounter end;
        Desk desk;
        {
            frmlogin login;
            QVERIFY(login.created());
            QCOMPARE(logIn(login, log, typedName, typed), right ? QString() : QStringLiteral("密码不正确"));
            QCOMPARE(login.loggedIn(), right);
            const Desk::Stored s = desk.stored(name);
            if (!right) {
                // Nothing written: the plain password stands and no hash exists.
                QCOMPARE(s.plain, plain);
                QVERIFY(!s.hashRow);
                return;
            }
            QCOMPARE(login.user().name, name); // as the table holds it, not as typed
            QVERIFY(!login.user().administrator);
            QCOMPARE(s.plain, QString());
            QVERIFY(s.hashRow);
            QVERIFY2(s.hash.startsWith(u"$argon2id$"), qPrintable(s.hash));
            QVERIFY(!s.administrator);
        }
        const QString hash = desk.stored(name).hash;
        // Later logins go by the hash: the emptied plain text is no password.
        frmlogin again;
        QCOMPARE(logIn(again, log, typedName, wrongAfter), QStringLiteral("密码不正确"));
        QCOMPARE(logIn(again, log, typedName, typed), QString());
        QVERIFY(again.loggedIn());
        QCOMPARE(desk.stored(name).hash, hash);
        QCOMPARE(end.ends, 0);
    }

    // An older file may hold two rows whose names differ only in letter case: the login
    // has always taken the first, and its migration empties the plain text of both, so
    // the other row's password is no longer readable nor usable.
    void namesDifferingOnlyInCase()
    {
        TestDatabase db;
        db.exec(QStringLiteral("insert into 工作人员 values ('Zhang', 'first'), ('ZHANG', 'second')"));
        PromptLog log;
        Desk desk;
        frmlogin login;
        QCOMPARE(logIn(login, log, QStringLiteral("ZHANG"), QStringLiteral("second")), QStringLiteral("密码不正确"));
        QCOMPARE(logIn(login, log, QStringLiteral("ZHANG"), QStringLiteral("first")), QString());
        QCOMPARE(login.user().name, QStringLiteral("Zhang"));
        Dataset plain(&desk.conn, QStringLiteral("q"));
        plain.setSql(QStringLiteral("select count(*) as n from 工作人员 where 职员姓名='zhang' and 操作密码 <> ''"));
        plain.open();
        QCOMPARE(plain.fieldByName(QStringLiteral("n")).value().toInt(), 0);
        frmlogin again;
        QCOMPARE(logIn(again, log, QStringLiteral("zhang"), QStringLiteral("second")), QStringLiteral("密码不正确"));
        QCOMPARE(logIn(again, log, QStringLiteral("zhang"), QStringLiteral("first")), QString());
    }

    // The delivered administrator migrates as an administrator.
    void deliveredAdministrator()
    {
        TestDatabase db;
        PromptLog log;
        Desk desk;
        frmlogin login;
        QCOMPARE(logIn(login, log, QStringLiteral("管理员"), QLatin1String(frmlogin::AdminInitialPassword)), InitialMessage);
        const Desk::Stored s = desk.stored(QStringLiteral("管理员"));
        QVERIFY(s.hashRow && s.administrator);
        QCOMPARE(s.plain, QString());
        QCOMPARE(setNewPassword(login, log, QStringLiteral("9137")), QStringLiteral("密码修改成功"));
        QVERIFY(login.loggedIn());
        QVERIFY(login.user().administrator);
    }

    // The initial password is in every copy of the program: the hint shows it only while it
    // is in place, and its first login sets a new one before the program goes on.
    void initialPasswordIsReplaced()
    {
        TestDatabase db;
        PromptLog log;
        EndCounter end;
        Desk desk;
        const QString initial = QString::fromLatin1(frmlogin::AdminInitialPassword);
        {
            frmlogin login;
            login.show();
            QVERIFY(!login.hint->isHidden());
            QCOMPARE(logIn(login, log, QStringLiteral("管理员"), initial), InitialMessage);
            QVERIFY(!login.loggedIn());
            QVERIFY(login.changePanel->isVisible());
            QCOMPARE(login.changeUser->text(), QStringLiteral("管理员"));
            QCOMPARE(login.focusWidget(), login.newPassword1);
            // Cancelled, nobody is logged in and the initial password is asked for again.
            QTest::mouseClick(login.changeCancel, Qt::LeftButton);
            QVERIFY(!login.loggedIn());
            QCOMPARE(logIn(login, log, QStringLiteral("管理员"), initial), InitialMessage);
            // The initial password again, or none, is no new password.
            for (const QString &weak : {initial, QString()}) {
                QCOMPARE(setNewPassword(login, log, weak), QStringLiteral("新密码不能为空，也不能是初始密码"));
                QVERIFY(!login.loggedIn());
            }
            // Enter in the second field confirms the change, and the login goes on.
            log.clear();
            retype(login.newPassword1, QStringLiteral("9137"));
            retype(login.newPassword2, QStringLiteral("9137"));
            QTest::keyClick(login.newPassword2, Qt::Key_Return);
            QCOMPARE(log.texts(), QStringList{QStringLiteral("密码修改成功")});
            QVERIFY(login.loggedIn());
            QCOMPARE(login.user().name, QStringLiteral("管理员"));
            QVERIFY(login.user().administrator);
            QVERIFY(login.hint->isHidden());
        }
        frmlogin again;
        QVERIFY(again.hint->isHidden());
        QCOMPARE(logIn(again, log, QStringLiteral("管理员"), initial), QStringLiteral("密码不正确"));
        QCOMPARE(logIn(again, log, QStringLiteral("管理员"), QStringLiteral("9137")), QString());
        QVERIFY(again.loggedIn());
        QCOMPARE(end.ends, 0);
    }

    // The hint follows the administrator's password wherever it was changed: a hashed
    // initial password still shows it, any other password hides it, and so does a
    // database without the administrator.
    void hintFollowsThePassword_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<bool>("shown");
        QTest::newRow("delivered") << "" << true;
        QTest::newRow("initial password, hashed") << "hash 2580" << true;
        QTest::newRow("another password") << "hash 1111" << false;
        QTest::newRow("another plain password") << "plain 1111" << false;
        QTest::newRow("no administrator") << "remove" << false;
    }
    void hintFollowsThePassword()
    {
        QFETCH(QString, setUp);
        QFETCH(bool, shown);
        TestDatabase db;
        PromptLog log;
        Desk desk;
        if (setUp.startsWith(u"hash "))
            UserStore(desk.conn).setPassword(QStringLiteral("管理员"), setUp.mid(5));
        else if (setUp.startsWith(u"plain "))
            db.exec(QStringLiteral("update 工作人员 set 操作密码='%1'").arg(setUp.mid(6)));
        else if (setUp == u"remove")
            db.exec(QStringLiteral("delete from 工作人员"));
        frmlogin login;
        QCOMPARE(!login.hint->isHidden(), shown);
        QVERIFY(log.shown.isEmpty());
    }

    // The dialog reads the users' names only: the passwords of users not yet migrated are
    // never held in its memory.
    void loginReadsNamesOnly()
    {
        TestDatabase db;
        db.exec(QStringLiteral("insert into 工作人员 values ('甲', 'secret')"));
        PromptLog log;
        frmlogin login;
        auto namesOnly = [&] {
            for (Dataset *ds : login.findChildren<Dataset *>()) {
                QCOMPARE(ds->fieldCount(), 1);
                QCOMPARE(ds->fieldByName(QStringLiteral("职员姓名")).asString().isNull(), false);
            }
        };
        QVERIFY(!login.findChildren<Dataset *>().isEmpty());
        namesOnly();
        QCOMPARE(logIn(login, log, QStringLiteral("甲"), QStringLiteral("wrong")), QStringLiteral("密码不正确"));
        namesOnly();
        QCOMPARE(changePassword(login, log, QStringLiteral("甲"), QStringLiteral("wrong"), QStringLiteral("x")),
                 QStringLiteral("原密码错误,重试"));
        namesOnly();
    }

    // A database that cannot be written (delivered read-only, or on a read-only share) is
    // still logged into while the passwords are plain: the check writes nothing, and the
    // first login that can write migrates them.
    void readOnlyDatabaseLogsIn_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::newRow("read-only file") << false << "甲" << "abc";
        QTest::newRow("read-only folder") << true << "甲" << "abc";
        QTest::newRow("initial password, read-only file") << false << "管理员" << "2580";
        QTest::newRow("initial password, read-only folder") << true << "管理员" << "2580";
    }
    void readOnlyDatabaseLogsIn()
    {
        if (TestDatabase::onServer())
            return; // a server's rights: deskWithoutWriteRightsLogsIn
        QFETCH(bool, folder);
        QFETCH(QString, name);
        QFETCH(QString, password);
        TestDatabase db;
        db.exec(QStringLiteral("insert into 工作人员 values ('甲', 'abc')"));
        PromptLog log;
        EndCounter end;
        {
            ReadOnlyPath readOnly(folder ? db.folder() : db.path());
            QVERIFY(readOnly.holds());
            frmlogin login;
            QVERIFY(login.created());
            QCOMPARE(logIn(login, log, name, QStringLiteral("wrong")), QStringLiteral("密码不正确"));
            // Nothing can be changed here, the initial password neither: the login goes on.
            QCOMPARE(logIn(login, log, name, password), QString());
            QVERIFY(login.loggedIn());
            QCOMPARE(login.user().name, name);
        }
        QCOMPARE(Desk().stored(name).plain, password);
        // Writable again, the next login migrates.
        frmlogin login;
        const QString message = logIn(login, log, name, password);
        QCOMPARE(message, name == u"管理员" ? InitialMessage : QString());
        const Desk::Stored s = Desk().stored(name);
        QVERIFY(s.hashRow);
        QCOMPARE(s.plain, QString());
        QCOMPARE(end.ends, 0);
    }

    // The password change writes a hash and empties the plain text; empty and blank new
    // passwords are passwords like any other, and the old one is checked by the library.
    void passwordChange_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<bool>("migrateFirst"); // log in once before the change
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("message");
        QTest::newRow("plain to empty") << "abc" << false << "abc" << "" << "密码修改成功";
        QTest::newRow("plain to blanks") << "abc" << false << "abc" << "  " << "密码修改成功";
        QTest::newRow("empty to blank") << "" << false << "" << " " << "密码修改成功";
        QTest::newRow("hashed empty to text") << "" << true << "" << "x" << "密码修改成功";
        QTest::newRow("hashed blank, empty typed") << " " << true << "" << "x" << "原密码错误,重试";
        QTest::newRow("null never matches") << "<null>" << false << "" << "x" << "原密码错误,重试";
        QTest::newRow("null, once hashed, changes") << "<null>" << true << "" << "x" << "密码修改成功";
        QTest::newRow("wrong old password") << "abc" << true << "abd" << "x" << "原密码错误,重试";
    }
    void passwordChange()
    {
        QFETCH(QString, plain);
        QFETCH(bool, migrateFirst);
        QFETCH(QString, old);
        QFETCH(QString, fresh);
        QFETCH(QString, message);
        TestDatabase db;
        db.exec(QStringLiteral("insert into 工作人员 values ('甲', %1)")
                    .arg(plain == u"<null>" ? QStringLiteral("null") : u"'"_qs + plain + u"'"_qs));
        PromptLog log;
        EndCounter end;
        Desk desk;
        if (migrateFirst) {
            frmlogin first;
            QCOMPARE(logIn(first, log, QStringLiteral("甲"), plain == u"<null>" ? QString() : plain), QString());
        }
        const Desk::Stored before = desk.stored(QStringLiteral("甲"));
        frmlogin login;
        login.show();
        QCOMPARE(changePassword(login, log, QStringLiteral("甲"), old, fresh), message);
        const Desk::Stored after = desk.stored(QStringLiteral("甲"));
        if (message != u"密码修改成功") {
            QCOMPARE(after.plain, before.plain);
            QCOMPARE(after.hash, before.hash);
            return;
        }
        QVERIFY(login.changePanel->isHidden());
        QCOMPARE(after.plain, QString());
        QVERIFY(after.hashRow && after.hash != before.hash);
        QCOMPARE(logIn(login, log, QStringLiteral("甲"), old), QStringLiteral("密码不正确"));
        QCOMPARE(logIn(login, log, QStringLiteral("甲"), fresh), QString());
        QVERIFY(login.loggedIn());
    }

    // Text in the hash column that this library does not read is refused like a wrong
    // password, for every password, and stays as it is; a readable hash of other limits
    // is accepted and made again with today's.
    void foreignHashes_data()
    {
        QTest::addColumn<QString>("hash");
        QTest::addColumn<bool>("accepted");
        const QString good = hashWithLimits(QStringLiteral("abc"), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                            crypto_pwhash_MEMLIMIT_INTERACTIVE);
        QTest::newRow("older Argon2 version")
            << QString(good).replace(u"$v=19$"_qs, u"$v=16$"_qs) << false;
        QTest::newRow("bcrypt") << "$2y$10$abcdefghijklmnopqrstuu5mRzfN6PqpkY3GHCvT2bT6sUsc/0a0a" << false;
        QTest::newRow("scrypt") << "$7$C6..../....SodiumChloride$kBGj9fHznVYFQMEn/qDCfrDevf9YDtcDdKvEqHJLV8D" << false;
        QTest::newRow("cut short") << good.left(good.size() - 10) << false;
        QTest::newRow("the password itself") << "abc" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("other limits") << hashWithLimits(QStringLiteral("abc"), 3, 8 << 20) << true;
    }
    void foreignHashes()
    {
        QFETCH(QString, hash);
        QFETCH(bool, accepted);
        TestDatabase db;
        db.exec(QStringLiteral("insert into 工作人员 values ('甲', '')"));
        db.exec(QStringLiteral("insert into 用户口令 values ('甲', '%1', 0)").arg(hash));
        PromptLog log;
        Desk desk;
        frmlogin login;
        // The plain column is empty, but the hash row alone decides.
        QCOMPARE(logIn(login, log, QStringLiteral("甲"), QString()), QStringLiteral("密码不正确"));
        QCOMPARE(logIn(login, log, QStringLiteral("甲"), QStringLiteral("abc")),
                 accepted ? QString() : QStringLiteral("密码不正确"));
        QCOMPARE(login.loggedIn(), accepted);
        QCOMPARE(log.shown.size(), accepted ? 0 : 1); // no error box besides
        const QString now = desk.stored(QStringLiteral("甲")).hash;
        if (!accepted) {
            QCOMPARE(now, hash);
            return;
        }
        QVERIFY(now != hash);
        QVERIFY(crypto_pwhash_str_needs_rehash(now.toLatin1().constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                               crypto_pwhash_MEMLIMIT_INTERACTIVE)
                == 0);
        frmlogin again;
        QCOMPARE(logIn(again, log, QStringLiteral("甲"), QStringLiteral("abc")), QString());
    }

    // After five wrong passwords each further try for that name waits 2 s longer, up to 30 s;
    // the wait is shown, a try during it is not checked at all, and a right password resets it.
    void waitsAfterWrongPasswords()
    {
        TestDatabase db;
        db.exec(QStringLiteral("insert into 工作人员 values ('Zhang', 'abc'), ('乙', 'x')"));
        PromptLog log;
        EndCounter end;
        qint64 now = 1000000;
        frmlogin login;
        login.throttle.setClock([&now] { return now; });
        login.show();
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(logIn(login, log, QStringLiteral("Zhang"), QStringLiteral("no")), QStringLiteral("密码不正确"));
            QVERIFY(login.waitLine->isHidden());
        }
        QCOMPARE(logIn(login, log, QStringLiteral("Zhang"), QStringLiteral("no")), QStringLiteral("密码不正确"));
        QVERIFY(login.waitLine->isVisible());
        QCOMPARE(login.waitLine->text(), QStringLiteral("密码错误次数过多，请2秒后再试"));
        // During the wait even the right password is not tried, and nothing is shown besides.
        QCOMPARE(logIn(login, log, QStringLiteral("Zhang"), QStringLiteral("abc")), QString());
        QVERIFY(!login.loggedIn());
        // The password change is the same guess and waits too.
        QCOMPARE(changePassword(login, log, QStringLiteral("Zhang"), QStringLiteral("abc"), QStringLiteral("n")), QString());
        QCOMPARE(Desk().stored(QStringLiteral("Zhang")).plain, QStringLiteral("abc"));
        QTest::mouseClick(login.changeCancel, Qt::LeftButton);
        // Another name is not held up.
        QCOMPARE(logIn(login, log, QStringLiteral("乙"), QStringLiteral("no")), QStringLiteral("密码不正确"));
        QVERIFY(login.waitLine->isHidden());

        now += 1500;
        QCOMPARE(logIn(login, log, QStringLiteral("Zhang"), QStringLiteral("abc")), QString());
        QCOMPARE(login.waitLine->text(), QStringLiteral("密码错误次数过多，请1秒后再试"));
        now += 500;
        QCOMPARE(logIn(login, log, QStringLiteral("Zhang"), QStringLiteral("no")), QStringLiteral("密码不正确"));
        QCOMPARE(login.waitLine->text(), QStringLiteral("密码错误次数过多，请4秒后再试"));
        now += 4000;
        // Typed in another letter case, the name is the same user and still counts.
        QCOMPARE(logIn(login, log, QStringLiteral("zHANG"), QStringLiteral("no")), QStringLiteral("密码不正确"));
        QCOMPARE(login.waitLine->text(), QStringLiteral("密码错误次数过多，请6秒后再试"));
        now += 6000;
        QCOMPARE(logIn(login, log, QStringLiteral("Zhang"), QStringLiteral("abc")), QString());
        QVERIFY(login.loggedIn());
        QCOMPARE(end.ends, 0);
    }

    void waitGrowsToThirtySeconds_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("seconds");
        QTest::newRow("4") << 4 << 0;
        QTest::newRow("5") << 5 << 2;
        QTest::newRow("6") << 6 << 4;
        QTest::newRow("19") << 19 << 30;
        QTest::newRow("40") << 40 << 30;
    }
    void waitGrowsToThirtySeconds()
    {
        QFETCH(int, failures);
        QFETCH(int, seconds);
        qint64 now = 0;
        LoginThrottle throttle([&now] { return now; });
        for (int i = 0; i < failures; ++i)
            throttle.failed(QStringLiteral("Zhang"));
        QCOMPARE(throttle.secondsToWait(QStringLiteral("zHANG")), seconds);
        now += 1000LL * seconds;
        QCOMPARE(throttle.secondsToWait(QStringLiteral("Zhang")), 0); // never for good
        throttle.failed(QStringLiteral("Zhang"));
        throttle.succeeded(QStringLiteral("ZHANG"));
        QCOMPARE(throttle.secondsToWait(QStringLiteral("Zhang")), 0);
    }

    // 用户管理: add, reset and remove with their questions and refusals.
    void userManagement()
    {
        TestDatabase db;
        PromptLog log;
        EndCounter end;
        Desk desk;
        frmusers w(desk.conn, LoginUser{QStringLiteral("管理员"), true});
        w.show();
        QCOMPARE(w.list->rowCount(), 1);
        QCOMPARE(w.list->item(0, 1)->text(), QStringLiteral("是"));
        auto click = [&](QPushButton *b) {
            log.clear();
            QTest::mouseClick(b, Qt::LeftButton);
            return log.texts();
        };

        // Add: refusals before the question, then the question; "No" writes nothing.
        fillUsersWindow(w, QStringLiteral("  "), QStringLiteral("p"), QStringLiteral("p"));
        QCOMPARE(click(w.addButton), QStringList{QStringLiteral("用户名不能为空")});
        fillUsersWindow(w, QStringLiteral("Li Si"), QStringLiteral("p"), QStringLiteral("P"));
        QCOMPARE(click(w.addButton), QStringList{QStringLiteral("两次输入密码不一样")});
        fillUsersWindow(w, QStringLiteral("Li Si"), QStringLiteral("p 1"), QStringLiteral("p 1"));
        log.answers << prompts::Answer::No;
        QCOMPARE(click(w.addButton), QStringList{QStringLiteral("确定添加用户“Li Si”吗?")});
        QCOMPARE(log.shown.first().buttons, prompts::Buttons::YesNo);
        QVERIFY(!desk.stored(QStringLiteral("Li Si")).user);
        QCOMPARE(click(w.addButton),
                 (QStringList{QStringLiteral("确定添加用户“Li Si”吗?"), QStringLiteral("用户添加成功")}));
        Desk::Stored li = desk.stored(QStringLiteral("Li Si"));
        QVERIFY(li.user && li.hashRow && !li.administrator);
        QCOMPARE(li.plain, QString());
        QCOMPARE(w.list->rowCount(), 2);
        // The name is unique whatever its letter case.
        fillUsersWindow(w, QStringLiteral("LI SI"), QStringLiteral("q"), QStringLiteral("q"));
        QCOMPARE(click(w.addButton), QStringList{QStringLiteral("该用户已存在")});
        // A second administrator.
        fillUsersWindow(w, QStringLiteral("王五"), QString(), QString());
        w.administrator->setChecked(true);
        click(w.addButton);
        QVERIFY(desk.stored(QStringLiteral("王五")).administrator);
        QCOMPARE(w.list->item(2, 1)->text(), QStringLiteral("是"));

        // The new users log in with what was typed; only the administrator manages users.
        {
            frmlogin login;
            QCOMPARE(logIn(login, log, QStringLiteral("li si"), QStringLiteral("p 1")), QString());
            QCOMPARE(login.user().name, QStringLiteral("Li Si"));
            QVERIFY(!login.user().administrator);
            frmlogin second;
            QCOMPARE(logIn(second, log, QStringLiteral("王五"), QString()), QString());
            QVERIFY(second.user().administrator);
        }

        // Reset: the name chosen in the list, its password typed twice.
        w.list->selectRow(1);
        QCOMPARE(w.nameEdit->text(), QStringLiteral("Li Si"));
        retype(w.password1, QStringLiteral("new"));
        retype(w.password2, QStringLiteral("new"));
        QCOMPARE(click(w.resetButton),
                 (QStringList{QStringLiteral("确定重置用户“Li Si”的密码吗?"), QStringLiteral("密码重置成功")}));
        {
            frmlogin login;
            QCOMPARE(logIn(login, log, QStringLiteral("Li Si"), QStringLiteral("p 1")), QStringLiteral("密码不正确"));
            QCOMPARE(logIn(login, log, QStringLiteral("Li Si"), QStringLiteral("new")), QString());
        }
        fillUsersWindow(w, QStringLiteral("赵六"), QStringLiteral("x"), QStringLiteral("x"));
        QCOMPARE(click(w.resetButton), QStringList{QStringLiteral("没有该用户")});

        // Remove: never the user logged in; the others after the question.
        fillUsersWindow(w, QStringLiteral("管理员"), QString(), QString());
        QCOMPARE(click(w.removeButton), QStringList{QStringLiteral("不能删除当前登录的用户")});
        fillUsersWindow(w, QStringLiteral("li si"), QString(), QString());
        log.answers << prompts::Answer::No;
        QCOMPARE(click(w.removeButton), QStringList{QStringLiteral("确定删除用户“Li Si”吗?")});
        QVERIFY(desk.stored(QStringLiteral("Li Si")).user);
        QCOMPARE(click(w.removeButton),
                 (QStringList{QStringLiteral("确定删除用户“Li Si”吗?"), QStringLiteral("用户删除成功")}));
        const Desk::Stored gone = desk.stored(QStringLiteral("Li Si"));
        QVERIFY(!gone.user && !gone.hashRow);
        QCOMPARE(w.list->rowCount(), 2);
        {
            frmlogin login;
            QCOMPARE(logIn(login, log, QStringLiteral("Li Si"), QStringLiteral("new")), QStringLiteral("没有该用户"));
        }
        QCOMPARE(end.ends, 0);
    }

    // Two administrators at two desks remove each other: the second removal is judged on
    // what the first wrote, even when the first comes while the second's question is open:
    // its user is gone, and with it the right to manage users.
    void lastAdministratorAcrossDesks()
    {
        TestDatabase db;
        db.exec(QStringLiteral("insert into 工作人员 values ('甲', '')"));
        db.exec(QStringLiteral("insert into 用户口令 values ('甲', '%1', 1)")
                    .arg(hashWithLimits(QString(), crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)));
        PromptLog log;
        Desk deskA, deskB;
        frmusers a(deskA.conn, LoginUser{QStringLiteral("甲"), true});
        frmusers b(deskB.conn, LoginUser{QStringLiteral("管理员"), true});
        // Side by side, as on two screens.
        a.move(0, 0);
        b.move(700, 0);
        a.show();
        b.show();
        // B asks about removing 甲; while the question is open, A removes 管理员.
        prompts::Handler racing;
        QStringList shown;
        racing.message = [&](const prompts::Message &m) {
            shown << m.text;
            if (m.text == u"确定删除用户“甲”吗?") {
                prompts::setHandler(&log);
                fillUsersWindow(a, QStringLiteral("管理员"), QString(), QString());
                a.removeButton->click();
                prompts::setHandler(&racing);
            }
            return m.buttons == prompts::Buttons::YesNo ? prompts::Answer::Yes : prompts::Answer::Ok;
        };
        prompts::setHandler(&racing);
        fillUsersWindow(b, QStringLiteral("甲"), QString(), QString());
        QTest::mouseClick(b.removeButton, Qt::LeftButton);
        prompts::setHandler(&log);
        QCOMPARE(log.texts().join(u'|'), (QStringList{QStringLiteral("确定删除用户“管理员”吗?"), QStringLiteral("用户删除成功")}).join(u'|'));
        QCOMPARE(shown, (QStringList{QStringLiteral("确定删除用户“甲”吗?"), NotAdministrator}));
        QVERIFY(deskA.stored(QStringLiteral("甲")).user);
        QVERIFY(!deskA.stored(QStringLiteral("管理员")).user);
        QVERIFY(!b.isVisible());
        // A, still an administrator, is refused as before.
        log.clear();
        fillUsersWindow(a, QStringLiteral("甲"), QString(), QString());
        QTest::mouseClick(a.removeButton, Qt::LeftButton);
        QCOMPARE(log.texts(), QStringList{QStringLiteral("不能删除当前登录的用户")});
    }

    // An administrator removed by another desk while 用户管理 is open, even while the
    // action's question is open, can no longer add, reset or remove: the window says so and
    // closes, nothing is written, and the menu item is disabled.
    void rightsEndWithTheRemoval_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("duringQuestion");
        for (const char *action : {"add", "reset", "remove"}) {
            QTest::addRow("%s, removed before", action) << QString::fromLatin1(action) << false;
            QTest::addRow("%s, removed during the question", action) << QString::fromLatin1(action) << true;
        }
    }
    void rightsEndWithTheRemoval()
    {
        QFETCH(QString, action);
        QFETCH(bool, duringQuestion);
        TestDatabase db;
        db.exec(QStringLiteral("insert into 工作人员 values ('甲', ''), ('Li', '')"));
        db.exec(QStringLiteral("insert into 用户口令 values ('甲', '%1', 1)")
                    .arg(hashWithLimits(QStringLiteral("jia"), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                        crypto_pwhash_MEMLIMIT_INTERACTIVE)));
        PromptLog log;
        EndCounter end;
        Desk deskA, deskB;
        const Desk::Stored administratorBefore = deskA.stored(QStringLiteral("管理员"));
        frmmain::provide(QStringLiteral("用户管理"), [&deskA](QWidget *parent) {
            return new frmusers(deskA.conn, qobject_cast<frmmain *>(parent)->user(), parent);
        });
        MainWindowOptions options;
        options.startDialogs = false;
        options.upgrade.automaticDelayMs = -1;
        frmmain main(options);
        main.show();
        frmlogin login;
        QCOMPARE(logIn(login, log, QStringLiteral("甲"), QStringLiteral("jia")), QString());
        main.setUser(login.user());
        QAction *item = main.action(QStringLiteral("用户管理"));
        QVERIFY(item->isEnabled());

        // Desk B removes 甲.
        auto removeOnB = [&] {
            QCOMPARE(UserStore(deskB.conn).remove(QStringLiteral("甲"), QStringLiteral("管理员")), UserStore::Refusal::None);
        };
        if (!duringQuestion)
            removeOnB();
        prompts::Handler racing;
        QStringList shown;
        racing.message = [&](const prompts::Message &m) {
            shown << m.text;
            if (m.buttons == prompts::Buttons::YesNo && duringQuestion)
                removeOnB();
            return m.buttons == prompts::Buttons::YesNo ? prompts::Answer::Yes : prompts::Answer::Ok;
        };
        bool closed = false;
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<frmusers *>(QApplication::activeModalWidget());
            if (!w)
                return;
            prompts::setHandler(&racing);
            if (action == u"add") {
                fillUsersWindow(*w, QStringLiteral("王五"), QStringLiteral("p"), QStringLiteral("p"));
                w->administrator->setChecked(true);
                QTest::mouseClick(w->addButton, Qt::LeftButton);
            } else if (action == u"reset") {
                fillUsersWindow(*w, QStringLiteral("管理员"), QStringLiteral("p"), QStringLiteral("p"));
                QTest::mouseClick(w->resetButton, Qt::LeftButton);
            } else {
                fillUsersWindow(*w, QStringLiteral("Li"), QString(), QString());
                QTest::mouseClick(w->removeButton, Qt::LeftButton);
            }
            prompts::setHandler(&log);
            closed = !w->isVisible();
            if (!closed)
                w->reject();
        });
        item->trigger();
        QVERIFY(shown.size() >= 1);
        QCOMPARE(shown.last(), NotAdministrator);
        QCOMPARE(shown.size(), duringQuestion ? 2 : 1); // refused before any question when it can be told
        QVERIFY(closed);
        QVERIFY(!item->isEnabled());
        // Nothing was written.
        QVERIFY(!deskB.stored(QStringLiteral("王五")).user);
        QCOMPARE(deskB.stored(QStringLiteral("管理员")).hashRow, administratorBefore.hashRow);
        QVERIFY(deskB.stored(QStringLiteral("Li")).user);
        frmmain::provide(QStringLiteral("用户管理"), {});
        QCOMPARE(end.ends, 0);
    }

    // A backup brings its own users: restoring one is an administrator's action, checked
    // on the database as it stands when the restore starts.
    void restoreIsForAdministrators_data()
    {
        QTest::addColumn<QString>("self");
        QTest::addColumn<bool>("removedMeanwhile");
        QTest::addColumn<bool>("restored");
        QTest::newRow("administrator") << "管理员" << false << true;
        QTest::newRow("other user") << "Li" << false << false;
        QTest::newRow("administrator removed by another desk") << "甲" << true << false;
    }
    void restoreIsForAdministrators()
    {
        if (TestDatabase::onServer())
            return; // a server database is restored with the server's own tools
        QFETCH(QString, self);
        QFETCH(bool, removedMeanwhile);
        QFETCH(bool, restored);
        TestDatabase db;
        db.exec(QStringLiteral("insert into 工作人员 values ('甲', ''), ('Li', '')"));
        db.exec(QStringLiteral("insert into 用户口令 values ('甲', '%1', 1)")
                    .arg(hashWithLimits(QStringLiteral("jia"), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                        crypto_pwhash_MEMLIMIT_INTERACTIVE)));
        PromptLog log;
        EndCounter end;
        Desk desk, other;
        // A crafted backup in which Li is an administrator.
        const QString backup = db.folder() + QStringLiteral("/crafted.cars");
        desk.conn.execute(QStringLiteral("insert into 用户口令 values ('Li', :p1, 1)"),
                          {{QStringLiteral("p1"), passwords::hash(QStringLiteral("li"))}});
        desk.conn.backupTo(backup);
        desk.conn.execute(QStringLiteral("delete from 用户口令 where 职员姓名='Li'"));
        restorefrm w(desk.conn, LoginUser{self, self != u"Li"});
        w.show();
        if (removedMeanwhile)
            QCOMPARE(UserStore(other.conn).remove(QStringLiteral("甲"), QStringLiteral("管理员")), UserStore::Refusal::None);
        log.files << backup;
        QTest::mouseClick(w.browseButton, Qt::LeftButton);
        QTest::mouseClick(w.startButton, Qt::LeftButton);
        QCOMPARE(log.texts(), (QStringList{QStringLiteral("恢复数据将导致现在的数据文件被覆盖，你确认吗？"),
                                           restored ? QStringLiteral("恢复成功，请重新启动本软件！")
                                                    : QStringLiteral("只有管理员才能恢复数据！")}));
        QCOMPARE(end.ends, restored ? 1 : 0);
        QCOMPARE(other.stored(QStringLiteral("Li")).hashRow, restored);
    }

    // Only an administrator gets the item; the status bar names whoever logged in.
    void menuItemAndStatusBar_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("administrator") << "管理员" << "9137" << true;
        QTest::newRow("other user") << "Li" << "li" << false;
    }
    void menuItemAndStatusBar()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, enabled);
        TestDatabase db;
        db.exec(QStringLiteral("insert into 工作人员 values ('Li', 'li')"));
        PromptLog log;
        EndCounter end;
        Desk desk;
        UserStore(desk.conn).setPassword(QStringLiteral("管理员"), QStringLiteral("9137"));
        frmmain::provide(QStringLiteral("用户管理"), [&desk](QWidget *parent) {
            auto *main = qobject_cast<frmmain *>(parent);
            return new frmusers(desk.conn, main->user(), parent);
        });
        frmmain::provide(QStringLiteral("数据恢复"), [&desk](QWidget *parent) {
            return new restorefrm(desk.conn, qobject_cast<frmmain *>(parent)->user());
        });
        MainWindowOptions options;
        options.startDialogs = false;
        options.upgrade.automaticDelayMs = -1;
        frmmain main(options);
        QAction *item = main.action(QStringLiteral("用户管理"));
        QVERIFY(item);
        QVERIFY(main.menuBar()->actions().first()->menu()->actions().contains(item));
        QVERIFY(!item->isEnabled()); // nobody logged in yet
        frmlogin login;
        QCOMPARE(logIn(login, log, name.toUpper(), password), QString());
        main.setUser(login.user());
        QCOMPARE(item->isEnabled(), enabled);
        QCOMPARE(main.action(QStringLiteral("数据恢复"))->isEnabled(), enabled);
        QCOMPARE(main.userPanel()->text(), QStringLiteral("当前用户：") + name);
        if (enabled) {
            // The item opens the window, modal, knowing who is logged in.
            QString opened;
            QTimer::singleShot(0, [&] {
                if (auto *w = qobject_cast<frmusers *>(QApplication::activeModalWidget())) {
                    opened = w->windowTitle() + u'|' + w->nameEdit->text();
                    QTest::mouseClick(w->closeButton, Qt::LeftButton);
                }
            });
            item->trigger();
            QCOMPARE(opened, QStringLiteral("用户管理|") + name);
        }
        frmmain::provide(QStringLiteral("用户管理"), {});
        frmmain::provide(QStringLiteral("数据恢复"), {});
        QCOMPARE(end.ends, 0);
    }

    // A desk logging in with a server role of its own that has rights on the program's
    // tables only, granted as the README says: its users migrate and are managed, and the
    // role can change no table's definition.
    void deskRoleWithTableRightsOnly()
    {
        if (!ServerDatabase::available())
            QSKIP("no private PostgreSQL server in this run (tools/pgserver.sh starts one)");
        const QString role = QStringLiteral("desk_%1").arg(QCoreApplication::applicationPid());
        const auto maintenance = db::openPostgres(ServerDatabase::maintenance());
        auto onMaintenance = [&](const QString &sql) {
            Statement st(maintenance.get(), sql);
            while (st.step()) {
            }
        };
        onMaintenance(QStringLiteral("create role %1 login").arg(role));
        {
            TestDatabase folder;
            ServerDatabase server;
            server.exec(QStringLiteral("grant select, insert, update, delete on all tables in schema public to %1").arg(role));
            server.exec(QStringLiteral("grant usage on all sequences in schema public to %1").arg(role));
            QFile conf(QString::fromUtf8(Connection::ServerFile));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write(ServerDatabase::uriFor(role, server.uri().section(u'/', 3).section(u'?', 0, 0)).toUtf8());
            conf.close();
            PromptLog log;
            EndCounter end;
            {
                frmdata data;
                QVERIFY(data.connected());
                frmlogin login;
                QCOMPARE(logIn(login, log, QStringLiteral("管理员"), QLatin1String(frmlogin::AdminInitialPassword)), InitialMessage);
                QCOMPARE(setNewPassword(login, log, QStringLiteral("9137")), QStringLiteral("密码修改成功"));
                QVERIFY(login.loggedIn());
                log.clear();
                UserStore store(data.adoConn);
                const QString self = QStringLiteral("管理员");
                QCOMPARE(store.add(QStringLiteral("Li"), QStringLiteral("p"), false, self), UserStore::Refusal::None);
                QCOMPARE(store.reset(QStringLiteral("li"), QStringLiteral("q"), self), UserStore::Refusal::None);
                QCOMPARE(store.add(QStringLiteral("Wang"), QStringLiteral("p"), false, QStringLiteral("Li")),
                         UserStore::Refusal::NotAdministrator);
                QCOMPARE(store.remove(QStringLiteral("LI"), self), UserStore::Refusal::None);
                QVERIFY_THROWS_EXCEPTION(DbError, data.adoConn.execute(QStringLiteral("drop table 用户口令")));
                QVERIFY(log.shown.isEmpty());
            }
            QVERIFY(Desk().stored(QStringLiteral("管理员")).hashRow);
        }
        onMaintenance(QStringLiteral("drop role %1").arg(role));
    }

    // A desk whose server role may only read logs in with a plain password all the same; the
    // first login through a role that can write migrates it.
    void deskWithoutWriteRightsLogsIn()
    {
        if (!ServerDatabase::available())
            QSKIP("no private PostgreSQL server in this run (tools/pgserver.sh starts one)");
        const QString role = QStringLiteral("reader_%1").arg(QCoreApplication::applicationPid());
        const auto maintenance = db::openPostgres(ServerDatabase::maintenance());
        auto onMaintenance = [&](const QString &sql) {
            Statement st(maintenance.get(), sql);
            while (st.step()) {
            }
        };
        onMaintenance(QStringLiteral("create role %1 login").arg(role));
        {
            TestDatabase folder;
            ServerDatabase server;
            server.exec(QStringLiteral("insert into 工作人员 values ('甲', 'abc')"));
            server.exec(QStringLiteral("grant select on all tables in schema public to %1").arg(role));
            auto useRole = [&](const QString &user) {
                QFile conf(QString::fromUtf8(Connection::ServerFile));
                QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
                const QString database = server.uri().section(u'/', 3).section(u'?', 0, 0);
                conf.write((user.isEmpty() ? server.uri() : ServerDatabase::uriFor(user, database)).toUtf8());
            };
            useRole(role);
            PromptLog log;
            EndCounter end;
            for (const auto &[name, password] : {std::pair{"甲", "abc"}, std::pair{"管理员", "2580"}}) {
                frmlogin login;
                QVERIFY(login.created());
                QCOMPARE(logIn(login, log, QString::fromUtf8(name), QString::fromUtf8(password)), QString());
                QVERIFY(login.loggedIn());
            }
            useRole(QString());
            Desk desk;
            QCOMPARE(desk.stored(QStringLiteral("甲")).plain, QStringLiteral("abc"));
            QVERIFY(!desk.stored(QStringLiteral("甲")).hashRow);
            frmlogin login;
            QCOMPARE(logIn(login, log, QStringLiteral("甲"), QStringLiteral("abc")), QString());
            QVERIFY(desk.stored(QStringLiteral("甲")).hashRow);
            QCOMPARE(end.ends, 0);
        }
        onMaintenance(QStringLiteral("drop role %1").arg(role));
    }

    // A file made before the table existed gets it at start-up and its users migrate; a
    // server database gets it from makedb --server, never from the program.
    void olderDatabasesGetTheTable()
    {
        TestDatabase db;
        db.exec(QStringLiteral("drop table 用户口令"));
        PromptLog log;
        EndCounter end;
        auto hasTable = [] {
            Desk desk;
            try {
                desk.stored(QStringLiteral("管理员"));
                return true;
            } catch (const DbError &) {
                return false;
            }
        };
        {
            frmdata data;
            QVERIFY(data.connected());
            QCOMPARE(hasTable(), !TestDatabase::onServer());
        }
        if (TestDatabase::onServer()) {
            // The desk says what is missing and who adds it.
            QCOMPARE(log.shown.size(), 1);
            QVERIFY(log.lastText().contains(QStringLiteral("表 用户口令")));
            QVERIFY(log.lastText().contains(QStringLiteral("makedb --server")));
            log.clear();
            // makedb --server on a database it made before brings it up to date, and only that.
            const QString uri = Connection::readServerFile(QString::fromUtf8(Connection::ServerFile));
            Connection parse(QStringLiteral("parse"));
            parse.setConnectionString(QLatin1String(frmdata::ConnectionString));
            QVERIFY(!createServerDatabase(QStringLiteral(SCHEMA_FILE), uri, parse.password()));
            QVERIFY(hasTable());
            QVERIFY(!createServerDatabase(QStringLiteral(SCHEMA_FILE), uri, parse.password()));
        }
        frmlogin login;
        QCOMPARE(logIn(login, log, QStringLiteral("管理员"), QLatin1String(frmlogin::AdminInitialPassword)), InitialMessage);
        QVERIFY(Desk().stored(QStringLiteral("管理员")).hashRow);
        QCOMPARE(log.texts(), QStringList{InitialMessage});
        QCOMPARE(end.ends, 0);
    }
};

QTEST_MAIN(UsersTest)
#include "tst_users.moc"
