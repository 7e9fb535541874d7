/*
 * Every column comes from one lambda that turns a UTF-8 field name into a GridColumn with an empty
 * title and true as its fourth argument. Only the reading column gets a display format.
 */
#include "tirecolumns.h"
#include "datagrid.h"

void SetTireColumns(DataGrid &grid)
{
    // The default width is a default GridColumn's width, which only the reading column uses.
    const auto column = [](const char *field, int width = GridColumn().width) {
        return GridColumn(QString::fromUtf8(field), {}, width, true);
    };
    GridColumn reading = column("里程表读数");
    reading.displayFormat = QStringLiteral("0.00");
    grid.setColumns({
        column("编号", 31), column("登记日期", 87), column("车牌号码", 76), column("装用/卸下", 55),
        column("轮胎编号", 98), column("车胎厂牌", 55), column("轮胎规格", 60), reading,
        column("异常情况", 50), column("备注", 40),
    });
    grid.setBanding(Qt::white);
    grid.setFitOnBorderDoubleClick(true);
}
