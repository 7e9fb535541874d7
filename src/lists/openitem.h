#pragma once
#include <QString>
#include <functional>

class QWidget;

// How one window opens another: by the other's menu item, the way the window registry
// (src/windows.cpp) says. Returns the window, in front (null when it cannot be opened).
using OpenItem = std::function<QWidget *(const QString &item)>;
