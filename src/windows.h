#pragma once

#include "frmmain.h"
#include "openitem.h"
#include "reminderdesk.h"

class frmdata;
class QApplication;

// One row per window of the program, and per menu item or toolbar entry: the main window
// builds its menus and toolbar from these rows, opens each window the way its row says,
// and every window that opens another does so by the other's item, through opener().
struct WindowRow {
    QString item;        // the menu item or toolbar entry, "费用登记"
    QChar key;           // chooses the item with Alt or in its open menu: 费用登记(&D); unique in each menu
    QString form;        // the form name, "frmfeeregister"; empty for an item without a window
    QString caption;     // the window's caption, blanks included
    QList<Place> places; // where the item shows, in the order of the rows
    Opening opening = Opening::Tabbed;
    // Makes the window; null for an item without a window.
    QWidget *(*create)(frmdata &data, frmmain &main) = nullptr;
    const char *gloss = ""; // what the form's name stands for, in English
};

// Every row, in menu and toolbar order.
const QList<WindowRow> &windowRegistry();
// The buttons of the toolbar, left to right.
const QList<ToolbarButton> &toolbarRegistry();

// Hands the rows to the main windows made afterwards, each with its window's factory.
void provideWindows(frmdata &data);
// The same rows without factories: menus and toolbar with every window item disabled.
void describeWindows();

// How a window opens another, by the other's item: as the item's row says, in front.
OpenItem opener(frmmain &main);

// The reminding on the main window: its status bar panel, and "到期提醒" after the login.
reminders::Desk *attachReminders(frmmain &main, frmdata &data, const reminders::DeskOptions &options = {});

// The program after its application object exists: the data module, the windows, the
// main window and the message loop. Returns the exit code.
int runProgram(QApplication &app);
// What the windows need set before the application object is made: the feedback page's
// browser, loaded later, shares its drawing contexts, which can only be asked for first.
void beforeApplication();
