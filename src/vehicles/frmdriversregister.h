#pragma once
#include "registerwindow.h"

class frmdata;

// The driver register; its cells can be overwritten in place.
class frmdriversregister : public RegisterWindow {
    Q_OBJECT
public:
    explicit frmdriversregister(frmdata &data, QWidget *parent = nullptr);
};
