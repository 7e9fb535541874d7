#pragma once
#include "connection.h"
#include "dataset.h"
#include "userstore.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The login dialog, with the password change. It keeps its own connection to the
// database file, open until the program ends. Passwords are checked against their
// hashes (a plain one is turned into a hash by its first right login), and a name with
// repeated wrong passwords waits longer before each further try.
class frmlogin : public QDialog {
    Q_OBJECT
public:
    // The administrator's initial password of the delivered database; the hint line shows it
    // while it is in place, and its first login sets a new one before going on.
    static constexpr const char *AdminInitialPassword = "2580";

    explicit frmlogin(QWidget *parent = nullptr);

    // False when the connection could not be opened: the program has been told to end.
    bool created() const { return m_created; }
    bool loggedIn() const { return m_loggedIn; }
    // Who logged in; empty before a successful login.
    LoginUser user() const { return m_user; }

    void loginCheck();
    void changePassword();
    void showChangePanel();

    QComboBox *userList;
    QLineEdit *password;
    QPushButton *okButton;
    QPushButton *changeButton;
    QPushButton *exitButton;
    QWidget *changePanel;
    QLineEdit *changeUser;
    QLineEdit *oldPassword;
    QLineEdit *newPassword1;
    QLineEdit *newPassword2;
    QPushButton *changeOk;
    QPushButton *changeCancel;
    // Shown while a name must wait after repeated wrong passwords.
    QLabel *waitLine;
    // "管理员初始密码：…", shown only while the administrator still has that password.
    QLabel *hint;
    LoginThrottle throttle;

    void done(int result) override;

private:
    // True (and the wait shown) while the name must still wait before another try.
    bool mustWait(const QString &name);
    void showWait();
    void logInAs(const QString &name);
    bool isInitialPassword(const QString &name, const QString &typed) const;
    bool initialPasswordInPlace();

    Connection m_connection;
    Dataset m_query;
    UserStore m_store{m_connection};
    LoginUser m_user;
    QString m_waiting; // the name the wait line counts down for
    QString m_mustChange; // the user who logged in with the initial password and must replace it
    bool m_created = false;
    bool m_loggedIn = false;
};
