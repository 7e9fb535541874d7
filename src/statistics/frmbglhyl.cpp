/*
 * Extends the computed grid with each vehicle's total distance and its fuel use per hundred
 * kilometres. fillOwnColumns reads one grouped sum of distances per plate, looks up each vehicle
 * row that run passed in, and fills grid columns 5 and 6 of those rows.
 */
#include "frmbglhyl.h"
#include "datamodule.h"
#include "fuelstats.h"

#include <QHash>

frmbglhyl::frmbglhyl(frmdata &data, QWidget *parent)
    : ComputedGridWindow(data, QStringLiteral("每百公里耗油量          "),
                         {{QStringLiteral("车牌号码"), 80},
                          {QStringLiteral("总外购油量"), 80},
                          {QStringLiteral("总厂内加油量"), 80},
                          {QStringLiteral("总耗油量"), 80},
                          {QStringLiteral("已登记总行使里程"), 150},
                          {QStringLiteral("每百公里耗油量"), 100}},
                         parent)
{
}

QString frmbglhyl::distancesSql()
{
    return QStringLiteral("select 车牌号码,sum(行驶公里) as allxsgls from 使用记录 group by 车牌号码");
}

bool frmbglhyl::fillOwnColumns(const std::vector<Vehicle> &vehicles)
{
    // The distances of every vehicle at once, over all dates.
    Dataset distances(&data().adoConn, QStringLiteral("qrydistances"));
    distances.setSql(distancesSql());
    distances.open();
    QHash<QString, double> byPlate;
    Field &plate = distances.fieldByName(QStringLiteral("车牌号码"));
    Field &total = distances.fieldByName(QStringLiteral("allxsgls"));
    // Rows with a null plate or a null sum are not stored, so such vehicles find no distance.
    for (distances.first(); !distances.eof(); distances.next())
        if (!plate.isNull() && !total.isNull())
            byPlate.insert(plate.asString(), total.asFloat());

    bool complete = true;
    for (int r = 0; r < int(vehicles.size()); ++r) {
        const Vehicle &v = vehicles[r];
        // A null plate, a plate missing from the map or a zero sum all give 0. The check below
        // then also keeps the division from dividing by zero.
        const double distance = v.hasPlate ? byPlate.value(v.plate, 0.0) : 0.0;
        if (distance == 0) {
            complete = false; // no distance to divide by: plate and totals only
            continue;
        }
        setCell(r, 5, fuelstats::twoDecimals(distance));
        // Per hundred kilometres, as the title says.
        setCell(r, 6, fuelstats::twoDecimals(100.0 * v.total / distance));
    }
    return complete;
}
