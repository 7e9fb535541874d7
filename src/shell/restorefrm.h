#pragma once
#include "userstore.h"

#include <QWidget>

class Connection;
class QLineEdit;
class QPushButton;

// "数据恢复": replaces the open database with a checked backup file, then ends the program.
// A backup brings its own users and rights, so only an administrator restores one: the user
// logged in is checked again just before the restore.
class restorefrm : public QWidget {
    Q_OBJECT
public:
    restorefrm(Connection &connection, const LoginUser &self, QWidget *parent = nullptr);

    QLineEdit *pathEdit; // shows the chosen file; not typed into
    QPushButton *browseButton;
    QPushButton *startButton;
    QPushButton *closeButton;

    void browse();
    void startRestore();

private:
    Connection &m_connection;
    LoginUser m_self;
};
