#include "frmfeeregister.h"
#include "datamodule.h"
#include "feekinds.h"
#include "feetabs.h"
#include "prompts.h"
#include "registerfilter.h"

#include <QMdiSubWindow>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

frmfeeregister::frmfeeregister(frmdata &data, QWidget *parent)
    : RegisterWindow(QStringLiteral("费用登记      "), parent), m_data(data)
{
    setObjectName(QStringLiteral("frmfeeregister"));
    // Under the wait window: the expense lists may still be read at start. A reading behind
    // an earlier opening is stopped, not waited for: this one reads every list again.
    data.dropBehind();
    for (const FeeKindInfo &kind : feeKinds())
        data.ensureLoaded(kind.datasetOf(data));
    // The opening's reading starts before the window is built: the lists are read meanwhile,
    // and a grid made over a closed list sizes nothing for its rows.
    readLists(0);
    m_readAhead = true;
    m_tabs = new QTabWidget(this);
    m_filterLine = new RegisterFilterLine(data, m_tabs, [this] { reload(); }, this);
    area()->addWidget(m_filterLine);
    area()->addWidget(m_tabs, 1);
    const QList<DataGrid *> grids =
        addFeeTabs(*m_tabs, data, [](const FeeKindInfo &kind) { return kind.registerColumns; });
    for (int i = 0; i < grids.size(); ++i) {
        const FeeKindInfo &kind = feeKinds()[i];
        Page page;
        page.grid = grids[i];
        page.printTitle = kind.title;
        page.exportName = kind.title;
        page.editor = [&data, &kind](QWidget *owner) { return kind.editor(data, owner); };
        page.newRow = EditorDialog::NewRow::Insert;
        page.presets = [&kind](Dataset &ds) { kind.applyPresets(ds); };
        addPage(page);
    }
    // A tab chosen while the lists are read is read next.
    connect(m_tabs, &QTabWidget::currentChanged, this, [&data](int tab) {
        if (tab >= 0 && tab < int(feeKinds().size()))
            data.readNext(feeKinds()[tab].datasetOf(data));
    });
    connect(addLeftButton(QStringLiteral("导入Excel")), &QPushButton::clicked, this, &RegisterWindow::exportList);
    connect(addLeftButton(QStringLiteral("直接打印")), &QPushButton::clicked, this, &RegisterWindow::printList);
    addEditButtons();
}

int frmfeeregister::activePage() const
{
    return m_tabs->currentIndex();
}

void frmfeeregister::reload()
{
    m_loaded = true;
    // The lists read while the window was built are the first showing's.
    if (std::exchange(m_readAhead, false))
        return;
    readLists(m_tabs->currentIndex());
}

// Each list is closed and given its statement in tab order and read behind the window,
// the active tab's first: the window answers while the other lists are read. A list that
// holds its statement's rows with nothing written to the database since is shown as it is:
// reading it again would give the same rows.
void frmfeeregister::readLists(int active)
{
    std::vector<std::unique_ptr<Dataset::Load>> loads;
    prompts::guarded([&] {
        const QByteArray mark = m_data.adoConn.changeMark();
        for (int i = 0; i < int(feeKinds().size()); ++i) {
            const FeeKindInfo &kind = feeKinds()[i];
            Dataset &ds = kind.datasetOf(m_data);
            if (ds.sql() == kind.registerSql && ds.holdsRowsAsOf(mark)) {
                ds.first();
                continue;
            }
            ds.close();
            ds.setSql(kind.registerSql);
            loads.push_back(ds.prepareLoad());
            if (i == active)
                std::rotate(loads.begin(), loads.end() - 1, loads.end());
        }
    });
    prompts::guarded([&] { m_data.loadBehind(std::move(loads)); });
}

namespace {

Qt::WindowStates sizing(Qt::WindowStates state)
{
    return state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
}

} // namespace

// The lists are reloaded whenever the program shows the window: on opening and when a
// hidden register is shown again. Inside the main window the frame also hides and shows
// itself while it opens and while it changes between minimised, normal and maximised;
// those showings, like the window system's (un-minimising the program), reload nothing.
bool frmfeeregister::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange) {
        if (m_frame)
            m_frame->removeEventFilter(this);
        m_frame = qobject_cast<QMdiSubWindow *>(parentWidget());
        if (m_frame)
            m_frame->installEventFilter(this);
    } else if (event->type() == QEvent::Show && !event->spontaneous() && !m_frame) {
        reload();
    }
    return RegisterWindow::event(event);
}

bool frmfeeregister::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_frame && !event->spontaneous()) {
        if (event->type() == QEvent::Hide) {
            // Hidden by someone, not by a change of its own size state.
            m_hiddenByProgram = m_loaded && !m_opening && m_frame->isHidden()
                && sizing(m_frame->windowState()) == sizing(m_shownState);
        } else if (event->type() == QEvent::Show) {
            if (!m_loaded) {
                reload();
                m_opening = true;
                QTimer::singleShot(0, this, [this] { m_opening = false; });
            } else if (m_hiddenByProgram) {
                reload();
            }
            m_hiddenByProgram = false;
            m_shownState = m_frame->windowState();
        }
    }
    return RegisterWindow::eventFilter(watched, event);
}
