#pragma once
#include <QWidget>
#include <QDate>

class Connection;
class DbError;
class QLineEdit;
class QPushButton;

// "备份数据": copies the open database to a file the user names.
class backupfrm : public QWidget {
    Q_OBJECT
public:
    explicit backupfrm(Connection &connection, QWidget *parent = nullptr);

    static constexpr const char *Filter = "数据库备份文件(*.cars)|*.cars";
    // The name with ".cars" appended unless it ends so already, in any case.
    static QString withExtension(const QString &name);
    // The name the save dialog proposes: "车辆管理备份-2026-12-13.cars".
    static QString proposedName(const QDate &day);
    // What a failed backup says after "备份失败！".
    static QString failureCause(const DbError &e);

    QLineEdit *pathEdit;
    QPushButton *browseButton;
    QPushButton *startButton;
    QPushButton *closeButton;

    void browse();
    void startBackup();

private:
    Connection &m_connection;
};

// Builds the common body of the backup and restore windows.
struct CopyWindowParts {
    QLineEdit *path;
    QPushButton *browse;
    QPushButton *start;
    QPushButton *close;
};
CopyWindowParts buildCopyWindow(QWidget *form, const QString &heading, const QString &line, const QString &label,
                                const QString &start);
// Closes a child window through its MDI frame, so that the frame is freed too.
void closeChildWindow(QWidget *form);
