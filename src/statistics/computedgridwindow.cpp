/*
 * Builds a read-only grid window for per-vehicle fuel figures, where the vertical header serves as
 * the row-number column under a painted corner title. The 统计 button calls run, which reads
 * per-plate sums of bought and pumped fuel, fills grid columns 1 to 4, and then passes the same
 * vehicle list to the subclass's fillOwnColumns for the later columns. Two indexing schemes meet
 * here: cell takes 1-based grid rows with column 0 as the row number, while setCell takes 0-based
 * table rows with 1-based grid columns. The print and export buttons start disabled, and nothing
 * in this file enables them.
 */
#include "computedgridwindow.h"
#include "datamodule.h"
#include "fuelstats.h"
#include "prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionHeader>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The corner above the row numbers carries the first column's title.
class CornerTitle : public QObject {
public:
    // The filter is parented to the corner button, so it lives and dies with it; callers only need
    // to create it with new.
    CornerTitle(QAbstractButton *corner, const QString &title) : QObject(corner), m_title(title)
    {
        corner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every event other than a paint passes on to the button. Returning true for a paint means
        // the header drawn here fully replaces the button's own drawing.
        if (event->type() != QEvent::Paint)
            return false;
        auto *corner = static_cast<QAbstractButton *>(watched);
        QStyleOptionHeader option;
        option.initFrom(corner);
        option.rect = corner->rect();
        option.text = m_title;
        option.textAlignment = Qt::AlignCenter;
        option.position = QStyleOptionHeader::OnlyOneSection;
        // The corner is not a button here: no greyed title.
        option.state |= QStyle::State_Enabled;
        // Forcing the Active colour group keeps the title's colours the same whether or not the
        // window has focus.
        option.palette.setCurrentColorGroup(QPalette::Active);
        QPainter painter(corner);
        corner->style()->drawControl(QStyle::CE_Header, &option, &painter, corner);
        return true;
    }

private:
    QString m_title;
};

} // namespace

ComputedGridWindow::ComputedGridWindow(frmdata &data, const QString &caption, const QList<ComputedColumn> &columns,
                                       QWidget *parent)
    : ListWindow(caption, parent), m_data(data)
{
    m_table = new QTableWidget(this);
    m_table->setColumnCount(int(columns.size()));
    QStringList titles;
    for (int c = 0; c < columns.size(); ++c) {
        titles << columns[c].title;
        // Widths are set by position in columns, which becomes table column c and grid column c +
        // 1, since grid column 0 is the vertical header.
        m_table->setColumnWidth(c, columns[c].width);
    }
    m_table->setHorizontalHeaderLabels(titles);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Moving sections changes only their visual order; setCell and cell keep addressing the
    // logical columns.
    m_table->horizontalHeader()->setSectionsMovable(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setHighlightSections(false);
    // The row numbers are the fixed first column "序号", 40 pixels wide.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->verticalHeader()->setFixedWidth(40);
    m_table->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // With the corner button disabled, clicking the corner does not select the whole table.
    m_table->setCornerButtonEnabled(false);
    // If no button child is found, the corner simply stays untitled.
    if (auto *corner = m_table->findChild<QAbstractButton *>())
        new CornerTitle(corner, QStringLiteral("序号"));
    area()->addWidget(m_table, 1);
    // Before the first run the grid shows four empty, unnumbered rows.
    setRows(4, false);

    m_print = addLeftButton(QStringLiteral("直接打印"));
    m_export = addLeftButton(QStringLiteral("保存为Excel"));
    m_print->setEnabled(false);
    m_export->setEnabled(false);
    m_run = addRightButton(QStringLiteral("统计"));
    connect(m_run, &QPushButton::clicked, this, &ComputedGridWindow::run);
    connect(addRightButton(QStringLiteral("退出")), &QPushButton::clicked, this, &ListWindow::closeWindow);
}

// Grouping by plate gives one row per vehicle. The allyl sum is not read by run, which adds the
// other two sums itself.
QString ComputedGridWindow::totalsSql()
{
    return QStringLiteral("select  车牌号码,sum(外购油量+厂内加油量) as allyl,sum(外购油量) as zwgyl,"
                          "sum(厂内加油量) as zcnjyl from 燃料费用 group by 车牌号码");
}

int ComputedGridWindow::rowCount() const
{
    // The +1 counts the title row: with 3 vehicles this returns 4, and cell rows 1 to 3 are the
    // data.
    return m_table->rowCount() + 1;
}

QString ComputedGridWindow::cell(int row, int column) const
{
    // Row 0 (the title row) and rows past the end give an empty string without touching the table.
    if (row < 1 || row > m_table->rowCount())
        return {};
    if (column == 0) {
        // Grid column c reads table column c - 1, so cell(1, 1) is table item (0, 0), the first
        // vehicle's plate.
        const QTableWidgetItem *item = m_table->verticalHeaderItem(row - 1);
        return item ? item->text() : QString();
    }
    const QTableWidgetItem *item = m_table->item(row - 1, column - 1);
    return item ? item->text() : QString();
}

void ComputedGridWindow::setCell(int row, int column, const QString &text)
{
    // Unlike cell, the row here is the 0-based table row: setCell(0, 1, text) writes the first
    // vehicle's plate.
    m_table->setItem(row, column - 1, new QTableWidgetItem(text));
}

void ComputedGridWindow::setRows(int rows, bool numbered)
{
    // Every run starts from empty cells, so no figure of an earlier run stays.
    m_table->clearContents();
    m_table->setRowCount(rows);
    QStringList numbers;
    for (int r = 1; r <= rows; ++r)
        numbers << (numbered ? QString::number(r) : QString());
    m_table->setVerticalHeaderLabels(numbers);
}

void ComputedGridWindow::addNotes(const QStringList &lines)
{
    auto *notes = new QLabel(lines.join(QLatin1Char('\n')), buttonBar());
    auto *bar = static_cast<QHBoxLayout *>(buttonBar()->layout());
    // Between the left buttons and the right ones, centred.
    bar->insertWidget(2, notes);
    bar->insertStretch(3);
}

void ComputedGridWindow::run()
{
    std::vector<Vehicle> vehicles;
    // When the read does not complete, run returns before setRows, and the grid keeps whatever it
    // showed.
    const bool done = prompts::guarded([&] {
        Dataset totals(&m_data.adoConn, QStringLiteral("qrytotals"));
        totals.setSql(totalsSql());
        totals.open();
        Field &plate = totals.fieldByName(QStringLiteral("车牌号码"));
        Field &bought = totals.fieldByName(QStringLiteral("zwgyl"));
        Field &pumped = totals.fieldByName(QStringLiteral("zcnjyl"));
        for (totals.first(); !totals.eof(); totals.next()) {
            Vehicle v;
            v.plate = plate.asString();
            // hasPlate keeps whether the plate was null; fillOwnColumns uses it to skip the
            // distance lookup.
            v.hasPlate = !plate.isNull();
            // An empty quantity counts as 0, so the total is always the two sums together.
            v.bought = bought.asFloat();
            v.pumped = pumped.asFloat();
            // For example, bought 120.5 and pumped 30 give a total of 150.5, shown as 150.50.
            v.total = v.bought + v.pumped;
            vehicles.push_back(v);
        }
    });
    if (!done)
        return;
    setRows(int(vehicles.size()), true);
    for (int r = 0; r < int(vehicles.size()); ++r) {
        const Vehicle &v = vehicles[r];
        setCell(r, 1, v.plate);
        setCell(r, 2, fuelstats::twoDecimals(v.bought));
        setCell(r, 3, fuelstats::twoDecimals(v.pumped));
        setCell(r, 4, fuelstats::twoDecimals(v.total));
    }
    // With no vehicles the grid is left empty, the subclass is not called and no message appears.
    if (vehicles.empty())
        return;
    bool complete = true;
    // If fillOwnColumns throws, guarded fails and run returns without the message below.
    if (!prompts::guarded([&] { complete = fillOwnColumns(vehicles); }))
        return;
    if (!complete)
        prompts::ask(QStringLiteral("提示"), QStringLiteral("没有正常数据，无法统计"), prompts::Icon::Information,
                     prompts::Buttons::Ok);
}
