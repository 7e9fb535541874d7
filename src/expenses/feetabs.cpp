/*
 * Builds one banded grid tab per expense kind, each over that kind's shared data source. The
 * returned grids, the tabs and feeKinds() share one index.
 */
#include "feetabs.h"
#include "feekinds.h"

#include <QTabWidget>

QList<DataGrid *> addFeeTabs(QTabWidget &tabs, frmdata &data,
                             const std::function<QList<GridColumn>(const FeeKindInfo &)> &columns)
{
    QList<DataGrid *> grids;
    for (const FeeKindInfo &kind : feeKinds()) {
        auto *grid = new DataGrid(&kind.sourceOf(data), &tabs, DataGrid::Rows::OnceShown);
        grid->setObjectName(kind.key);
        grid->setColumns(columns(kind));
        grid->setBanding(QColor(0xC4, 0xC4, 0xFF));
        tabs.addTab(grid, kind.title);
        grids << grid;
    }
    return grids;
}
