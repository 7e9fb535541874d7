#pragma once
#include "filterlistwindow.h"

// The fuel records, filtered by plate and period, printable and exportable.
class frmhyltj : public FilterListWindow {
    Q_OBJECT
public:
    explicit frmhyltj(frmdata &data, QWidget *parent = nullptr);
};
