#pragma once
#include "userstore.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "用户管理": the administrator adds users, resets their passwords and removes them.
// Every action works on the name in the "用户名" edit; choosing a row puts its name there.
class frmusers : public QDialog {
    Q_OBJECT
public:
    frmusers(Connection &connection, const LoginUser &self, QWidget *parent = nullptr);

    void addUser();
    void resetPassword();
    void removeUser();

    QTableWidget *list;
    QLineEdit *nameEdit;
    QLineEdit *password1;
    QLineEdit *password2;
    QCheckBox *administrator;
    QPushButton *addButton;
    QPushButton *resetButton;
    QPushButton *removeButton;
    QPushButton *closeButton;

signals:
    // The user logged in is no longer an administrator (another desk removed them): the
    // window has closed, and whoever offers it should stop offering it.
    void rightsLost();

private:
    // Shows a refusal and closes the window when the rights are gone; true when there was none.
    bool allowed(UserStore::Refusal refusal);
    bool stillAdministrator();
    void reload(const QString &select = QString());
    // The name typed, without surrounding blanks; empty after a message when it is blank or too long.
    QString typedName();
    bool passwordsAgree();
    void clearPasswords();
    bool confirm(const QString &question);

    UserStore m_store;
    LoginUser m_self;
};
