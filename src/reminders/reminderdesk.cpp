/*
 * Keeps a due count on a status bar button and opens the "到期提醒" window after the login and again
 * on each new day. loggedIn starts everything: it sets the flag that lets change notices through,
 * starts the day timer and does the first recount and pop-up. From then on, each queued Changes
 * notice recounts and reloads a visible window, and checkDay re-runs the same steps when the
 * clock's date moves. The window is built lazily and deleted on close, so the QPointer goes null
 * and the next showWindow builds a new one. Every date comes from the options' clock.
 */
#include "reminderdesk.h"
#include "frmdue.h"
#include "frmwarning.h"
#include "prompts.h"
#include "settings.h"

#include <QTimer>

namespace reminders {

namespace {

// The day on which this desk was told not to show "到期提醒" again.
constexpr const char *QuietKey = "reminders/quietDay";

} // namespace

DueStatus::DueStatus(QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("dueStatus"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("到期提醒"));
    // An empty Count gives the button a caption before the first recount.
    showCount(Count{});
}

QString DueStatus::caption(const Count &count)
{
    return QStringLiteral("到期提醒: %1").arg(count.due);
}

void DueStatus::showCount(const Count &count)
{
    setText(caption(count));
    // Red and bold only while something is overdue; the empty sheet restores the normal look.
    setStyleSheet(count.overdue > 0 ? QStringLiteral("QToolButton { color: #D00000; font-weight: bold; }") : QString());
}

Desk::Desk(Connection &connection, QWidget *mainWindow, DeskOptions options)
    : QObject(mainWindow), m_connection(connection), m_main(mainWindow), m_options(std::move(options))
{
    // Without a clock the local time is used; a supplied clock lets the day be moved.
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentDateTime(); };
    m_status = new DueStatus(mainWindow);
    m_status->hide();
    connect(m_status, &QToolButton::clicked, this, [this] { prompts::guarded([this] { showWindow(); }); });

    m_dayTimer = new QTimer(this);
    // The timer starts only in loggedIn, so no day checks run before the login.
    m_dayTimer->setInterval(m_options.dayCheckMs);
    connect(m_dayTimer, &QTimer::timeout, this, &Desk::checkDay);

    // After the write that caused it has finished.
    connect(&Changes::instance(), &Changes::changed, this, [this] {
        if (!m_loggedIn)
            return;
        prompts::guarded([this] {
            recount();
            if (m_window && m_window->isVisible())
                m_window->reload();
        });
    }, Qt::QueuedConnection);
}

Desk::~Desk() = default;

frmdue *Desk::window() const
{
    return m_window;
}

QDate Desk::quietDay() const
{
    return settings::value(QLatin1String(QuietKey)).toDate();
}

void Desk::loggedIn()
{
    m_loggedIn = true;
    m_day = today();
    m_dayTimer->start();
    m_status->show();
    // A failing count must not keep the office out of the program.
    prompts::guarded([this] {
        recount();
        popUp();
    });
}

void Desk::recount()
{
    // Both sources add up: 2 reminders due (1 overdue) plus 3 maintenance items due shows 5, in
    // red.
    m_count = countDue(m_connection, today());
    // The maintenance items due count with the reminders.
    const maintenance::Count service = maintenance::countDue(m_connection, today());
    m_count.due += service.due;
    m_count.overdue += service.overdue;
    m_status->showCount(m_count);
}

void Desk::popUp()
{
    // A null quiet day never equals today, and yesterday's quiet day does not hold today, so the
    // pop-up returns on the next day.
    if (m_count.due > 0 && quietDay() != today())
        showWindow();
}

frmdue *Desk::showWindow()
{
    if (!m_window) {
        // The window shares this desk's clock. WA_DeleteOnClose plus the QPointer mean a closed
        // window is rebuilt on the next call.
        m_window = new frmdue(m_connection, [this] { return today(); }, m_main);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_window, &frmdue::quietToday, this, [this] {
            settings::setValue(QLatin1String(QuietKey), today());
            settings::sync();
        });
        connect(m_window, &frmdue::openSettings, this, [this](QVariantList reminder) {
            // Without an opener from setOpener, the request is ignored and the window stays open.
            if (!m_open)
                return;
            m_window->close();
            prompts::guarded([&] {
                // Only a window that is a frmwarning is moved to the reminder's row.
                if (auto *list = qobject_cast<frmwarning *>(m_open(QStringLiteral("提醒设置"))))
                    list->showReminder(reminder);
            });
        });
        connect(m_window, &frmdue::openPlan, this, [this](const QString &plate) {
            if (!m_open)
                return;
            m_window->close();
            prompts::guarded([&] {
                // The plan window is above this floor: it is asked by name.
                if (QWidget *plans = m_open(QStringLiteral("保养计划")))
                    QMetaObject::invokeMethod(plans, "showVehicle", Q_ARG(QString, plate));
            });
        });
    }
    // Rows are read again even when the window was already open.
    m_window->reload();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

void Desk::checkDay()
{
    // Runs every dayCheckMs (60000 ms by default); on the same date it does nothing.
    if (today() == m_day)
        return;
    // A program left running past midnight: the days have moved on.
    m_day = today();
    prompts::guarded([this] {
        recount();
        if (m_window && m_window->isVisible())
            m_window->reload();
        popUp();
    });
}

} // namespace reminders
