#pragma once
#include "registerwindow.h"

class frmdata;

// The vehicle register: every vehicle in a grid, sortable by title click.
class frmcarsregister : public RegisterWindow {
    Q_OBJECT
public:
    explicit frmcarsregister(frmdata &data, QWidget *parent = nullptr);
};
