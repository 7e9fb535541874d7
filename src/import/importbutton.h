#pragma once
#include "importtarget.h"
#include "openitem.h"

class Dataset;
class QWidget;
class frmcarsregister;
class frmdata;
class frmdriversregister;
class frmfeeregister;
class frmimport;
class frmimporttarget;
class frmviolations;

// The table a list's rows go into, by the list's title ("车辆登记", "驾驶人员", "燃料费用", ...),
// described from its register's columns; no window needs to be open. Throws DbError for an
// unknown title.
ImportTarget importTarget(frmdata &data, const QString &title);
// The rows that show a list's table, read again after an import.
Dataset &importShown(frmdata &data, const QString &title);

// "导入数据…" on the register windows: the file is asked for, then the import window
// shows it. For the expense register the rows go into the active tab's kind.
void addImportButton(frmcarsregister &window, frmdata &data);
void addImportButton(frmdriversregister &window, frmdata &data);
void addImportButton(frmfeeregister &window, frmdata &data);
void addImportButton(frmviolations &window, frmdata &data);

// Asks for the file and shows the import window for it over parent (null when cancelled
// or the file cannot be read). After rows went in, shown is read again.
frmimport *startImport(frmdata &data, const ImportTarget &target, Dataset &shown, QWidget *parent);
// The same for a list by its title, with no window of the list needed.
frmimport *startImport(frmdata &data, const QString &title, QWidget *parent);

// The main menu's "导入数据…": asks for the list; its register is opened through open (on
// the kind's tab) and the import of the chosen list starts over it.
frmimporttarget *importTargetChooser(frmdata &data, OpenItem open, QWidget *parent);
