#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class Connection;
class Dataset;

// The writes of the maintenance plans, the same from the plan window, the reminder list and the
// expense editors.
namespace maintenance {

// Sets the current plan row's 下次日期 from its last service's date and its month interval;
// every write of a plan row goes through here, so the counts read it as the rule computes it.
void fillNextDate(Dataset &plans);
// The same for every plan row of the table (after an import).
void fillNextDates(Connection &connection);

// A service done on a plan row, as this desk read the row before.
struct Service {
    qint64 plan = 0;
    QVariant readDate, readKm; // the row's last service as read: another desk's completion makes it stale
    QDate date;
    std::optional<double> km;
    QString note;
};
// Records the service and moves the next due, in one transaction: refused as a conflict when
// the row is gone or another desk recorded a service on it since it was read.
void complete(Connection &connection, const Service &service);

// Adds to a vehicle's plan the items for its type (or for every type) that it lacks; the number added.
int offerPlans(Connection &connection, const QString &plate, const QString &vehicleType);

// After a vehicle was added: asks whether to give it the items for its type, and adds them;
// the number added. A refusal is shown, never thrown.
int offerForNewVehicle(Connection &connection, const QString &plate, const QString &vehicleType);

// The plan rows of a vehicle whose item a repair's 作业项目 names: 编号, item, last date and km.
struct Named {
    qint64 plan = 0;
    QString item;
    QVariant lastDate, lastKm;
};
QList<Named> itemsNamedIn(Connection &connection, const QString &plate, const QString &work);

// After a repair was saved: for each plan item its 作业项目 names (and not yet recorded on that
// day) asks whether the repair completes it, and records the service at the repair's date and
// odometer reading. The number recorded; a refusal is shown, never thrown.
int offerCompletion(Connection &connection, const QString &plate, const QString &work, const QVariant &date,
                    const QVariant &odometerText);

} // namespace maintenance
