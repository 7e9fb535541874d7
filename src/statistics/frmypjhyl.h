#pragma once
#include "computedgridwindow.h"

// Per vehicle: the fuel totals and the average per month between its first and last
// fuel record.
class frmypjhyl : public ComputedGridWindow {
    Q_OBJECT
public:
    explicit frmypjhyl(frmdata &data, QWidget *parent = nullptr);

protected:
    bool fillOwnColumns(const std::vector<Vehicle> &vehicles) override;
};
