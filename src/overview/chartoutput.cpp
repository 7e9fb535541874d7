/*
 * Builds a chart panel that shows a chart with save and print buttons, plus helpers that fit value
 * axes, choose a money unit and lay out month axes. save() asks for a file and picks writePng or
 * writePdf by the chosen filter. writePng renders picture() directly, while writePdf and print()
 * draw through paintPage, which puts the header line above picture(). Each drawing begins with
 * resetChart(), which swaps in a fresh titled chart. The free functions are called with a chart
 * that the caller has already filled with series.
 */
#include "chartoutput.h"
#include "dberror.h"
#include "gridexport.h"
#include "gridprint.h"
#include "prompts.h"
#include "safewrite.h"

#include <QApplication>
#include <QBuffer>
#include <QBarCategoryAxis>
#include <QValueAxis>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

ChartPanel::ChartPanel(const QString &name, QWidget *parent) : QWidget(parent), m_name(name)
{
    setObjectName(name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_view = new QChartView(this);
    m_view->setRenderHint(QPainter::Antialiasing);
    // Gives the view a chart titled with the panel's name before the panel is shown, so chart()
    // has something to return from the start.
    resetChart();
    m_view->setMinimumSize(320, 220);
    layout->addWidget(m_view, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_save = new QPushButton(QStringLiteral("保存图表"), this);
    m_print = new QPushButton(QStringLiteral("打印图表"), this);
    buttons->addWidget(m_save);
    buttons->addWidget(m_print);
    layout->addLayout(buttons);
    connect(m_save, &QPushButton::clicked, this, &ChartPanel::save);
    connect(m_print, &QPushButton::clicked, this, &ChartPanel::print);
}

QChart *ChartPanel::chart() const
{
    return m_view->chart();
}

QChart *ChartPanel::resetChart()
{
    auto *chart = new QChart;
    chart->setTitle(m_name);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    QFont small = chart->legend()->font();
    small.setPointSizeF(8);
    chart->legend()->setFont(small);
    // The view takes the new chart first and only then is the old one deleted, so a pointer
    // obtained earlier from chart() is dangling after this call.
    QChart *old = m_view->chart();
    m_view->setChart(chart);
    delete old;
    return chart;
}

QString ChartPanel::header() const
{
    // Without a header function the panel's name is used as the header line.
    return m_header ? m_header() : m_name;
}

QImage ChartPanel::picture() const
{
    // The picture keeps the view's size but is at least 800 x 500: a 600 x 400 view gives 800 x
    // 500, and a 1000 x 400 view gives 1000 x 500.
    const QSize size = m_view->size().expandedTo(QSize(800, 500));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Rendered at the picture's size, not grabbed: a chart on a hidden tab draws too.
    const QSize shown = m_view->size();
    // The view is resized to the picture's size only for this render and is then put back, so the
    // chart on screen keeps its size.
    m_view->resize(size);
    m_view->render(&p, QRectF(QPointF(0, 0), size), m_view->rect());
    m_view->resize(shown);
    return image;
}

void ChartPanel::paintPage(QPagedPaintDevice &device) const
{
    QPainter p;
    if (!p.begin(&device))
        throw DbError(QStringLiteral("无法写入文件"));
    const QRectF page(0, 0, device.width(), device.height());
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSizeF(11);
    p.setFont(font);
    // paintPrintStamp returns the height it used; the header line takes the next two font heights,
    // and the chart fills what remains below.
    const qreal stamp = paintPrintStamp(p, page);
    const qreal line = p.fontMetrics().height() * 2;
    p.drawText(QRectF(page.left(), page.top() + stamp, page.width(), line), Qt::AlignCenter, header());
    const QImage image = picture();
    QRectF target(page.left(), page.top() + stamp + line, page.width(), page.height() - stamp - line);
    // The picture is scaled to fit with its aspect ratio kept, top-aligned and centred across the
    // page: an 800 x 500 image in a 1600 x 600 area becomes 960 x 600, starting 320 in from the
    // left.
    const QSizeF fitted = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatio);
    target = QRectF(target.left() + (target.width() - fitted.width()) / 2, target.top(), fitted.width(), fitted.height());
    p.drawImage(target, image);
    p.end();
}

// Both pictures are made in memory first and then written whole or not at all.
void ChartPanel::writePng(const QString &path) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An encoding failure is reported through safewrite's failure path with ENOMEM, and nothing is
    // written to the path.
    if (!picture().save(&buffer, "PNG"))
        safewrite::throwFailure(path, ENOMEM);
    safewrite::writeFile(path, bytes);
}

void ChartPanel::writePdf(const QString &path) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in its own scope so its destruction finishes the PDF in the buffer
        // before the bytes are written out.
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        pdf.setResolution(150);
        pdf.setTitle(header());
        paintPage(pdf);
    }
    safewrite::writeFile(path, bytes);
}

void ChartPanel::save()
{
    const prompts::FileChoice choice =
        prompts::saveFileOfType(safeFileName(m_name), QStringLiteral("PNG 图片|*.png|PDF 文件|*.pdf"));
    if (choice.path.isEmpty())
        return;
    prompts::guarded([&] {
        // The type is the index of the chosen filter: 1 is the PDF pair, and anything else is
        // written as PNG.
        if (choice.type == 1) {
            writePdf(exportFileName(choice.path, QStringLiteral(".pdf")));
        } else {
            writePng(exportFileName(choice.path, QStringLiteral(".png")));
        }
    });
}

void ChartPanel::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    printer.setDocName(m_name);
    QPrintPreviewDialog preview(&printer, window());
    preview.setWindowTitle(QStringLiteral("打印预览 - %1").arg(m_name));
    connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
            [this](QPrinter *target) { prompts::guarded([&] { paintPage(*target); }); });
    preview.resize(1000, 760);
    preview.exec();
}

MoneyScale moneyScale(double largest)
{
    // The magnitude decides, so large refunds count too: 123456 or -123456 gives 万元 with divisor
    // 10000, while 99999 stays in 元.
    if (std::abs(largest) >= 100000)
        return {10000, QStringLiteral("万元")};
    return {1, QStringLiteral("元")};
}

bool fitAxis(QValueAxis *axis, double low, double high)
{
    // Zero is always in range: low 5 and high 20 become 0..20, and low -3 with high -1 becomes
    // -3..0.
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
    // The negated test also catches NaN bounds, as well as the case where both bounds are zero.
    if (!(high > low)) {
        // Nothing to show: a range for the series, but no ticks that would read as figures.
        axis->setRange(0, 1);
        axis->setLabelsVisible(false);
        axis->setGridLineVisible(false);
        return false;
    }
    axis->setLabelsVisible(true);
    axis->setGridLineVisible(true);
    axis->setRange(low, high);
    axis->applyNiceNumbers();
    // Ticks closer than the labels' last decimal would read "0, 1, 1, 2": one step of that
    // decimal apart at least.
    static const QRegularExpression decimals(QStringLiteral("%\\.(\\d)f"));
    const auto m = decimals.match(axis->labelFormat());
    // The last decimal of the label format sets the smallest tick step: "%.0f" gives 1 and "%.2f"
    // gives 0.01, and a format without a match counts as whole numbers.
    const double step = std::pow(10.0, -(m.hasMatch() ? m.captured(1).toInt() : 0));
    // Example: values 0..3 drawn with "%.0f" after nice numbers leave a spacing of 0.5. That is
    // below step 1, so the range becomes 0..3 with 4 ticks. The 0.999 factor absorbs
    // floating-point error in the spacing.
    if (axis->tickCount() > 1 && (axis->max() - axis->min()) / (axis->tickCount() - 1) < step * 0.999) {
        const double from = std::floor(low / step) * step;
        // The range is at least one step wide, so rounding cannot leave it empty.
        const double to = std::max(from + step, std::ceil(high / step) * step);
        axis->setRange(from, to);
        axis->setTickCount(int(std::lround((to - from) / step)) + 1);
    }
    return true;
}

QValueAxis *addMonthAxes(QChart *chart, QAbstractSeries *series, const overview::Period &period,
                         const QList<QDate> &months, const QString &title, double low, double high)
{
    auto *x = new QBarCategoryAxis;
    x->setTruncateLabels(false);
    // A label wider than its month is dropped by the axis at either end: beyond six months
    // they stand upright; a partial month's note goes on a second line (the axis draws rich
    // text). Beyond two years a month is too narrow even for that: the notes follow the
    // chart's title instead.
    const bool upright = months.size() > 6;
    const bool noteInTitle = months.size() > 24;
    QStringList notes;
    for (const QDate &m : months) {
        const QString note = overview::partialMonthNote(period, m);
        const QString caption = m.toString(QStringLiteral("yyyy-MM"));
        if (noteInTitle && !note.isEmpty())
            notes << caption + QStringLiteral(" ") + note;
        // The note is kept on the label's second line only while there are at most 24 months;
        // above that, the bare month is shown.
        x->append(note.isEmpty() || noteInTitle ? caption : caption + QStringLiteral("<br>") + note);
    }
    if (!notes.isEmpty())
        chart->setTitle(chart->title() + QStringLiteral("（%1）").arg(notes.join(QStringLiteral("，"))));
    x->setLabelsAngle(upright ? -90 : 0);
    auto *y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setTitleText(title);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    // The axis is fitted only after the series is attached; the caller reads the returned axis,
    // not fitAxis's result.
    fitAxis(y, low, high);
    return y;
}

FieldDef computedField(const QString &name, FieldKind kind)
{
    FieldDef def;
    def.name = name;
    def.kind = kind;
    // Rows built by the program are shown, never edited, so every such field is marked read-only.
    def.readOnly = true;
    return def;
}
