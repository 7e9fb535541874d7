#pragma once
#include <QByteArray>
#include <QString>

class DataGrid;

// The exported worksheet of a grid: title row, one row per record, footer rows.
// Throws DbError when there are more rows than the format can address.
QByteArray worksheetBytes(const DataGrid &grid);

// The file name an export writes: ".xls" appended unless the name already ends in it.
QString exportFileName(const QString &chosen);

// Text in the GBK code page; a character GBK cannot hold becomes "?".
QByteArray toGbk(const QString &text);

// The export button's action: the save dialog with the preset name, then the file,
// written whole or not at all. Window-specific checks run before this is called.
void ExportGridToXls(DataGrid &grid, const QString &presetName);

// Text made fit for a file name: every character a name cannot hold (/ \ : * ? " < > |)
// becomes ".", so that typed text or a date never turns the name into a path.
QString safeFileName(const QString &text);
