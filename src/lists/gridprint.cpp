/*
 * Prints a data grid. gridRows turns the grid into text rows: a title row of captions, one row per
 * record and a footer row when the grid has one. fitColumns turns the grid's own widths into page
 * widths and a body font so that no run between blanks or CJK characters is cut. paintGridPages
 * paints those rows page by page under the stamp, an optional header and the repeated title row,
 * above a footer or page number. PreviewGrid sets up an A4 printer whose preview paints through
 * paintGridPages, and layoutGridPrint gives the same layout without painting.
 */
#include "gridprint.h"
#include "datagrid.h"
#include "dataset.h"
#include "fonts.h"
#include "settings.h"
#include "version.h"

#include <QApplication>
#include <QDate>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>

namespace {

// Cells are in column order; heading marks the bold, shaded rows (title and footer), and footer is
// set only on the footer row, which unlike the title row right-aligns numeric columns.
struct Row {
    QStringList cells;
    bool heading = false;
    bool footer = false;
};

// Characters a line may break around: CJK ideographs, their punctuation and full-width forms.
bool breaksAround(QChar c)
{
    // The two ranges are the CJK Symbols and Punctuation block and the Halfwidth and Fullwidth
    // Forms block.
    const ushort u = c.unicode();
    return c.script() == QChar::Script_Han || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF);
}

// The widest part of a text that must stay on one line: the runs between blanks and CJK characters.
qreal unbreakableWidth(const QFontMetricsF &fm, const QString &text)
{
    // start is the first index of the run being read, or -1 when none is open; flush measures the
    // run up to end and closes it. For "12.50 元", "12.50" is measured when the blank closes it and
    // 元 is measured on its own; the wider wins.
    qreal widest = 0;
    qsizetype start = -1;
    auto flush = [&](qsizetype end) {
        if (start >= 0)
            widest = std::max(widest, fm.horizontalAdvance(text.mid(start, end - start)));
        start = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            flush(i);
        } else if (breaksAround(c)) {
            flush(i);
            widest = std::max(widest, fm.horizontalAdvance(c));
        } else if (start < 0) {
            start = i;
        }
    }
    // Closes a run that reaches the end of the text; an empty text gives 0.
    flush(text.size());
    return widest;
}

// The title row, one row per record in the grid's order, the footer row.
QList<Row> gridRows(const DataGrid &grid)
{
    QList<Row> rows;
    Row heading{{}, true};
    for (const GridColumn &c : grid.columns())
        heading.cells << c.caption();
    rows << heading;
    const int columns = int(grid.columns().size());
    const Dataset *ds = grid.dataset();
    // A closed dataset gives only the title row and, if any, the footer row.
    const int records = ds->isOpen() ? ds->recordCount() : 0;
    for (int r = 0; r < records; ++r) {
        Row row;
        for (int c = 0; c < columns; ++c)
            row.cells << grid.cellText(r, c);
        rows << row;
    }
    if (grid.hasFooter()) {
        // The footer is both a heading (bold, shaded) and a footer (figures right-aligned).
        Row footer{{}, true, true};
        for (int c = 0; c < columns; ++c)
            footer.cells << grid.footerText(c);
        rows << footer;
    }
    return rows;
}

// Wanted widths are device pixels. With fit off, each column only grows to its need; with fit on,
// the font shrinks when the needs overflow the page, and the page is then shared out, never below
// a column's need unless even the smallest font cannot fit.
GridPrintLayout fitColumns(QPaintDevice &device, qreal pageWidth, const QList<Row> &rows, const QList<qreal> &wanted,
                           bool fit)
{
    const qreal mm = device.logicalDpiX() / 25.4;
    GridPrintLayout layout;
    layout.padding = 0.8 * mm;
    layout.body = songFont(9);
    layout.widths = wanted;
    const int n = int(wanted.size());
    qreal wantedTotal = 0;
    for (qreal w : wanted)
        wantedTotal += w;
    // No columns, or fitting with nothing to share out, keeps the wanted widths and the 9-point
    // font.
    if (n == 0 || (fit && wantedTotal <= 0))
        return layout;

    const qreal extra = 2 * layout.padding + 0.5 * mm; // padding and a little slack per cell
    // Per column, the widest unbreakable run over all rows (heading rows measured bold) plus the
    // padding and slack; cells past the row's length are skipped.
    auto needs = [&](const QFont &font) {
        QFont bold = font;
        bold.setBold(true);
        const QFontMetricsF plain(font, &device), heavy(bold, &device);
        QList<qreal> need(n, 0);
        for (const Row &row : rows)
            for (int c = 0; c < n && c < row.cells.size(); ++c)
                need[c] = std::max(need[c], unbreakableWidth(row.heading ? heavy : plain, row.cells[c]));
        qreal total = 0;
        for (qreal &w : need) {
            w += extra;
            total += w;
        }
        return std::pair{need, total};
    };
    auto [need, total] = needs(layout.body);
    if (!fit) {
        // The grid's own widths, but never so narrow that the print font cuts a value.
        for (int c = 0; c < n; ++c)
            layout.widths[c] = std::max(wanted[c], need[c]);
        return layout;
    }
    if (total > pageWidth) {
        // A smaller font, down to 5 points, until the values fit side by side.
        const qreal text = total - n * extra;
        // The 9-point size is scaled by the room left for text over the text needed, less 2%,
        // rounded down to half points, never below 5. For 2000 px needed and 1500 px room: 18 ×
        // 0.75 × 0.98 = 13.23, floor 13, so 6.5 points.
        const qreal size = std::max<qreal>(5, std::floor(2 * 9 * (pageWidth - n * extra) / text * 0.98) / 2);
        layout.body = songFont(size);
        std::tie(need, total) = needs(layout.body);
        // Even the smaller font does not fit: the needs are scaled down together to span the page,
        // and values may then break anywhere.
        if (total > pageWidth) {
            layout.wrapAnywhere = true;
            for (int c = 0; c < n; ++c)
                layout.widths[c] = need[c] * pageWidth / total;
            return layout;
        }
    }
    // Columns keep their share of the page, but never less than their values need.
    QList<bool> fixed(n, false);
    // Each pass fixes every column whose scaled share falls below its need; the rest share what is
    // left. A pass that fixes nothing ends the loop, so it runs at most n + 1 times. Page 1000,
    // wanted 100/100/800, need 200/150/100: scale 1 fixes the first two; then (1000 − 350) / 800 =
    // 0.8125 gives 200/150/650.
    for (;;) {
        qreal fixedWidth = 0, flexible = 0;
        for (int c = 0; c < n; ++c)
            (fixed[c] ? fixedWidth : flexible) += fixed[c] ? need[c] : wanted[c];
        // Every column is fixed, so the needs are scaled together to fill the page exactly.
        if (flexible <= 0) {
            for (int c = 0; c < n; ++c)
                layout.widths[c] = need[c] * pageWidth / fixedWidth;
            return layout;
        }
        const qreal scale = (pageWidth - fixedWidth) / flexible;
        bool changed = false;
        for (int c = 0; c < n; ++c) {
            if (!fixed[c] && wanted[c] * scale < need[c]) {
                fixed[c] = true;
                changed = true;
            }
        }
        if (!changed) {
            for (int c = 0; c < n; ++c)
                layout.widths[c] = fixed[c] ? need[c] : wanted[c] * scale;
            return layout;
        }
    }
}

// The grid's own column widths on the page (or the given millimetres), before fitting.
QList<qreal> wantedWidths(const QPaintDevice &device, const DataGrid &grid, const GridPrintSettings &settings)
{
    // Millimetres from the settings cover the columns they list; the rest take the grid's screen
    // width at 96 pixels per inch, so 100 px at 1200 dpi becomes 1250 device pixels.
    const int resolution = device.logicalDpiX();
    const qreal mm = resolution / 25.4;
    const qreal pixel = resolution / 96.0; // a screen pixel on the page
    QList<qreal> widths;
    for (int c = 0; c < grid.columns().size(); ++c)
        widths << (c < settings.columnWidths.size() ? settings.columnWidths[c] * mm : grid.columns()[c].width * pixel);
    return widths;
}

} // namespace

GridPrintLayout layoutGridPrint(QPagedPaintDevice &device, const DataGrid &grid, const GridPrintSettings &settings)
{
    const int resolution = device.logicalDpiX();
    // The printable width at the device's own resolution, the same measure paintGridPages fits to.
    const qreal pageWidth = device.pageLayout().paintRectPixels(resolution).width();
    return fitColumns(device, pageWidth, gridRows(grid), wantedWidths(device, grid, settings), settings.fitToPage);
}

int paintGridPages(QPagedPaintDevice &device, const DataGrid &grid, const GridPrintSettings &settings)
{
    QPainter p(&device);
    // A device the painter cannot open paints nothing and reports 0 pages.
    if (!p.isActive())
        return 0;
    const int resolution = device.logicalDpiX();
    const qreal mm = resolution / 25.4;
    const QRectF page = QRectF(QPointF(0, 0), device.pageLayout().paintRectPixels(resolution).size());

    QList<Row> rows = gridRows(grid);
    // The title row is taken out to be painted again on every page, but is fitted together with
    // the rows so its captions count toward the widths.
    const Row heading = rows.takeFirst();
    const GridPrintLayout layout = fitColumns(device, page.width(), QList<Row>{heading} + rows,
                                              wantedWidths(device, grid, settings), settings.fitToPage);
    const QList<qreal> &widths = layout.widths;
    const QFont body = layout.body;
    QFont bold = body;
    bold.setBold(true);
    QFont titleFont = songFont(16);
    titleFont.setBold(true);
    const int wrap = layout.wrapAnywhere ? Qt::TextWrapAnywhere : Qt::TextWordWrap;

    const qreal pad = layout.padding;
    // The tallest cell wrapped in its column's inner width (at least 1 px), never less than one
    // line, plus padding above and below.
    auto rowHeight = [&](const Row &row) {
        p.setFont(row.heading ? bold : body);
        qreal h = p.fontMetrics().height();
        for (int c = 0; c < row.cells.size(); ++c) {
            const QRectF r = p.boundingRect(QRectF(0, 0, std::max<qreal>(1, widths[c] - 2 * pad), 1e6),
                                            wrap, row.cells[c]);
            h = std::max(h, r.height());
        }
        return h + 2 * pad;
    };
    // Figures stand right-aligned under one another, with their footer sums, as on screen.
    QList<bool> numeric;
    for (int c = 0; c < grid.columns().size(); ++c) {
        const Field *f = grid.columnField(c);
        // A column without a field counts as text.
        numeric << (f && f->isNumeric());
    }
    auto paintRow = [&](const Row &row, qreal y, qreal h) {
        p.setFont(row.heading ? bold : body);
        qreal x = page.left();
        for (int c = 0; c < row.cells.size(); ++c) {
            const QRectF cell(x, y, widths[c], h);
            if (row.heading)
                p.fillRect(cell, QColor(0xEE, 0xEE, 0xEE));
            p.drawRect(cell);
            const bool right = c < numeric.size() && numeric[c] && (!row.heading || row.footer);
            p.drawText(cell.adjusted(pad, pad, -pad, -pad),
                       wrap | Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft), row.cells[c]);
            x += widths[c];
        }
    };

    int pageNumber = 1;
    qreal y = 0;
    qreal bottom = page.bottom();
    // Each page resets y and bottom, paints the stamp, the header below it, then the footer
    // painter (its painter state saved and restored for the rows) or a centred page number, whose
    // height is taken off the bottom; the title comes only on the first page, then the title row.
    auto startPage = [&](bool first) {
        y = page.top();
        bottom = page.bottom();
        // The stamp first; a page header of the window's own goes below it.
        y += paintPrintStamp(p, page);
        if (settings.pageHeader)
            y += settings.pageHeader(p, page.adjusted(0, y - page.top(), 0, 0), pageNumber);
        if (settings.pageFooter) {
            p.save();
            const qreal used = settings.pageFooter(p, page, pageNumber);
            p.restore();
            bottom -= used;
        } else {
            p.setFont(body);
            const qreal h = p.fontMetrics().height() + 2 * pad;
            p.drawText(QRectF(page.left(), page.bottom() - h, page.width(), h), Qt::AlignCenter,
                       QStringLiteral("第 %1 页").arg(pageNumber));
            bottom -= h;
        }
        if (first && !settings.title.isEmpty()) {
            p.setFont(titleFont);
            const qreal h = p.fontMetrics().height() * 1.6;
            p.drawText(QRectF(page.left(), y, page.width(), h), Qt::AlignCenter, settings.title);
            y += h;
        }
        const qreal h = rowHeight(heading);
        paintRow(heading, y, h);
        y += h;
    };

    // A 0.2 mm pen for all cell borders, set before the first page.
    p.setPen(QPen(Qt::black, 0.2 * mm));
    startPage(true);
    for (const Row &row : rows) {
        const qreal h = rowHeight(row);
        // A row that would cross the footer moves to a new page; it is painted there even if it
        // still overflows, as the check is not repeated.
        if (y + h > bottom && y > page.top()) {
            device.newPage();
            ++pageNumber;
            startPage(false);
        }
        paintRow(row, y, h);
        y += h;
    }
    return pageNumber;
}

QString printStamp()
{
    QString unit = settings::unitName();
    if (unit.isEmpty())
        unit = version::program().companyName;
    // The gap between unit and date is two full-width spaces.
    return QStringLiteral("%1　　打印日期：%2").arg(unit, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

qreal paintPrintStamp(QPainter &p, const QRectF &page)
{
    p.save();
    p.setFont(songFont(8));
    // 1.4 lines high, so the header or rows below leave a gap under the stamp.
    const qreal h = p.fontMetrics().height() * 1.4;
    p.drawText(QRectF(page.left(), page.top(), page.width(), h), Qt::AlignRight | Qt::AlignTop, printStamp());
    p.restore();
    return h;
}

void PreviewGrid(DataGrid &grid, const QString &title)
{
    GridPrintSettings settings;
    settings.title = title;
    PreviewGrid(grid, settings);
}

void PreviewGrid(DataGrid &grid, const GridPrintSettings &settings)
{
    // Runs before the cursor changes, so a failing check leaves no hourglass behind.
    grid.requireOpenDataset();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // More than 8 columns print landscape.
    printer.setPageOrientation(grid.columns().size() > 8 ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    printer.setDocName(settings.title);
    QPrintPreviewDialog preview(&printer, grid.window());
    preview.setWindowTitle(QStringLiteral("打印预览 - %1").arg(settings.title));
    // grid and settings are captured by reference; they outlive every request because exec blocks
    // until the dialog closes.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter *target) { paintGridPages(*target, grid, settings); });
    // The hourglass stays while the pages are laid out, until the preview shows.
    QTimer::singleShot(0, &preview, [] { QApplication::restoreOverrideCursor(); });
    preview.resize(1000, 760);
    preview.exec();
}
