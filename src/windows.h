#pragma once

class frmdata;

// Makes every built window available to the main window's menu items and toolbar.
void provideWindows(frmdata &data);
