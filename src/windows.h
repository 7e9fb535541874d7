#pragma once

class frmdata;
class QApplication;

// Makes every built window available to the main window's menu items and toolbar.
void provideWindows(frmdata &data);

// The program after its application object exists: the data module, the windows, the
// main window and the message loop. Returns the exit code.
int runProgram(QApplication &app);
