#pragma once
#include "datagrid.h"
#include "registerwindow.h"

class frmdata;

// The driver register; its cells can be overwritten in place.
class frmdriversregister : public RegisterWindow {
    Q_OBJECT
public:
    explicit frmdriversregister(frmdata &data, QWidget *parent = nullptr);

    // The grid's columns; the import takes the titles from here too, so that a sheet this
    // register exported comes back in under its own titles.
    static QList<GridColumn> columns();
};
