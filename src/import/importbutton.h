#pragma once
#include "importtarget.h"

#include <functional>

class Dataset;
class QWidget;
class frmcarsregister;
class frmdata;
class frmdriversregister;
class frmfeeregister;
class frmimport;
class frmimporttarget;
class frmmain;

// "导入数据…" on the register windows: the file is asked for, then the import window
// shows it. For the expense register the rows go into the active tab's kind.
void addImportButton(frmcarsregister &window, frmdata &data);
void addImportButton(frmdriversregister &window, frmdata &data);
void addImportButton(frmfeeregister &window, frmdata &data);

// Asks for the file and shows the import window for it over parent (null when cancelled
// or the file cannot be read). After rows went in, shown is read again.
frmimport *startImport(frmdata &data, const ImportTarget &target, Dataset &shown, QWidget *parent);

// The main menu's "导入数据…": the chosen list's register is opened (on the kind's tab)
// and its import started.
frmimporttarget *importTargetChooser(frmmain &main);
