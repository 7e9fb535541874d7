/*
 * Shows per-vehicle expense totals for a chosen period. 查询 starts a background Job that computes
 * the sums for the two dates. When it finishes, finishQuery writes the rows into the work table
 * and reopens the grid's dataset inside the same transaction, then sets up the sum footers and
 * column widths. m_run and m_runRows exist only while a run is under way. m_shownFrom and
 * m_shownTo hold the period of the rows on screen and feed both the stale mark and the printed
 * header. Export and print refuse until a query has opened the table with rows.
 */
#include "frmfeeall.h"
#include "datagrid.h"
#include "datamodule.h"
#include "dberror.h"
#include "feekinds.h"
#include "feetotals.h"
#include "fonts.h"
#include "gridexport.h"
#include "gridprint.h"
#include "job.h"
#include "prompts.h"
#include "dberror.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

qreal centredLine(QPainter &p, const QRectF &page, qreal y, const QString &text, bool bottom)
{
    p.setFont(QFont(QStringLiteral("Sans Serif"), 10));
    // The returned height is 1.5 text lines, so callers can stack lines: the page header adds the
    // title's height to place the period below it.
    const qreal h = p.fontMetrics().height() * 1.5;
    // With bottom set, y is ignored and the line sits against the page's bottom edge.
    p.drawText(QRectF(page.left(), bottom ? page.bottom() - h : y, page.width(), h), Qt::AlignCenter, text);
    return h;
}

} // namespace

frmfeeall::frmfeeall(frmdata &data, QWidget *parent)
    : ListWindow(QStringLiteral("费用合计      "), parent), m_data(data)
{
    m_grid = addGrid(&data.dsallfee);

    auto *group = new QGroupBox(buttonBar());
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(6, 2, 6, 2);
    m_period = new QCheckBox(QStringLiteral("时间："), group);
    m_period->setChecked(true);
    // The box is always checked and cannot be changed, so every query uses the period.
    m_period->setEnabled(false);
    m_start = new QDateEdit(group);
    m_end = new QDateEdit(group);
    for (QDateEdit *d : {m_start, m_end}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    const QDate today = QDate::currentDate();
    // By default the period runs from 30 days ago through today, both days included.
    m_start->setDate(today.addDays(-30));
    m_end->setDate(today);
    m_query = new QPushButton(QStringLiteral("查询"), group);
    m_cancel = new QPushButton(QStringLiteral("取消"), group);
    m_cancel->setEnabled(false);
    row->addWidget(m_period);
    row->addWidget(m_start);
    row->addWidget(new QLabel(QStringLiteral("至"), group));
    row->addWidget(m_end);
    row->addWidget(m_query);
    row->addWidget(m_cancel);
    m_stale = new QLabel(group);
    m_stale->setObjectName(QStringLiteral("staleMark"));
    m_stale->setStyleSheet(QStringLiteral("color: #B00000; font-weight: bold;"));
    m_stale->hide();
    row->addWidget(m_stale);
    static_cast<QHBoxLayout *>(buttonBar()->layout())->insertWidget(0, group);

    m_export = addRightButton(QStringLiteral("导入Excel"));
    m_print = addRightButton(QStringLiteral("直接打印"));
    connect(addRightButton(QStringLiteral("退出")), &QPushButton::clicked, this, &ListWindow::closeWindow);
    connect(m_query, &QPushButton::clicked, this, &frmfeeall::runQuery);
    // Cancel only signals the job; finishQuery does the cleanup once the job reports finished.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_run)
            m_run->cancel();
    });
    connect(m_export, &QPushButton::clicked, this, &frmfeeall::exportList);
    connect(m_print, &QPushButton::clicked, this, &frmfeeall::printList);

    // The window never shows an earlier query's rows.
    data.tblallfee.close();
}

void frmfeeall::rebuildTotals(frmdata &data, const QDate &from, const QDate &to, const std::function<void()> &thenRead)
{
    rebuildTotals(data.adoConn, from, to, thenRead);
}

void frmfeeall::rebuildTotals(Connection &db, const QDate &from, const QDate &to, const std::function<void()> &thenRead)
{
    // Computes on the calling thread with no cancel flag; thenRead runs inside write's
    // transaction.
    feetotals::write(db, feetotals::compute(db.handle(), from, to), thenRead);
}

frmfeeall::~frmfeeall()
{
    // Closing during a run: the reading stops and nothing is written.
    if (m_run) {
        // The cursor is restored only when a run was active, which balances the setOverrideCursor
        // made in runQuery.
        m_run.reset();
        QApplication::restoreOverrideCursor();
    }
}

void frmfeeall::runQuery()
{
    // A second click while a run is active is ignored.
    if (m_run)
        return;
    Job::Opener openReader;
    // If the reader cannot be opened, guarded reports it and the buttons and cursor stay
    // unchanged.
    if (!prompts::guarded([&] { openReader = m_data.adoConn.readerOpener(); }))
        return;
    // The busy cursor for the whole run; the window answers meanwhile.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_query->setEnabled(false);
    m_cancel->setEnabled(true);
    // The period is taken now, so edits to the dates during the run do not change what finishQuery
    // records.
    m_runFrom = m_start->date();
    m_runTo = m_end->date();
    // The job's lambda and the window share the vector: the job fills it, and finishQuery reads it
    // after finished.
    auto rows = std::make_shared<std::vector<feetotals::Row>>();
    m_runRows = rows;
    m_run = std::make_unique<Job>(
        [rows, from = m_runFrom, to = m_runTo](Job::Control &control) {
            *rows = feetotals::compute(control.reader(), from, to, control.flag());
        },
        openReader, this);
    connect(m_run.get(), &Job::finished, this, &frmfeeall::finishQuery);
    m_run->start();
}

void frmfeeall::finishQuery()
{
    // Moving the job out first makes m_run null again, so a new query is possible even if the rest
    // throws.
    const std::unique_ptr<Job> run = std::move(m_run);
    const std::shared_ptr<std::vector<feetotals::Row>> rows = std::move(m_runRows);
    QApplication::restoreOverrideCursor();
    m_query->setEnabled(true);
    m_cancel->setEnabled(false);
    // A cancelled run writes nothing and leaves the grid and the stale mark as they were.
    if (run->isCancelled())
        return;
    bool refreshed = false;
    prompts::guarded([&] {
        run->rethrow(); // as it failed: a lost server is told as such
        Dataset &totals = m_data.tblallfee;
        try {
            // One transaction: a failure leaves the last result as it was. The list reads
            // the table while it is still held, so it shows this query's rows.
            feetotals::write(m_data.adoConn, *rows, [&totals] {
                totals.close();
                totals.open();
            });
        } catch (const DbError &e) {
            // Other errors go on to guarded, which reports them; refreshed then stays false.
            if (e.kind() != DbError::Kind::Locked)
                throw;
            // The grid keeps the last result; the user tries again once the other desk is done.
            prompts::plain(QStringLiteral("其他用户正在统计费用合计，请稍后再试。"));
            return;
        }
        // The shown period changes only after the write and reread succeeded.
        m_shownFrom = m_runFrom;
        m_shownTo = m_runTo;
        QList<GridColumn> columns;
        for (int i = 0; i < totals.fieldCount(); ++i) {
            GridColumn c(totals.field(i).name(), {}, 55);
            if (i == 0) {
                c.footer = GridColumn::Footer::Text;
                c.footerText = QStringLiteral("合计");
            } else if (i <= 10) {
                c.footer = GridColumn::Footer::Sum;
                // A sum of many amounts carries the binary fractions' dust ("5090621.67999999"):
                // it shows as money.
                c.footerFormat = QStringLiteral("0.00");
            }
            columns << c;
        }
        m_grid->setColumns(columns);
        // 55 pixels unless a plate, a figure or a sum needs more: no value loses digits.
        m_grid->widenToContents();
        refreshed = true;
    });
    // Rows an earlier query left on screen are marked as such while the last query failed.
    const bool stale = !refreshed && m_data.tblallfee.isOpen() && m_shownFrom.isValid();
    m_stale->setText(stale ? QStringLiteral("未能刷新，显示的是上次查询（%1至%2）的结果")
                                 .arg(m_shownFrom.toString(QStringLiteral("yyyy-MM-dd")),
                                      m_shownTo.toString(QStringLiteral("yyyy-MM-dd")))
                           : QString());
    m_stale->setVisible(stale);
}

bool frmfeeall::checkRows(const QString &emptyText)
{
    const Dataset &totals = m_data.tblallfee;
    // The constructor closes the table, so before any successful query this asks the user to query
    // first.
    if (!totals.isOpen()) {
        prompts::plain(QStringLiteral("请先查询"));
        return false;
    }
    if (totals.recordCount() == 0) {
        prompts::plain(emptyText);
        return false;
    }
    return true;
}

void frmfeeall::exportList()
{
    if (checkRows(QStringLiteral("没有数据,无法导出")))
        prompts::guarded([this] { ExportGridToXls(*m_grid, QStringLiteral("所有车辆费用")); });
}

void frmfeeall::printList()
{
    if (!checkRows(QStringLiteral("没有数据,无法打印")))
        return;
    GridPrintSettings settings;
    settings.fitToPage = false;
    // The period of the figures under the header, on every page.
    const QString period = QStringLiteral("时间：") + m_shownFrom.toString(QStringLiteral("yyyy-MM-dd"))
                           + QStringLiteral("至") + m_shownTo.toString(QStringLiteral("yyyy-MM-dd"));
    // The header returns the height it used, the title plus the period line, on every page.
    settings.pageHeader = [period](QPainter &p, const QRectF &page, int) {
        const qreal title = centredLine(p, page, page.top(), QStringLiteral("汽车费用台帐统计表"), false);
        return title + centredLine(p, page, page.top() + title, period, false);
    };
    settings.pageFooter = [](QPainter &p, const QRectF &page, int) {
        return centredLine(p, page, 0, QStringLiteral("vizuvu 车辆管理信息系统"), true);
    };
    prompts::guarded([this, &settings] { PreviewGrid(*m_grid, settings); });
}
