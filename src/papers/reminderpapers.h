#pragma once
#include <QDialog>

class Connection;
class Dataset;
class ListWindow;
class PaperList;
class QLabel;
class QPushButton;

// The paper a reminder is about (the policy of an insurance reminder, the licence of an
// inspection one): chosen among its vehicle's papers, opened from there.
class ReminderPapers : public QDialog {
    Q_OBJECT
public:
    ReminderPapers(Connection &connection, qint64 reminder, const QString &plate, QWidget *parent = nullptr);

    PaperList *list() const { return m_list; }
    QLabel *linked() const { return m_linked; }
    QPushButton *linkButton() const { return m_link; }
    QPushButton *unlinkButton() const { return m_unlink; }

private:
    void showLinked();
    void linkTo(qint64 paper);

    Connection &m_connection;
    qint64 m_reminder;
    PaperList *m_list;
    QLabel *m_linked;
    QPushButton *m_link;
    QPushButton *m_unlink;
};

namespace papers {
// Gives a list of reminders the button "相关附件", for the current reminder of the dataset
// (its vehicle in plateColumn).
void addToReminders(ListWindow *window, Dataset &reminders, const QString &plateColumn);
} // namespace papers
