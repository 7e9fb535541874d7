#include "feetotals.h"
#include "connection.h"
#include "datetime.h"
#include "dberror.h"
#include "feekinds.h"
#include "job.h"
#include "sqltranslate.h"

#include <QDateTime>
#include <QHash>

namespace feetotals {

namespace {

std::function<void()> g_gate;

QString translated(db::Backend *db, const QString &jetSql)
{
    return sqltranslate::translate(jetSql, db->dialect()).sql;
}

} // namespace

std::vector<Row> compute(db::Backend *db, const QDate &from, const QDate &to, const std::atomic<bool> *cancel)
{
    const std::function<void()> gate = g_gate;
    auto stopIfCancelled = [cancel] {
        if (cancel && cancel->load())
            throw Cancelled{};
    };
    const QList<FeeKindInfo> &kinds = feeKinds();
    std::vector<Row> rows;
    QHash<QString, size_t> rowOfPlate;
    {
        Statement plates(db, translated(db, QStringLiteral("select distinct 车牌号码 from 车辆登记")));
        while (plates.step()) {
            // A vehicle without a plate matches no expense: its total is 0.
            if (plates.columnType(0) == db::ColumnType::Null)
                continue;
            Row row;
            row.plate = plates.columnText(0);
            row.sums.assign(size_t(kinds.size()), 0.0);
            rowOfPlate.insert(row.plate, rows.size());
            rows.push_back(std::move(row));
        }
    }
    const QDateTime start(from, QTime(0, 0)), end(to, QTime(0, 0));
    for (qsizetype k = 0; k < kinds.size(); ++k) {
        if (gate)
            gate();
        stopIfCancelled();
        // A long period: the condition inside the sum, not on the rows. The file then runs
        // along the plate-ordered index that holds the amount (no rows read, no sort) and the
        // server groups by hashing; out of the period the amount is null, as when no row
        // matched. A short one (an eighth of the kind's span of dates or less, found at the two
        // ends of the date index) is read by the date index instead: the whole plate index
        // would be read for a few of its rows. One between (up to three quarters of the span)
        // goes along the same plate index, each registered plate's dates of the period alone:
        // years of history before a period of three years are then not read at all.
        const QString table = kinds[k].table, amount = kinds[k].summedColumn;
        bool shortPeriod = false, partOfSpan = false;
        {
            // Two subqueries: each end is then one seek in the date index (min and max in one
            // select would read the whole index).
            Statement span(db, translated(db, QStringLiteral("select (select min(日期) from %1), (select max(日期) from %1)")
                                                  .arg(table)));
            if (span.step() && span.columnType(0) != db::ColumnType::Null && span.columnType(1) != db::ColumnType::Null) {
                const double first = span.columnDouble(0), last = span.columnDouble(1);
                const double overlap = std::min(days::fromDate(to), last) - std::max(days::fromDate(from), first) + 1;
                shortPeriod = overlap * 8 <= std::max(1.0, last - first);
                partOfSpan = overlap * 4 < std::max(1.0, last - first) * 3;
            }
        }
        Statement sums(db, translated(db, shortPeriod
                                              ? QStringLiteral("select 车牌号码, sum(%2) as je from %1 where 日期 between :p1 "
                                                               "and :p2 group by 车牌号码")
                                                    .arg(table, amount)
                                          : partOfSpan
                                              ? QStringLiteral("select 车牌号码, sum(%2) as je from %1 where 车牌号码 in (select "
                                                               "车牌号码 from 车辆登记) and 日期 between :p1 and :p2 group by 车牌号码")
                                                    .arg(table, amount)
                                              : QStringLiteral("select 车牌号码, sum(case when 日期 between :p1 and :p2 "
                                                               "then %2 end) as je from %1 group by 车牌号码")
                                                    .arg(table, amount)));
        sums.bind(QStringLiteral("p1"), start);
        sums.bind(QStringLiteral("p2"), end);
        while (sums.step()) {
            if (sums.columnType(0) == db::ColumnType::Null || sums.columnType(1) == db::ColumnType::Null)
                continue;
            const auto it = rowOfPlate.constFind(sums.columnText(0));
            if (it != rowOfPlate.constEnd())
                rows[*it].sums[size_t(k)] = sums.columnDouble(1);
        }
    }
    stopIfCancelled();
    std::vector<Row> kept;
    for (Row &row : rows) {
        double total = 0;
        for (double sum : row.sums)
            total += sum;
        row.total = total;
        if (total != 0)
            kept.push_back(std::move(row));
    }
    return kept;
}

void write(Connection &conn, const std::vector<Row> &rows, const std::function<void()> &thenRead)
{
    db::Backend *db = conn.handle();
    QStringList columns{QStringLiteral("车牌号码")};
    for (const FeeKindInfo &kind : feeKinds())
        columns << kind.table;
    columns << QStringLiteral("合计");
    for (QString &column : columns)
        column = sqltranslate::quoteIdentifier(column);
    const QString values = QStringLiteral("(?") + QStringLiteral(",?").repeated(columns.size() - 1) + QLatin1Char(')');
    const QString insert = QStringLiteral("insert into %1(%2) values ")
                               .arg(sqltranslate::quoteIdentifier(QStringLiteral("费用合计")), columns.join(QLatin1Char(',')));
    // Many rows a statement: on the server each statement is a round trip.
    constexpr size_t batch = 100;
    conn.inTransactionHolding(QStringLiteral("费用合计"), [&] {
        conn.execute(QStringLiteral("delete from 费用合计"));
        std::unique_ptr<Statement> full;
        for (size_t first = 0; first < rows.size(); first += batch) {
            const size_t count = std::min(batch, rows.size() - first);
            std::unique_ptr<Statement> partial;
            if (count == batch && !full)
                full = std::make_unique<Statement>(db, insert + QStringList(int(batch), values).join(QLatin1Char(',')));
            else if (count < batch)
                partial = std::make_unique<Statement>(db, insert + QStringList(int(count), values).join(QLatin1Char(',')));
            Statement &st = count == batch ? *full : *partial;
            int p = 1;
            for (size_t r = first; r < first + count; ++r) {
                st.bind(p++, rows[r].plate);
                for (double sum : rows[r].sums)
                    st.bind(p++, sum);
                st.bind(p++, rows[r].total);
            }
            while (st.step()) {
            }
            st.reset();
        }
        // Read while still held: no other desk's rebuild comes in between.
        if (thenRead)
            thenRead();
    });
}

void setGate(std::function<void()> gate)
{
    g_gate = std::move(gate);
}

} // namespace feetotals
