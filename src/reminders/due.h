#pragma once
#include <QColor>
#include <QDate>
#include <QPalette>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class Connection;

// When a reminder alerts the office. The pop-up, the status bar count and the reminder list's
// colours all ask here.
namespace reminders {

enum class Urgency { None, Due, Overdue };

// The whole days from today to the expiry day, as the reminder list counts them: negative
// once the day has passed, none without a date.
std::optional<int> remainingDays(const QVariant &expiretime, const QDate &today);

// A reminder is switched on by "是", blanks around it allowed; anything else keeps it quiet.
bool switchedOn(const QVariant &iswarning);

// Due: switched on and its remaining days at most its advance days (empty counts 0);
// overdue: due with its day already past.
Urgency urgency(const QVariant &expiretime, const QVariant &warningdays, const QVariant &iswarning, const QDate &today);

// The same rule as a condition on the table warning, today bound as :today (days since
// 1899-12-30); both engines read it alike. Only vehicles in use that day have reminders due.
QString dueCondition();

// The due reminders counted in one statement on the file or the server, with the unprocessed
// violations past their days (violations::overdue) counted as overdue.
struct Count {
    int due = 0;
    int overdue = 0;
};
Count countDue(Connection &connection, const QDate &today);
// That statement, today bound as :today.
QString countSql();

// The columns a reminder is told apart by (all but the remaining days the list writes).
const QStringList &reminderColumns();

// Row colours, one rule for the reminder list and the pop-up: overdue red, due amber (the due
// rule: within the reminder's advance days), otherwise none (an invalid colour).
QColor overdueColour();
QColor dueColour();
QColor colourOf(Urgency urgency);
// The chosen row of those lists: black on light blue over any row colour, in a palette (a
// style sheet per list would cost every window that shows one a new style).
QPalette chosenRowPalette(QPalette palette);

// Told whenever a reminder is added, changed or deleted, by the list or the pop-up.
class Changes : public QObject {
    Q_OBJECT
public:
    static Changes &instance();
    void notify() { emit changed(); }

signals:
    void changed();
};

} // namespace reminders
