#pragma once
#include "datagrid.h"

#include <QList>
#include <functional>

class QTabWidget;
class frmdata;
struct FeeKindInfo;

// The nine tabs of the expense windows, one per kind in kind order: a banded grid over
// the kind's shared dataset with the columns the window gives it.
QList<DataGrid *> addFeeTabs(QTabWidget &tabs, frmdata &data,
                             const std::function<QList<GridColumn>(const FeeKindInfo &)> &columns);
