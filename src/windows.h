#pragma once

#include "reminderdesk.h"

class frmdata;
class frmmain;
class QApplication;

// Makes every built window available to the main window's menu items and toolbar.
void provideWindows(frmdata &data);

// The reminding on the main window: its status bar panel, and "到期提醒" after the login.
reminders::Desk *attachReminders(frmmain &main, frmdata &data, const reminders::DeskOptions &options = {});

// The program after its application object exists: the data module, the windows, the
// main window and the message loop. Returns the exit code.
int runProgram(QApplication &app);
