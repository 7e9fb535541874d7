#pragma once
#include "registerwindow.h"

class frmdata;

// The accident register over the shared accidents; its cells can be overwritten in place.
class frmaccident : public RegisterWindow {
    Q_OBJECT
public:
    explicit frmaccident(frmdata &data, QWidget *parent = nullptr);
};
