#include "frmhyltj.h"
#include "datagrid.h"
#include "dataset.h"
#include "prompts.h"

namespace {

FilterListWindow::Setup setup()
{
    FilterListWindow::Setup s;
    s.caption = QStringLiteral("耗油量统计        ");
    s.datasetName = QStringLiteral("qryhyl");
    s.openingSql = QStringLiteral("select *  from 燃料费用");
    s.base = QStringLiteral("select * from 燃料费用 ");
    s.dateCaption = QStringLiteral("日期");
    s.date = {QStringLiteral("where 日期 between :p1 and :p2"), QStringLiteral(" and 日期 between :p1 and :p2")};
    s.printTitle = QStringLiteral("耗油量统计");
    s.exportName = QStringLiteral("耗油量统计");
    return s;
}

} // namespace

frmhyltj::frmhyltj(frmdata &data, QWidget *parent) : FilterListWindow(data, setup(), parent)
{
    QList<GridColumn> columns;
    for (const QString &field : {QStringLiteral("日期"), QStringLiteral("车牌号码"), QStringLiteral("金额"),
                                 QStringLiteral("外购油量"), QStringLiteral("厂内加油量"), QStringLiteral("备注"),
                                 QStringLiteral("经手人")})
        columns << GridColumn(field, {}, field == QStringLiteral("备注") ? 160 : 90);
    // One footer row that stays empty; the export writes it too.
    columns.first().footer = GridColumn::Footer::Text;
    grid()->setColumns(columns);
    // The list starts with every fuel record, read when the window is created.
    prompts::guarded([this] { dataset()->open(); });
}
