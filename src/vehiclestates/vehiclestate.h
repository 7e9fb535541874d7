#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

class Connection;
class DbComboBox;
class Dataset;
class QAction;

// A vehicle's state over time: 在用 (in use), 停用 (laid up), 报废 (scrapped). The table 车辆状态
// keeps every change with its date; a vehicle is in the state of its latest change dated on or
// before the day, and in use before its first change. Whatever looks forward (reminders,
// maintenance due, the status board, the plate lists of new records) keeps to the vehicles in
// use; the histories and totals of past periods keep every vehicle.
namespace vehiclestate {

inline const QString InUse = QStringLiteral("在用");
inline const QString LaidUp = QStringLiteral("停用");
inline const QString Scrapped = QStringLiteral("报废");
const QStringList &states();

// The condition "the vehicle with plate plateExpr is in use on day dayExpr" for a where
// clause, on both engines; dayExpr is a whole day as days since 1899-12-30 (a column, a
// parameter such as ":today", or a number).
QString inUseSql(const QString &plateExpr, const QString &dayExpr);
// The same for today, today written into the statement.
QString inUseTodaySql(const QString &plateExpr);

// One change of a vehicle's state.
struct Change {
    QDate date;
    QString state;
    qint64 id = 0; // the later entry of the same day wins
};
// The state on a day from a vehicle's changes (in any order).
QString stateOn(const std::vector<Change> &changes, const QDate &day);
// The same rule as inUseSql.
bool inUse(const std::vector<Change> &changes, const QDate &day);
// A vehicle's changes as kept.
std::vector<Change> history(Connection &connection, const QString &plate);
// A vehicle's state today.
QString current(Connection &connection, const QString &plate);

// The plates of the vehicles in use today, or of every vehicle, in the register's order.
QString platesSql(bool all);
// The plates of the vehicles not in use on the day: only those with a change can be.
QStringList outOfUse(Connection &connection, const QDate &day);

// Fills an editable plate drop-down of new records from lookup with the vehicles in use; the
// button "显示全部" inside its edit field offers every vehicle while it is pressed. A plate
// already in a record shows whatever its vehicle's state.
QAction *offerPlates(DbComboBox *plates, Dataset &lookup);

} // namespace vehiclestate
