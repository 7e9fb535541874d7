/*
 * Builds the vehicle register window over the shared vehicles data source, loading it before the
 * window uses it, with a frmcarsadd editor made for the owning widget. The constructor gives the
 * grid fifteen columns and the banding colour. It then adds the state button, which greys the rows
 * of vehicles not in use and shows the current vehicle's state below the grid.
 */
#include "frmcarsregister.h"
#include "datagrid.h"
#include "datamodule.h"
#include "frmcarsadd.h"
#include "frmvehiclestate.h"

frmcarsregister::frmcarsregister(frmdata &data, QWidget *parent)
    : RegisterWindow(QStringLiteral("车辆登记     "), data.ensureLoaded(data.dsCars), QStringLiteral("车辆情况表"),
                     QStringLiteral("车辆登记表"), [&data](QWidget *owner) { return new frmcarsadd(data, owner); }, parent)
{
    grid()->setColumns(columns());
    grid()->setBanding(QColor(0xC4, 0xC4, 0xFF));
    vehiclestate::addStateButton(*this, data.adoConn, data.qryCars);
}

QList<GridColumn> frmcarsregister::columns()
{
    // Only the body colour column is created unsortable. The driver column is stored as 驾驭员 but
    // titled 驾驶员, and an empty title is passed on unchanged.
    const auto column = [](const char *field, bool sorts, const QString &title = {}, int width = 90) {
        return GridColumn(QString::fromUtf8(field), title, width, sorts);
    };
    return {
        column("车牌号码", true),
        column("车辆类型", true),
        column("车身颜色", false, {}, 70),
        column("驾驭员", true, QStringLiteral("驾驶员"), 70),
        column("购置日期", true),
        column("购买价格", true),
        column("发动机号", true, {}, 110),
        column("车架号", true, {}, 120),
        column("厂牌型号", true, {}, 110),
        column("载重", true, {}, 60),
        column("座位", true, {}, 50),
        column("使用人或单位", true, {}, 110),
        column("车辆所在单位", true, {}, 110),
        column("年度检审情况", true, {}, 110),
        column("保险情况", true, {}, 110),
    };
}
