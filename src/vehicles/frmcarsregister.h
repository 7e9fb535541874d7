#pragma once
#include "datagrid.h"
#include "registerwindow.h"

class frmdata;

// The vehicle register: every vehicle in a grid, sortable by title click.
class frmcarsregister : public RegisterWindow {
    Q_OBJECT
public:
    explicit frmcarsregister(frmdata &data, QWidget *parent = nullptr);

    // The grid's columns; the import takes the titles from here too, so that a sheet this
    // register exported comes back in under its own titles.
    static QList<GridColumn> columns();
};
