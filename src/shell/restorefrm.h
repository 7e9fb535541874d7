#pragma once
#include <QWidget>

class Connection;
class QLineEdit;
class QPushButton;

// "数据恢复": replaces the open database with a checked backup file, then ends the program.
class restorefrm : public QWidget {
    Q_OBJECT
public:
    explicit restorefrm(Connection &connection, QWidget *parent = nullptr);

    QLineEdit *pathEdit; // shows the chosen file; not typed into
    QPushButton *browseButton;
    QPushButton *startButton;
    QPushButton *closeButton;

    void browse();
    void startRestore();

private:
    Connection &m_connection;
};
