#pragma once
#include "backend.h"
#include "schemaupgrade.h"

#include <QString>
#include <QStringList>
#include <vector>

// Monthly sums the database keeps itself. Per plate, month and expense kind: the summed
// amount, the number of rows and, for fuel, the litres bought, filled in-house and both;
// per plate and month: the trips' distance, their number, those without a distance and the
// lowest and highest odometer readings. Triggers on the expense tables and the trips rebuild
// the month of a row they touch from its rows, for every writer of the database: this
// program, the import, another desk, an older version, a plain statement. A month is the
// calendar month of the date as stored (days since 1899-12-30); rows without a plate or a
// date are in no month. A month whose rows are all gone may keep its row with a count of 0.
//
// The triggers and the sums come with the upgrade list: a file gets them at start, a server
// from makedb --server. Where a trigger is missing the database may have been written without
// it: the step that makes it again rebuilds its table's sums from the rows.
namespace keptsums {

// The tables of the sums.
extern const QString ExpenseSums; // 月份, 车牌号码, 种类 (the expense table), 金额, 笔数, 外购油量, 厂内加油量, 油量
extern const QString TripSums;    // 月份, 车牌号码, 行驶公里, 出车次数, 未填公里次数, 起始最低/最高, 终止最低/最高

// The steps of the upgrade list: one per table the sums are kept of.
std::vector<schemaupgrade::Step> steps();

// True when every trigger and its table are there and can be read: the sums are in step
// with the rows. Reads the catalogue only.
bool kept(db::Backend *db);

// A month as the sums number it: 202603 for March 2026.
int monthKey(const QDate &month);

// The sums worked out again from the rows, compared with those kept: one line for each
// difference ("燃料费用 京A 202503: 金额 kept 200, rows 230"); empty when they agree.
QStringList differences(db::Backend *db);

} // namespace keptsums
