#pragma once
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

// Paints the grid's pages: the title, the columns as shown fitted to the page width,
// rows stretched to their content, the footer rows. Returns the number of pages.
int paintGridPages(QPagedPaintDevice &device, const DataGrid &grid, const GridPrintSettings &settings);

// The print button's action: the print preview of the grid under the page title.
void PreviewGrid(DataGrid &grid, const QString &title);
void PreviewGrid(DataGrid &grid, const GridPrintSettings &settings);
