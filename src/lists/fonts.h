#pragma once
#include <QFont>

// The Song-style face the print-outs ask for as "宋体", resolved to an installed one.
QFont songFont(qreal pointSize);
// The Kai-style face asked for as "楷体_GB2312", resolved to an installed one.
QFont kaiFont(int pixelSize);
// The interface font: a clean sans-serif CJK face where one is installed.
void applyInterfaceFont();
