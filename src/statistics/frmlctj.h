#pragma once
#include "filterlistwindow.h"

// The trips, filtered by plate and departure period, with their total distance.
class frmlctj : public FilterListWindow {
    Q_OBJECT
public:
    explicit frmlctj(frmdata &data, QWidget *parent = nullptr);
};
