#pragma once
#include <QString>

// The text of a menu item or menu: its caption followed by the key that chooses it with Alt
// or inside its open menu, "车辆登记(&C)", the letter being the pinyin initial of a word of
// the caption, unique inside every menu that holds it. A caption without a key stays as it is.
// The keys of the menus and of the help menu's own items are kept here.
QString menuText(const QString &caption);
// The same with the key given: the window registry gives each item's key in its row.
QString menuText(const QString &caption, QChar key);
// The caption back from a menu text: "车辆登记(&C)" gives "车辆登记".
QString menuCaption(const QString &text);
