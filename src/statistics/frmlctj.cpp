/*
 * Builds the trip statistics list. A setup record gives FilterListWindow the caption, the dataset
 * name, the opening and base SQL over 使用记录, and the period clauses on 发车日期. The constructor then
 * lays out the grid columns, with a footer sum on the distance column and hour-and-minute times.
 */
#include "frmlctj.h"
#include "datagrid.h"

namespace {

FilterListWindow::Setup setup()
{
    FilterListWindow::Setup s;
    s.caption = QStringLiteral("里程统计      ");
    s.datasetName = QStringLiteral("qrylc");
    s.openingSql = QStringLiteral("select *  from 使用记录");
    s.base = QStringLiteral("select * from 使用记录 ");
    s.dateCaption = QStringLiteral("发车日期");
    // These are two forms of the same period clause. The first starts a where clause; the second
    // is appended with "and" after a condition that already exists.
    s.date = {QStringLiteral("where 发车日期 between :p1 and :p2"),
              QStringLiteral(" and 发车日期 between :p1 and :p2")};
    s.printTitle = QStringLiteral("里程统计");
    s.exportName = QStringLiteral("里程统计");
    return s;
}

} // namespace

frmlctj::frmlctj(frmdata &data, QWidget *parent) : FilterListWindow(data, setup(), parent)
{
    // Each column is 80 wide unless a width is given. The title stays empty unless one is given,
    // as it is for 截止时间 and 截止日期, which show as 收车时间 and 收车日期.
    const auto column = [](const QString &field, const QString &title = {}, int width = 80) {
        return GridColumn(field, title, width);
    };
    // Only the distance column has a footer: the sum of 行驶公里, written with two decimals.
    GridColumn distance = column(QStringLiteral("行驶公里"));
    distance.footer = GridColumn::Footer::Sum;
    distance.footerFormat = QStringLiteral("0.00");
    GridColumn departs = column(QStringLiteral("发车时间"));
    // Both the departure and the return times show hours and minutes only.
    departs.displayFormat = QStringLiteral("hh:mm");
    GridColumn returns = column(QStringLiteral("截止时间"), QStringLiteral("收车时间"));
    returns.displayFormat = QStringLiteral("hh:mm");
    grid()->setColumns({
        column(QStringLiteral("车牌号码")), column(QStringLiteral("驾驶员")), column(QStringLiteral("起始里程")),
        column(QStringLiteral("终止里程")), distance, column(QStringLiteral("发车地点")),
        column(QStringLiteral("到达地点")), column(QStringLiteral("发车日期")), departs,
        column(QStringLiteral("截止日期"), QStringLiteral("收车日期")), returns, column(QStringLiteral("使用单位")),
        column(QStringLiteral("事由"), {}, 120), column(QStringLiteral("备注"), {}, 160),
    });
}
