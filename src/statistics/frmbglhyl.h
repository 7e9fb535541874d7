#pragma once
#include "computedgridwindow.h"

// Per vehicle: the fuel totals, the distance driven and the fuel per hundred kilometres.
class frmbglhyl : public ComputedGridWindow {
    Q_OBJECT
public:
    explicit frmbglhyl(frmdata &data, QWidget *parent = nullptr);

    static QString distancesSql();

protected:
    bool fillOwnColumns(const std::vector<Vehicle> &vehicles) override;
};
