#pragma once
#include "connection.h"
#include "dataset.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// The login dialog, with the password change. It keeps its own connection to the
// database file, open until the program ends.
class frmlogin : public QDialog {
    Q_OBJECT
public:
    // The administrator's initial password of the delivered database; the hint line shows it.
    static constexpr const char *AdminInitialPassword = "2580";

    explicit frmlogin(QWidget *parent = nullptr);

    // False when the connection could not be opened: the program has been told to end.
    bool created() const { return m_created; }
    bool loggedIn() const { return m_loggedIn; }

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

    void done(int result) override;

private:
    Connection m_connection;
    Dataset m_query;
    bool m_created = false;
    bool m_loggedIn = false;
};
