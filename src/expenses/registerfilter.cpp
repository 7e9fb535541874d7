/*
 * Shows a yellow line above the expense register's tabs that says what the current tab's dataset
 * holds. If the dataset is closed, the line says the expense query emptied the tab. If it carries
 * its fee kind's query SQL, the line names the plate and period the query asked for. In every
 * other case the line hides. refresh works this out from the current tab and that kind's dataset.
 * It runs once when the line is built, on each tab change, on every kind's opened and closed
 * signals, and after the show-all callback.
 */
#include "registerfilter.h"
#include "datamodule.h"
#include "feekinds.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

RegisterFilterLine::RegisterFilterLine(frmdata &data, QTabWidget *tabs, std::function<void()> showAll, QWidget *parent)
    : QWidget(parent), m_data(data), m_tabs(tabs)
{
    setObjectName(QStringLiteral("registerFilterLine"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("RegisterFilterLine { background: #FFF4CC; }"));
    // A plain QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    m_label = new QLabel(this);
    m_showAll = new QPushButton(QStringLiteral("显示全部"), this);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_showAll);
    // refresh runs after the callback, so the text follows the reloaded datasets even without a
    // closed or opened signal.
    connect(m_showAll, &QPushButton::clicked, this, [this, showAll = std::move(showAll)] {
        showAll();
        refresh();
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, &RegisterFilterLine::refresh);
    // The query reopens the shared datasets while the register stays open.
    for (const FeeKindInfo &kind : feeKinds()) {
        Dataset &ds = kind.datasetOf(data);
        connect(&ds, &Dataset::opened, this, &RegisterFilterLine::refresh);
        connect(&ds, &Dataset::closed, this, &RegisterFilterLine::refresh);
    }
    refresh();
}

void RegisterFilterLine::refresh()
{
    const int tab = m_tabs->currentIndex();
    // Tab indices map one to one onto feeKinds(). No tab (-1) or a tab past the last kind has no
    // dataset, so the line hides.
    if (tab < 0 || tab >= int(feeKinds().size())) {
        hide();
        return;
    }
    const FeeKindInfo &kind = feeKinds()[tab];
    const Dataset &ds = kind.datasetOf(m_data);
    // A dataset that is closed while data is still loading is not taken as emptied by the query.
    if (!ds.isOpen() && !m_data.loading()) {
        // The expense query empties every tab when it opens.
        m_label->setText(QStringLiteral("本页的费用已被费用查询清空，其他记录没有丢失。点“显示全部”可看到全部费用。"));
        show();
        return;
    }
    // Only the kind's own query SQL marks the rows as the query's result. Any other SQL means the
    // register's own rows are shown.
    if (ds.sql() != kind.querySql) {
        hide();
        return;
    }
    const QString format = QStringLiteral("yyyy-MM-dd");
    // The query's parameters are shown as plate (p3), start date (p1) and end date (p2), each date
    // as yyyy-MM-dd.
    m_label->setText(QStringLiteral("本页显示的是费用查询的结果：车牌号码 %1，%2 至 %3。其他记录没有丢失，点“显示全部”可看到全部费用。")
                         .arg(ds.param(QStringLiteral("p3")).toString(),
                              ds.param(QStringLiteral("p1")).toDateTime().toString(format),
                              ds.param(QStringLiteral("p2")).toDateTime().toString(format)));
    show();
}
