#pragma once
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>

class DataGrid;
class QPagedPaintDevice;
class QPainter;
class QRectF;

// What a print of a grid puts on its pages besides the rows.
struct GridPrintSettings {
    QString title;                 // one line above the rows of the first page
    QList<qreal> columnWidths;     // own widths in millimetres; empty: the grid's, fitted to the page
    // Optional page header and footer painters (the expense totals use them).
    std::function<qreal(QPainter &, const QRectF &page, int pageNumber)> pageHeader;
    std::function<qreal(QPainter &, const QRectF &page, int pageNumber)> pageFooter;
    bool fitToPage = true; // false: the columns keep their own widths
};

// How a print lays the rows across the page.
struct GridPrintLayout {
    QFont body;                // the rows' font: smaller where the values need it
    QList<qreal> widths;       // per column, in device pixels
    qreal padding = 0;         // inside each cell, on each side
    bool wrapAnywhere = false; // values too wide for the page even in the smallest font
};
// Fits the columns to the page width so that no value breaks inside itself: dates,
// numbers and words stay on one line; only text with blanks or CJK characters wraps.
GridPrintLayout layoutGridPrint(QPagedPaintDevice &device, const DataGrid &grid, const GridPrintSettings &settings);

// Paints the grid's pages: the title, the columns as shown fitted to the page width,
// rows stretched to their content, the footer rows. Returns the number of pages.
int paintGridPages(QPagedPaintDevice &device, const DataGrid &grid, const GridPrintSettings &settings);

// What every printed page of the program carries at its top: the unit's name (as the
// settings name it, else the company of the program's record) and the day it is printed,
// "城东供电所　　打印日期：2026-12-13".
QString printStamp();
// Paints the stamp at the top right of a page in a small font; returns the height it took.
qreal paintPrintStamp(QPainter &p, const QRectF &page);

// The print button's action: the print preview of the grid under the page title.
void PreviewGrid(DataGrid &grid, const QString &title);
void PreviewGrid(DataGrid &grid, const GridPrintSettings &settings);
