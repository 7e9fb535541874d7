/*
 * Tire query window over ltdj. A FilterBar rebuilds qryltdj with its plate and period condition
 * when its query button is pressed. The grid uses the shared tire columns, and the print and
 * export buttons pass that grid with the spaced title. The rows and the plate list open on show,
 * while the filter's dates are reset only on the first show.
 */
#include "frmltcx.h"
#include "datagrid.h"
#include "datamodule.h"
#include "filterbar.h"
#include "gridexport.h"
#include "gridprint.h"
#include "prompts.h"
#include "tirecolumns.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString Title = QStringLiteral("车 辆 轮 胎 使 用 记 录 表");
}

frmltcx::frmltcx(frmdata &data, QWidget *parent)
    : ListWindow(QStringLiteral("轮胎查询    "), parent), qryltdj(&data.adoConn, QStringLiteral("qryltdj")),
      qryplates(&data.adoConn, QStringLiteral("qryplates")), dsltdj(&qryltdj, false)
{
    qryltdj.setSql(QStringLiteral("select * from ltdj"));
    // The base statement, then the where form of the date clause for when no condition comes
    // before and the and form for after one.
    m_filter = new FilterBar(QStringLiteral("日期"), QStringLiteral("select * from ltdj "),
                             {QStringLiteral("where 登记日期 between :p1 and :p2"),
                              QStringLiteral(" and 登记日期 between :p1 and :p2")},
                             this);
    area()->addWidget(m_filter);
    m_grid = addGrid(&dsltdj);
    SetTireColumns(*m_grid);

    for (const QString &caption : {QStringLiteral("直接打印"), QStringLiteral("保存为Excel")})
        addLeftButton(caption)->setObjectName(caption);
    addRightButton(QStringLiteral("退出"))->setObjectName(QStringLiteral("退出"));

    connect(m_filter->queryButton(), &QPushButton::clicked, this,
            [this] { prompts::guarded([this] { m_filter->query(qryltdj); }); });
    connect(button(QStringLiteral("直接打印")), &QPushButton::clicked, this,
            [this] { prompts::guarded([this] { PreviewGrid(*m_grid, Title); }); });
    connect(button(QStringLiteral("保存为Excel")), &QPushButton::clicked, this,
            [this] { prompts::guarded([this] { ExportGridToXls(*m_grid, Title); }); });
    connect(button(QStringLiteral("退出")), &QPushButton::clicked, this, &ListWindow::closeWindow);
}

QPushButton *frmltcx::button(const QString &caption) const
{
    return findChild<QPushButton *>(caption);
}

void frmltcx::showEvent(QShowEvent *event)
{
    ListWindow::showEvent(event);
    prompts::guarded([this] {
        if (!qryltdj.isOpen())
            qryltdj.open();
        if (!qryplates.isOpen())
            m_filter->loadPlates(qryplates);
    });
    // The dates are preset once; a window restored from minimised keeps the user's choice.
    if (!m_shown) {
        m_shown = true;
        m_filter->reset();
    }
}
