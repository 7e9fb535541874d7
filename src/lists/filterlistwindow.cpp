/*
 * Assembles a list window over a query of its own, showing the filter bar above the grid. Every
 * button action runs inside prompts::guarded, so its errors are reported, not thrown out of the
 * slot. The query is only given its opening statement here; it opens on the first non-spontaneous
 * show.
 */
#include "filterlistwindow.h"
#include "datagrid.h"
#include "datamodule.h"
#include "gridexport.h"
#include "gridprint.h"
#include "prompts.h"

#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

FilterListWindow::FilterListWindow(frmdata &data, const Setup &setup, QWidget *parent)
    : ListWindow(setup.caption, parent), m_setup(setup),
      m_query(std::make_unique<Dataset>(&data.adoConn, setup.datasetName)),
      m_plates(std::make_unique<Dataset>(&data.adoConn, setup.datasetName + QStringLiteral("plates"))),
      m_source(std::make_unique<DataSource>(m_query.get(), false))
{
    m_filter = new FilterBar(setup.dateCaption, setup.base, setup.date, this);
    area()->addWidget(m_filter);
    m_grid = addGrid(m_source.get());
    m_print = addLeftButton(QStringLiteral("直接打印"));
    m_export = addLeftButton(QStringLiteral("保存为Excel"));
    connect(addRightButton(QStringLiteral("退出")), &QPushButton::clicked, this, &ListWindow::closeWindow);
    connect(m_print, &QPushButton::clicked, this,
            [this] { prompts::guarded([this] { PreviewGrid(*m_grid, m_setup.printTitle); }); });
    connect(m_export, &QPushButton::clicked, this,
            [this] { prompts::guarded([this] { ExportGridToXls(*m_grid, m_setup.exportName); }); });
    connect(m_filter->queryButton(), &QPushButton::clicked, this,
            [this] { prompts::guarded([this] { m_filter->query(*m_query); }); });
    // Nothing is read from the database until the window is shown.
    m_query->setSql(setup.openingSql);
}

// Member unique_ptrs are destroyed before the base destructor deletes the child widgets, so the
// grid must be deleted explicitly first.
FilterListWindow::~FilterListWindow()
{
    // The grid goes before the datasets it shows.
    delete m_grid;
}

void FilterListWindow::showEvent(QShowEvent *event)
{
    ListWindow::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore. Only explicit shows
    // reset the filter.
    if (event->spontaneous())
        return;
    m_filter->reset();
    // The plates load once per window. A query that is already open keeps its records, although
    // the boxes have just been cleared.
    prompts::guarded([this] {
        if (!m_plates->isOpen())
            m_filter->loadPlates(*m_plates);
        if (!m_query->isOpen())
            m_query->open();
    });
}
