#pragma once
#include "schemaupgrade.h"

#include <QStringList>
#include <vector>

// The tables of the maintenance plans: the items with their intervals (delivered with the
// common ones), each vehicle's plan rows, the services done and the odometer readings typed
// in the plan window; and the index the odometer reading is taken from the trips by.
namespace maintenance {

std::vector<schemaupgrade::Step> schemaSteps();
// Added later, at the end of the list: the trips by start date with the plate and the end
// reading, from which the average daily distances of the whole fleet are read without the rows.
std::vector<schemaupgrade::Step> laterSteps();

// Each vehicle's odometer the database keeps itself (当前里程): per plate the highest trip end
// (行程), the reading of its latest repair (维修), the highest typed reading not set aside (录入)
// and the highest of the three (里程). Triggers on 使用记录, 维修费用 and 里程读数 make a plate's
// value again from its rows whenever a row of it is added, changed or removed, for every writer:
// this program, the import, another desk, a plain statement. They come with the upgrade list
// (the last step); where one is missing the step makes them again and the values from the rows.
extern const QString OdometerTable;
// The three readings of the vehicle whose plate is the expression, each one scalar subquery.
QString tripReadingSql(const QString &plate);
QString repairReadingSql(const QString &plate);
QString typedReadingSql(const QString &plate);
// True when the table and every trigger are there: the kept values are in step with the rows.
bool odometerKept(db::Backend *db);
// The values worked out again from the rows, against those kept: one line per difference
// ("京A 行程: kept 100, rows 120"); empty when they agree.
QStringList odometerDifferences(db::Backend *db);

} // namespace maintenance
