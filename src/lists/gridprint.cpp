#include "gridprint.h"
#include "datagrid.h"
#include "dataset.h"
#include "fonts.h"

#include <QApplication>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>

namespace {

struct Row {
    QStringList cells;
    bool heading = false;
};

} // namespace

int paintGridPages(QPagedPaintDevice &device, const DataGrid &grid, const GridPrintSettings &settings)
{
    QPainter p(&device);
    if (!p.isActive())
        return 0;
    const int resolution = device.logicalDpiX();
    const qreal mm = resolution / 25.4;
    const QRectF page = QRectF(QPointF(0, 0), device.pageLayout().paintRectPixels(resolution).size());

    const QFont body = songFont(9);
    QFont bold = body;
    bold.setBold(true);
    QFont titleFont = songFont(16);
    titleFont.setBold(true);

    // Column widths: the grid's pixel widths, or the given millimetres, scaled to the page width.
    const int columns = int(grid.columns().size());
    QList<qreal> widths;
    const qreal pixel = resolution / 96.0; // a screen pixel on the page
    for (int c = 0; c < columns; ++c)
        widths << (c < settings.columnWidths.size() ? settings.columnWidths[c] * mm : grid.columns()[c].width * pixel);
    qreal total = 0;
    for (qreal w : widths)
        total += w;
    const qreal scale = !settings.fitToPage ? 1 : total > 0 ? page.width() / total : 1;
    for (qreal &w : widths)
        w *= scale;

    QList<Row> rows;
    Row heading{{}, true};
    for (const GridColumn &c : grid.columns())
        heading.cells << c.caption();
    const Dataset *ds = grid.dataset();
    const int records = ds->isOpen() ? ds->recordCount() : 0;
    for (int r = 0; r < records; ++r) {
        Row row;
        for (int c = 0; c < columns; ++c)
            row.cells << grid.cellText(r, c);
        rows << row;
    }
    if (grid.hasFooter()) {
        Row footer{{}, true};
        for (int c = 0; c < columns; ++c)
            footer.cells << grid.footerText(c);
        rows << footer;
    }

    const qreal pad = 0.8 * mm;
    auto rowHeight = [&](const Row &row) {
        p.setFont(row.heading ? bold : body);
        qreal h = p.fontMetrics().height();
        for (int c = 0; c < row.cells.size(); ++c) {
            const QRectF r = p.boundingRect(QRectF(0, 0, std::max<qreal>(1, widths[c] - 2 * pad), 1e6),
                                            Qt::TextWrapAnywhere, row.cells[c]);
            h = std::max(h, r.height());
        }
        return h + 2 * pad;
    };
    auto paintRow = [&](const Row &row, qreal y, qreal h) {
        p.setFont(row.heading ? bold : body);
        qreal x = page.left();
        for (int c = 0; c < row.cells.size(); ++c) {
            const QRectF cell(x, y, widths[c], h);
            if (row.heading)
                p.fillRect(cell, QColor(0xEE, 0xEE, 0xEE));
            p.drawRect(cell);
            p.drawText(cell.adjusted(pad, pad, -pad, -pad), Qt::TextWrapAnywhere | Qt::AlignVCenter | Qt::AlignLeft,
                       row.cells[c]);
            x += widths[c];
        }
    };

    int pageNumber = 1;
    qreal y = 0;
    qreal bottom = page.bottom();
    auto startPage = [&](bool first) {
        y = page.top();
        bottom = page.bottom();
        if (settings.pageHeader)
            y += settings.pageHeader(p, page, pageNumber);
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

    p.setPen(QPen(Qt::black, 0.2 * mm));
    startPage(true);
    for (const Row &row : rows) {
        const qreal h = rowHeight(row);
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

void PreviewGrid(DataGrid &grid, const QString &title)
{
    GridPrintSettings settings;
    settings.title = title;
    PreviewGrid(grid, settings);
}

void PreviewGrid(DataGrid &grid, const GridPrintSettings &settings)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(grid.columns().size() > 8 ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    printer.setDocName(settings.title);
    QPrintPreviewDialog preview(&printer, grid.window());
    preview.setWindowTitle(QStringLiteral("打印预览 - %1").arg(settings.title));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter *target) { paintGridPages(*target, grid, settings); });
    // The hourglass stays while the pages are laid out, until the preview shows.
    QTimer::singleShot(0, &preview, [] { QApplication::restoreOverrideCursor(); });
    preview.resize(1000, 760);
    preview.exec();
}
