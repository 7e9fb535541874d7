/*
 * Fills the columns of the monthly fuel table that depend on each vehicle's span of fuel records.
 * The other columns are fixed by ComputedGridWindow. One grouped query reads every plate's first
 * and last dated fuel record. Then each vehicle row with a plate and a span gets three values: the
 * span as two dates, the month count, and its total divided by those months. The return value
 * reports whether every vehicle got these columns.
 */
#include "frmypjhyl.h"
#include "datamodule.h"
#include "datetime.h"
#include "fuelstats.h"

#include <QHash>

frmypjhyl::frmypjhyl(frmdata &data, QWidget *parent)
    : ComputedGridWindow(data, QStringLiteral("月平均耗油量          "),
                         {{QStringLiteral("车牌号码"), 80},
                          {QStringLiteral("总外购油量"), 80},
                          {QStringLiteral("总厂内加油量"), 80},
                          {QStringLiteral("总耗油量"), 80},
                          {QStringLiteral("登记日期"), 150},
                          {QStringLiteral("登记总月数"), 80},
                          {QStringLiteral("平均月耗油量"), 80}},
                         parent)
{
    addNotes({QStringLiteral("说明:统计时段不足1月按1个月计算"), QStringLiteral("您也可以给我们留言说出你的统计方法")});
}

bool frmypjhyl::fillOwnColumns(const std::vector<Vehicle> &vehicles)
{
    // First and last dates of every vehicle at once, from its dated records only.
    Dataset spans(&data().adoConn, QStringLiteral("qryspans"));
    spans.setSql(QStringLiteral("select 车牌号码,min(日期) as firstday,max(日期) as lastday from 燃料费用 "
                                "where 日期 is not null and 车牌号码 is not null group by 车牌号码"));
    spans.open();
    // The first and last dates are kept as day numbers. They are turned into dates only for the
    // span text, while months() works on the numbers themselves.
    QHash<QString, std::pair<double, double>> byPlate;
    Field &plate = spans.fieldByName(QStringLiteral("车牌号码"));
    Field &first = spans.fieldByName(QStringLiteral("firstday"));
    Field &last = spans.fieldByName(QStringLiteral("lastday"));
    for (spans.first(); !spans.eof(); spans.next())
        byPlate.insert(plate.asString(), {first.asFloat(), last.asFloat()});

    // Becomes false as soon as any vehicle has no plate or no dated fuel record. That row keeps
    // only its plate and totals.
    bool complete = true;
    for (int r = 0; r < int(vehicles.size()); ++r) {
        const Vehicle &v = vehicles[r];
        const auto span = byPlate.constFind(v.plate);
        if (!v.hasPlate || span == byPlate.constEnd()) {
            complete = false; // no dated record: plate and totals only
            continue;
        }
        const QDate from = days::toDateTime(span->first).date();
        const QDate to = days::toDateTime(span->second).date();
        setCell(r, 5, fuelstats::shortDate(from) + QStringLiteral("至") + fuelstats::shortDate(to));
        // months() never returns less than 1, so the division below has a non-zero divisor. For
        // example, records 75 days apart give 75 / 30 = 2.5, which rounds to even as 2; a total of
        // 300 then shows as 150.00.
        const int months = fuelstats::months(span->first, span->second);
        setCell(r, 6, QString::number(months));
        setCell(r, 7, formatNumber(v.total / months, QStringLiteral("0.00")));
    }
    return complete;
}
