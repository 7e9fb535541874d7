/*
 * Builds the expense query window: one grid tab per expense kind, a line of conditions with a
 * period and an editable plate box, and export, print and exit buttons. Pressing 查询 runs the first
 * tab's query and brings that tab to the front. Switching to any other tab runs that tab's query
 * with the conditions as they stand at that moment. A tab's conditions are recorded in m_queried
 * only once its dataset has opened, and exportName relies on them only while the dataset still
 * holds this window's statement. Double-clicking a row opens the kind's editor in edit mode.
 */
#include "frmfeequery.h"
#include "datagrid.h"
#include "datamodule.h"
#include "dberror.h"
#include "feekinds.h"
#include "feetabs.h"
#include "gridexport.h"
#include "gridprint.h"
#include "prompts.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QCheckBox *conditionLabel(const QString &caption, QWidget *parent)
{
    // Ticked and disabled: it only names the condition, which always applies.
    auto *box = new QCheckBox(caption, parent);
    box->setChecked(true);
    box->setEnabled(false);
    return box;
}

// The start and end of the period both use this, so they share the calendar popup and the
// yyyy-MM-dd display.
QDateEdit *datePicker(QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setMinimumWidth(110);
    return edit;
}

} // namespace

frmfeeQuery::frmfeeQuery(frmdata &data, QWidget *parent)
    : ListWindow(QStringLiteral("费用明细查询        "), parent), m_data(data)
{
    setObjectName(QStringLiteral("frmfeeQuery"));
    // Under the wait window: the expense lists may still be read at start.
    for (const FeeKindInfo &kind : feeKinds())
        data.ensureLoaded(kind.datasetOf(data));
    m_tabs = new QTabWidget(this);
    area()->addWidget(m_tabs, 1);
    m_grids = addFeeTabs(*m_tabs, data, [](const FeeKindInfo &kind) {
        QList<GridColumn> columns;
        for (const QString &field : kind.queryColumns)
            columns << GridColumn(field, {}, 80, true);
        return columns;
    });
    // One empty slot per tab. An empty slot makes exportName fall back to the kind's title alone.
    m_queried.resize(m_grids.size());

    // The conditions line sits above the button bar.
    auto *conditions = new QWidget(this);
    auto *line = new QHBoxLayout(conditions);
    line->setContentsMargins(6, 4, 6, 0);
    m_timeLabel = conditionLabel(QStringLiteral("时间："), conditions);
    m_start = datePicker(conditions);
    m_end = datePicker(conditions);
    m_plateLabel = conditionLabel(QStringLiteral("车牌号码："), conditions);
    m_plate = new QComboBox(conditions);
    m_plate->setEditable(true);
    m_plate->setInsertPolicy(QComboBox::NoInsert);
    m_plate->setMinimumWidth(140);
    m_query = new QPushButton(QStringLiteral("查询"), conditions);
    m_query->setMinimumWidth(80);
    line->addWidget(m_timeLabel);
    line->addWidget(m_start);
    line->addWidget(new QLabel(QStringLiteral("至"), conditions));
    line->addWidget(m_end);
    line->addSpacing(12);
    line->addWidget(m_plateLabel);
    line->addWidget(m_plate);
    line->addStretch();
    line->addWidget(m_query);
    area()->addWidget(conditions);

    connect(addLeftButton(QStringLiteral("导入Excel")), &QPushButton::clicked, this, &frmfeeQuery::exportList);
    connect(addLeftButton(QStringLiteral("直接打印")), &QPushButton::clicked, this, &frmfeeQuery::printList);
    connect(addRightButton(QStringLiteral("退出")), &QPushButton::clicked, this, &ListWindow::closeWindow);
    connect(m_query, &QPushButton::clicked, this, &frmfeeQuery::query);
    // Capturing i ties each grid's double-click to its own kind's editor.
    for (int i = 0; i < m_grids.size(); ++i)
        connect(m_grids[i], &DataGrid::doubleClicked, this, [this, i] { editRow(i); });

    // Opening: conditions preset, every tab empty until queried, the plates read once.
    // Whatever fails here is passed over without a word.
    m_plate->clear();
    m_start->setDate(QDate::currentDate().addDays(-30));
    m_end->setDate(QDate::currentDate());
    try {
        for (const FeeKindInfo &kind : feeKinds())
            kind.datasetOf(data).close();
        Dataset &qry = data.qry;
        qry.close();
        qry.setSql(QStringLiteral("select distinct 车牌号码 from 车辆登记"));
        qry.open();
        qry.first();
        // When the vehicle register holds any plate, the first one read becomes the box's text, so
        // a query can be run without first choosing a plate.
        if (!qry.isEmpty())
            m_plate->setEditText(qry.fieldByName(QStringLiteral("车牌号码")).asString());
        QStringList plates;
        for (; !qry.eof(); qry.next())
            plates << qry.fieldByName(QStringLiteral("车牌号码")).asString();
        m_plate->addItems(plates);
    } catch (...) {
    }

    // Connected only now: adding the first tab is reported as a change, and runs nothing.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (!m_activating)
            prompts::guarded([&] { runTab(tab); });
    });
}

void frmfeeQuery::runTab(int tab)
{
    const FeeKindInfo &kind = feeKinds()[tab];
    Dataset &ds = kind.datasetOf(m_data);
    // The conditions are read from the controls when the tab runs, so tabs run at different times
    // can hold different periods or plates.
    const Conditions used{m_plate->currentText().trimmed(), m_start->date(), m_end->date()};
    ds.close();
    ds.setSql(kind.querySql);
    ds.setParam(QStringLiteral("p1"), QDateTime(used.start, QTime(0, 0)));
    ds.setParam(QStringLiteral("p2"), QDateTime(used.end, QTime(0, 0)));
    ds.setParam(QStringLiteral("p3"), used.plate);
    // The slot is cleared before open() and filled only after it succeeds. If open() throws, no
    // stale conditions are left describing rows the tab no longer holds.
    m_queried[tab].reset();
    ds.open();
    m_queried[tab] = used;
}

void frmfeeQuery::query()
{
    prompts::guarded([this] { runTab(0); });
    // Activating the first tab must not run its query a second time.
    m_activating = true;
    // If tab 0 is already current, no change is reported. Otherwise the change arrives while
    // m_activating is true and is ignored.
    m_tabs->setCurrentIndex(0);
    m_activating = false;
}

void frmfeeQuery::editRow(int tab)
{
    const FeeKindInfo &kind = feeKinds()[tab];
    // The editor works on the current row of the kind's shared dataset, with the top-level window
    // as its parent.
    prompts::guarded([&] { kind.openEditor(m_data, EditorDialog::Mode::Edit, window()); });
}

QString frmfeeQuery::exportName(int tab) const
{
    const FeeKindInfo &kind = feeKinds()[tab];
    const std::optional<Conditions> &used = m_queried[tab];
    // The statement check catches a dataset that the register has since read again with its own
    // statement. The recorded conditions would then misname its rows.
    if (!used || kind.datasetOf(m_data).sql() != kind.querySql)
        return kind.title;
    // The name is the plate, then the title, then the period in parentheses. Each date uses the
    // system locale's short format, and each part passes through safeFileName.
    const QLocale locale;
    return safeFileName(used->plate) + kind.title + QStringLiteral("(")
        + safeFileName(locale.toString(used->start, QLocale::ShortFormat)) + QStringLiteral("-")
        + safeFileName(locale.toString(used->end, QLocale::ShortFormat)) + QStringLiteral(")");
}

void frmfeeQuery::exportList()
{
    const int tab = m_tabs->currentIndex();
    try {
        const Dataset &ds = *m_grids[tab]->dataset();
        // A dataset not queried yet holds no rows, but it is a failure, not an empty list.
        if (!ds.isOpen())
            throw DbError(QCoreApplication::translate("DbError", "Cannot perform this operation on a closed dataset"));
        if (ds.recordCount() == 0) {
            prompts::plain(QStringLiteral("没有数据,无法导出"));
            return;
        }
        ExportGridToXls(*m_grids[tab], exportName(tab));
    } catch (...) {
        prompts::plain(QStringLiteral("操作错误"));
    }
}

void frmfeeQuery::printList()
{
    const int tab = m_tabs->currentIndex();
    // The print title is the kind's title alone, whatever conditions the tab was queried with.
    prompts::guarded([&] { PreviewGrid(*m_grids[tab], feeKinds()[tab].title); });
}
