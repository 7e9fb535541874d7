#pragma once
#include "due.h"
#include "openitem.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QToolButton>
#include <functional>

class Connection;
class QTimer;
class frmdue;

namespace reminders {

// What tests change of the reminding.
struct DeskOptions {
    std::function<QDateTime()> clock; // now; the local time by default
    int dayCheckMs = 60000;           // how often the day is looked at
};

// The status bar's "到期提醒: N", red while any reminder is overdue; a click opens "到期提醒".
class DueStatus : public QToolButton {
    Q_OBJECT
public:
    explicit DueStatus(QWidget *parent = nullptr);
    void showCount(const Count &count);
    static QString caption(const Count &count);
};

// The reminding of one desk: the pop-up after the login and again on each new day (unless
// the desk asked for quiet that day), and the status bar count, kept current.
class Desk : public QObject {
    Q_OBJECT
public:
    Desk(Connection &connection, QWidget *mainWindow, DeskOptions options = {});
    ~Desk() override;

    // The panel the opener puts into the main window's status bar; hidden until the login.
    DueStatus *status() const { return m_status; }
    // How "打开提醒设置" opens the reminder list, which then moves to the reminder's row.
    void setOpener(OpenItem open) { m_open = std::move(open); }

    // After a successful login: the count, and the pop-up when anything is due.
    void loggedIn();
    // Shows "到期提醒" (or raises the open one) with its rows read again.
    frmdue *showWindow();
    frmdue *window() const;
    void recount();
    Count count() const { return m_count; }

    // The day this desk asked for no further pop-up; null when never.
    QDate quietDay() const;

private:
    QDate today() const { return m_options.clock().date(); }
    void checkDay();
    void popUp();

    Connection &m_connection;
    QWidget *m_main;
    DeskOptions m_options;
    DueStatus *m_status;
    QTimer *m_dayTimer;
    QPointer<frmdue> m_window;
    OpenItem m_open;
    Count m_count;
    QDate m_day;
    bool m_loggedIn = false;
};

} // namespace reminders
