#pragma once
#include <QDate>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace db {
class Backend;
}
class Connection;

// Per vehicle, the period sums of the nine expense kinds and their grand total: what the
// expense totals write into the work table 费用合计.
namespace feetotals {

struct Row {
    QString plate;
    std::vector<double> sums; // one per kind, in the order of feeKinds()
    double total = 0;         // 0 plus the sums in that order
};

// Reads the sums through db, on any thread: the registered plates in the order of "select
// distinct 车牌号码 from 车辆登记", then one grouped pass per kind over the kind's index of
// plate, date and amount. Both end days count; a kind without records in the period counts 0;
// plates whose total is 0 are left out, and so are the expenses of plates not registered.
// Throws DbError, or Cancelled once cancel is set.
std::vector<Row> compute(db::Backend *db, const QDate &from, const QDate &to,
                         const std::atomic<bool> *cancel = nullptr);

// Empties the work table and fills it with the rows in their order, in one transaction that
// holds the table from its first statement: another desk's rebuild waits for this one's commit,
// so the table never holds two rebuilds at once. thenRead runs before the table is let go.
void write(Connection &conn, const std::vector<Row> &rows, const std::function<void()> &thenRead = {});

// For tests: called on the reading thread before each kind's pass.
void setGate(std::function<void()> gate);

} // namespace feetotals
