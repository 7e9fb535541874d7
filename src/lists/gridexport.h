#pragma once
#include <QByteArray>
#include <QString>

class DataGrid;

// The exported worksheet of a grid: the heading line when there is one (what the rows are
// and of which period), title row, one row per record, footer rows.
// Throws DbError when there are more rows than the format can address.
QByteArray worksheetBytes(const DataGrid &grid, const QString &heading = {});

// The file name an export writes: the extension appended unless the name already ends in it.
QString exportFileName(const QString &chosen, const QString &extension = QStringLiteral(".xls"));

// The types the export's save dialog offers, the .xls type first and preselected.
QString exportFilter();

// Writes the grid as an .xlsx workbook: title row, one row per record, footer rows,
// with numbers, dates and text as cells of their kind. Written to a temporary file
// beside the target and renamed into place; throws DbError when it cannot be.
void writeXlsx(const DataGrid &grid, const QString &path, const QString &heading = {});

// Text in the GBK code page; a character GBK cannot hold becomes "?".
QByteArray toGbk(const QString &text);

// The export button's action: the save dialog with the preset name, then the file of
// the chosen type, written whole or not at all, the heading (if any) in its first cell.
// Window-specific checks run before this is called.
void ExportGridToXls(DataGrid &grid, const QString &presetName, const QString &heading = {});

// Text made fit for a file name: every character a name cannot hold (/ \ : * ? " < > |)
// becomes ".", so that typed text or a date never turns the name into a path.
QString safeFileName(const QString &text);
