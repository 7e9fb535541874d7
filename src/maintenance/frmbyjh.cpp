/*
 * Maintenance-plan window. A plate box, whose first entry is the fleet's due items, drives a plan
 * table and two forms: one completes a service, the other edits the chosen plan. Three tabs
 * (readings, history, item templates) are built the first time they are needed. reload() is the
 * hub. On a plate change, and after each action that writes plans, services or readings, it
 * re-reads the pace, refills the plans and the odometer line, marks the readings and history
 * stale, and refills only the shown tab. m_rows mirrors the plan table row for row, and
 * chosenPlan() indexes it.
 */
#include "frmbyjh.h"
#include "connection.h"
#include "datagrid.h"
#include "datamodule.h"
#include "datasource.h"
#include "datetime.h"
#include "dberror.h"
#include "due.h"
#include "gridprint.h"
#include "prompts.h"
#include "servicework.h"
#include "vehiclestate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Index 0 of the plate box; while it is chosen, chosenPlate() returns an empty string and every
// view covers the whole fleet.
const QString AllDue = QStringLiteral("（全部到期项目）");

QString kmText(std::optional<double> km)
{
    // A missing distance gives empty text, so the cell stays blank.
    return km ? formatGeneral(*km) : QString();
}

QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QDate storedDate(const QVariant &v)
{
    // A stored date comes back either as a QDateTime or as a day number. Null values and
    // unparsable values give an invalid date, which dateText shows as blank.
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    bool ok = false;
    const double d = v.toDouble(&ok);
    // floor drops the fraction of the day. For example, 45000.75 and 45000 give the same date.
    return ok ? days::toDateTime(std::floor(d)).date() : QDate();
}

std::optional<double> typedNumber(const QLineEdit *edit)
{
    double value = 0;
    // Blank text and text that parseNumber rejects both give nullopt. Callers that must reject
    // non-numbers check the text again to tell the two apart.
    if (edit->text().trimmed().isEmpty() || !parseNumber(edit->text(), value))
        return std::nullopt;
    return value;
}

QTableWidget *makeTable(const QStringList &titles, QWidget *parent)
{
    // Read-only tables with a single whole-row selection and no row header; the last column
    // stretches to the table's width.
    auto *t = new QTableWidget(0, int(titles.size()), parent);
    t->setHorizontalHeaderLabels(titles);
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setPalette(reminders::chosenRowPalette(t->palette()));
    return t;
}

void setCell(QTableWidget *t, int row, int column, const QString &text, bool number = false, const QColor &background = {})
{
    auto *cell = new QTableWidgetItem(text);
    // Numbers are right-aligned. The default, invalid background leaves the cell's normal colour.
    if (number)
        cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (background.isValid())
        cell->setBackground(background);
    t->setItem(row, column, cell);
}

QColor colourOf(maintenance::Urgency u)
{
    switch (u) {
    case maintenance::Urgency::Overdue: return reminders::overdueColour();
    case maintenance::Urgency::Due: return reminders::dueColour();
    case maintenance::Urgency::None: break;
    }
    // Urgency None has no colour; the invalid QColor returned here makes setCell skip the
    // background.
    return {};
}

// The registered plates, each once, in order: from the data module's vehicle list, which this
// desk keeps as the register shows it.
QStringList registeredPlates(frmdata &data)
{
    Dataset &cars = data.qryCars;
    data.ensureLoaded(cars);
    QStringList plates;
    // When the vehicle dataset could not be opened, the plates are read straight from the table
    // instead.
    if (!cars.isOpen()) {
        Dataset q(&data.adoConn, QStringLiteral("qryplates"));
        q.setSql(QStringLiteral("select distinct 车牌号码 from 车辆登记 where 车牌号码 is not null"));
        q.open();
        for (int p = 0; p < q.recordCount(); ++p)
            plates << q.valueAt(p, 0).toString();
    } else {
        const int column = cars.fieldByName(QStringLiteral("车牌号码")).index();
        // A vehicle being added is not registered until it is saved.
        const int adding = cars.state() == Dataset::State::Insert ? cars.recNo() - 1 : -1;
        plates.reserve(cars.recordCount());
        for (int p = 0; p < cars.recordCount(); ++p)
            if (p != adding && !cars.isNullAt(p, column))
                plates << cars.valueAt(p, column).toString();
    }
    std::sort(plates.begin(), plates.end());
    // Sorting first lets unique drop every duplicate. For example, {"B","A","B"} becomes
    // {"A","B"}.
    plates.erase(std::unique(plates.begin(), plates.end()), plates.end());
    return plates;
}

// Widgets made on a page already shown are shown at once, not a turn of the event loop later
// (which would paint the page empty first).
void showMade(QWidget *page)
{
    if (!page->isVisible())
        return;
    for (QWidget *w : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            w->show();
}

QPushButton *addPush(QBoxLayout *layout, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    // The caption doubles as the object name, which is how button() finds the button. With
    // auto-default off, Enter in a line edit does not click it.
    b->setObjectName(caption);
    b->setAutoDefault(false);
    layout->addWidget(b);
    return b;
}

QLineEdit *addEdit(QFormLayout *form, const QString &label, const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    form->addRow(label, e);
    return e;
}

} // namespace

frmbyjh::frmbyjh(frmdata &data, std::function<QDate()> today, QWidget *parent)
    : ListWindow(QStringLiteral("保养计划"), parent), m_data(data), m_connection(data.adoConn), m_today(std::move(today))
{
    setObjectName(QStringLiteral("frmbyjh"));
    // A null today function falls back to the system date.
    if (!m_today)
        m_today = [] { return QDate::currentDate(); };

    auto *top = new QHBoxLayout;
    auto *plateLabel = new QLabel(QStringLiteral("车牌(&P)："), this);
    m_plate = new QComboBox(this);
    m_plate->setObjectName(QStringLiteral("plate"));
    m_plate->setMinimumWidth(160);
    // As wide as a plate: not measured against every plate of a fleet when first shown.
    m_plate->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_plate->setMinimumContentsLength(12);
    plateLabel->setBuddy(m_plate);
    m_odometer = new QLabel(this);
    m_odometer->setObjectName(QStringLiteral("odometer"));
    top->addWidget(plateLabel);
    top->addWidget(m_plate);
    top->addSpacing(16);
    top->addWidget(m_odometer, 1);
    area()->addLayout(top);

    m_tabs = new QTabWidget(this);
    // The tabs take the stretch, so the top bar keeps its natural height.
    area()->addWidget(m_tabs, 1);

    // 保养计划
    auto *planPage = new QWidget(m_tabs);
    auto *planLayout = new QVBoxLayout(planPage);
    m_plans = makeTable({QStringLiteral("车牌"), QStringLiteral("保养项目"), QStringLiteral("间隔公里"), QStringLiteral("间隔月数"),
                         QStringLiteral("上次日期"), QStringLiteral("上次里程"), QStringLiteral("下次里程"), QStringLiteral("下次日期"),
                         QStringLiteral("剩余公里"), QStringLiteral("剩余天数"), QStringLiteral("预计到期"), QStringLiteral("状态")},
                        planPage);
    m_plans->setObjectName(QStringLiteral("plans"));
    planLayout->addWidget(m_plans, 1);
    auto *below = new QHBoxLayout;
    auto *done = new QGroupBox(QStringLiteral("完成保养"), planPage);
    auto *doneForm = new QFormLayout(done);
    m_serviceDate = new QDateEdit(done);
    m_serviceDate->setObjectName(QStringLiteral("serviceDate"));
    m_serviceDate->setCalendarPopup(true);
    m_serviceDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    doneForm->addRow(QStringLiteral("保养日期："), m_serviceDate);
    m_serviceKm = addEdit(doneForm, QStringLiteral("里程表读数："), QStringLiteral("serviceKm"), done);
    m_serviceNote = addEdit(doneForm, QStringLiteral("备注："), QStringLiteral("serviceNote"), done);
    auto *doneButtons = new QHBoxLayout;
    addPush(doneButtons, QStringLiteral("完成保养"), done);
    doneForm->addRow(doneButtons);
    below->addWidget(done);
    auto *setting = new QGroupBox(QStringLiteral("本车的间隔"), planPage);
    auto *settingForm = new QFormLayout(setting);
    m_km = addEdit(settingForm, QStringLiteral("间隔公里："), QStringLiteral("intervalKm"), setting);
    m_months = addEdit(settingForm, QStringLiteral("间隔月数："), QStringLiteral("intervalMonths"), setting);
    m_advKm = addEdit(settingForm, QStringLiteral("提前公里："), QStringLiteral("advanceKm"), setting);
    m_advDays = addEdit(settingForm, QStringLiteral("提前天数："), QStringLiteral("advanceDays"), setting);
    m_paused = new QCheckBox(QStringLiteral("暂停"), setting);
    m_paused->setObjectName(QStringLiteral("paused"));
    settingForm->addRow(QString(), m_paused);
    m_remark = addEdit(settingForm, QStringLiteral("备注："), QStringLiteral("planRemark"), setting);
    auto *settingButtons = new QHBoxLayout;
    addPush(settingButtons, QStringLiteral("保存设置"), setting);
    addPush(settingButtons, QStringLiteral("添加本车项目"), setting);
    addPush(settingButtons, QStringLiteral("删除项目"), setting);
    settingForm->addRow(settingButtons);
    below->addWidget(setting);
    planLayout->addLayout(below);
    m_tabs->addTab(planPage, QStringLiteral("保养计划"));

    // The other tabs' pages are made when first chosen: a window that opens on its plans lays
    // out, polishes and paints the plan page alone.
    const auto laterPage = [this](const QString &caption) {
        // Each placeholder gets an empty vertical layout, which makeReadingPage and makeItemPage
        // later cast and fill.
        auto *page = new QWidget(m_tabs);
        new QVBoxLayout(page);
        m_tabs->addTab(page, caption);
        return page;
    };
    m_readingPage = laterPage(QStringLiteral("里程读数"));
    m_historyPage = laterPage(QStringLiteral("保养记录"));
    m_itemPage = laterPage(QStringLiteral("保养项目"));

    // The object names let button() find these bar buttons by caption, as it finds the page
    // buttons.
    addRightButton(QStringLiteral("打印通知单"))->setObjectName(QStringLiteral("打印通知单"));
    addRightButton(QStringLiteral("退出"))->setObjectName(QStringLiteral("退出"));

    // Every caption wired here is on the plan page or the bar, so button() finds it directly and
    // builds no later page.
    const auto on = [this](const QString &caption, void (frmbyjh::*action)()) { connectAction(button(caption), action); };
    on(QStringLiteral("完成保养"), &frmbyjh::completeService);
    on(QStringLiteral("保存设置"), &frmbyjh::savePlan);
    on(QStringLiteral("添加本车项目"), &frmbyjh::offerItems);
    on(QStringLiteral("删除项目"), &frmbyjh::removePlan);
    on(QStringLiteral("打印通知单"), &frmbyjh::printNotice);
    connect(button(QStringLiteral("退出")), &QPushButton::clicked, this, &ListWindow::closeWindow);
    // Each plate change reloads everything inside guarded.
    connect(m_plate, &QComboBox::currentIndexChanged, this, [this] { prompts::guarded([this] { reload(); }); });
    connect(m_plans, &QTableWidget::currentCellChanged, this, [this] { planChosen(); });
    // Choosing a tab builds it if needed and refills it when it is stale. The plan page needs
    // nothing here, because reload already filled it.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { prompts::guarded([this] { fillShownTab(); }); });

    prompts::guarded([this] {
        const QStringList plates = registeredPlates(m_data);
        // The blocker keeps setModel and setCurrentIndex from starting a reload of their own;
        // reload then runs exactly once, explicitly, below.
        const QSignalBlocker quiet(m_plate);
        // In one go, as a plain list of texts: a fleet's plates one at a time would tell the
        // box of each, and as items each would be an object of its own.
        m_plate->setModel(new QStringListModel(QStringList{AllDue} + plates, m_plate));
        // The first vehicle in use: a laid-up one has no plan to show. The whole fleet's due
        // items are one choice away, read only when asked.
        // Today as the plan list's statement judges it.
        const QStringList laidUp = vehiclestate::outOfUse(m_connection, QDate::currentDate());
        const auto first = std::find_if(plates.begin(), plates.end(), [&](const QString &p) { return !laidUp.contains(p); });
        // The index counts AllDue at 0. For example, with plates {"A","B","C"} and "A" laid up,
        // first points at "B" and the index is 2. When every plate is laid up, first is end() and
        // the first plate is chosen. With no plates at all, the fleet view is chosen.
        m_plate->setCurrentIndex(plates.isEmpty() ? 0 : 1 + int(first == plates.end() ? 0 : first - plates.begin()));
        reload();
    });
}

frmbyjh::~frmbyjh() = default;

QList<GridColumn> frmbyjh::itemColumns()
{
    return {GridColumn(QStringLiteral("项目名称"), QStringLiteral("项目名称"), 120),
            GridColumn(QStringLiteral("间隔公里"), QStringLiteral("间隔公里"), 80),
            GridColumn(QStringLiteral("间隔月数"), QStringLiteral("间隔月数"), 80),
            GridColumn(QStringLiteral("提前公里"), QStringLiteral("提前公里"), 80),
            GridColumn(QStringLiteral("提前天数"), QStringLiteral("提前天数"), 80),
            GridColumn(QStringLiteral("车辆类型"), QStringLiteral("适用车辆类型"), 110),
            GridColumn(QStringLiteral("备注"), QStringLiteral("备注"), 160)};
}

QList<GridColumn> frmbyjh::planColumns()
{
    return {GridColumn(QStringLiteral("车牌号码"), QStringLiteral("车牌号码")), GridColumn(QStringLiteral("项目名称"), QStringLiteral("保养项目")),
            GridColumn(QStringLiteral("间隔公里"), QStringLiteral("间隔公里")), GridColumn(QStringLiteral("间隔月数"), QStringLiteral("间隔月数")),
            GridColumn(QStringLiteral("提前公里"), QStringLiteral("提前公里")), GridColumn(QStringLiteral("提前天数"), QStringLiteral("提前天数")),
            GridColumn(QStringLiteral("上次日期"), QStringLiteral("上次日期")), GridColumn(QStringLiteral("上次里程"), QStringLiteral("上次里程")),
            GridColumn(QStringLiteral("暂停"), QStringLiteral("暂停")), GridColumn(QStringLiteral("备注"), QStringLiteral("备注"))};
}

QString frmbyjh::chosenPlate() const
{
    // The first choice is the whole fleet's due items.
    return m_plate->currentIndex() > 0 ? m_plate->currentText() : QString();
}

QPushButton *frmbyjh::button(const QString &caption)
{
    // When no button has this name yet, all later pages are built and the search runs again. The
    // result is null if the name is still absent.
    if (auto *b = findChild<QPushButton *>(caption))
        return b;
    makePages();
    return findChild<QPushButton *>(caption);
}

QWidget *frmbyjh::control(const QString &name)
{
    if (auto *w = findChild<QWidget *>(name))
        return w;
    // Works the same way as button(), for any widget name.
    makePages();
    return findChild<QWidget *>(name);
}

void frmbyjh::makePages()
{
    // Each maker returns at once when its page already exists, so calling this again is harmless.
    makeReadingPage();
    makeHistoryPage();
    makeItemPage();
}

void frmbyjh::makeReadingPage()
{
    if (m_readings)
        return;
    QWidget *page = m_readingPage;
    // The layout is the one laterPage gave the placeholder.
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    m_readings = makeTable({QStringLiteral("日期"), QStringLiteral("来源"), QStringLiteral("读数"), QStringLiteral("说明")}, page);
    m_readings->setObjectName(QStringLiteral("readings"));
    layout->addWidget(m_readings, 1);
    auto *typed = new QHBoxLayout;
    // New readings default to today's date.
    m_readingDate = new QDateEdit(today(), page);
    m_readingDate->setObjectName(QStringLiteral("readingDate"));
    m_readingDate->setCalendarPopup(true);
    m_readingDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_readingKm = new QLineEdit(page);
    m_readingKm->setObjectName(QStringLiteral("readingKm"));
    typed->addWidget(new QLabel(QStringLiteral("日期："), page));
    typed->addWidget(m_readingDate);
    typed->addWidget(new QLabel(QStringLiteral("读数："), page));
    typed->addWidget(m_readingKm);
    m_addReading = addPush(typed, QStringLiteral("录入读数"), page);
    m_setAside = addPush(typed, QStringLiteral("搁置/恢复"), page);
    typed->addStretch(1);
    layout->addLayout(typed);
    connectAction(m_addReading, &frmbyjh::addReading);
    connectAction(m_setAside, &frmbyjh::toggleSetAside);
    // The new buttons start enabled only when a vehicle is chosen, then the page is shown at once
    // if it is already visible.
    enableReadingButtons();
    showMade(page);
}

void frmbyjh::makeHistoryPage()
{
    if (m_history)
        return;
    // The list fills its page, as the other tabs' lists do not.
    m_historyPage->layout()->setContentsMargins(0, 0, 0, 0);
    m_history = makeTable({QStringLiteral("日期"), QStringLiteral("车牌"), QStringLiteral("保养项目"), QStringLiteral("里程"),
                           QStringLiteral("备注")},
                          m_historyPage);
    m_history->setObjectName(QStringLiteral("history"));
    m_historyPage->layout()->addWidget(m_history);
    showMade(m_historyPage);
}

void frmbyjh::makeItemPage()
{
    if (m_itemGrid)
        return;
    QWidget *page = m_itemPage;
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    // The template dataset is opened only when its tab is shown, through itemGrid().
    m_items = new Dataset(&m_connection, QStringLiteral("tblitems"), this);
    m_items->setTable(QStringLiteral("保养项目"));
    m_itemSource = new DataSource(m_items, true, this);
    m_itemGrid = new DataGrid(m_itemSource, page, DataGrid::Rows::OnceShown);
    m_itemGrid->setColumns(itemColumns());
    layout->addWidget(m_itemGrid, 1);
    // The grid takes the saved column layout and the grid keys, as the window's first grids do.
    gridMade(m_itemGrid);
    auto *itemButtons = new QHBoxLayout;
    QPushButton *add = addPush(itemButtons, QStringLiteral("新增项目"), page);
    QPushButton *remove = addPush(itemButtons, QStringLiteral("删除模板"), page);
    QPushButton *apply = addPush(itemButtons, QStringLiteral("应用到车辆"), page);
    itemButtons->addStretch(1);
    layout->addLayout(itemButtons);
    connectAction(apply, &frmbyjh::applyItem);
    connect(add, &QPushButton::clicked, this, [this] {
        prompts::guarded([this] {
            m_items->checkBrowseMode();
            m_items->append();
            m_itemGrid->view()->setFocus();
        });
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        prompts::guarded([this] {
            if (m_items->isEmpty())
                return;
            // While a row is being edited or added, 删除模板 cancels that edit instead of deleting.
            // Only a settled row is asked about and removed.
            if (m_items->isEditing()) {
                m_items->cancel();
                return;
            }
            const QString name = m_items->fieldByName(QStringLiteral("项目名称")).asString();
            if (prompts::ask(QStringLiteral("提示"), QStringLiteral("删除保养项目“%1”吗？各车已有的计划不受影响。").arg(name),
                             prompts::Icon::Question, prompts::Buttons::YesNo) == prompts::Answer::Yes)
                m_items->remove();
        });
    });
    showMade(page);
}

void frmbyjh::connectAction(QPushButton *b, void (frmbyjh::*action)())
{
    // Every wired action runs inside prompts::guarded, as the window's other handlers do; action
    // is captured by value.
    connect(b, &QPushButton::clicked, this, [this, action] { prompts::guarded([&] { (this->*action)(); }); });
}

void frmbyjh::enableReadingButtons()
{
    const bool vehicle = !chosenPlate().isEmpty();
    // The reading buttons do not exist until the reading page is built, hence the null checks.
    if (m_addReading)
        m_addReading->setEnabled(vehicle);
    if (m_setAside)
        m_setAside->setEnabled(vehicle);
}

void frmbyjh::showVehicle(const QString &plate)
{
    // An empty plate chooses the fleet view.
    int index = plate.isEmpty() ? 0 : m_plate->findText(plate);
    if (index < 0) {
        // Registered by another desk since this one read its vehicles: taken in at its place.
        Dataset q(&m_connection, QStringLiteral("qryplate"));
        q.setSql(QStringLiteral("select count(*) from 车辆登记 where 车牌号码 = :plate"));
        q.setParam(QStringLiteral("plate"), plate);
        q.open();
        // The plate exists in the register but not in the box. It is inserted at its sorted place
        // after AllDue, without signals. For example, with {AllDue, "A", "C"}, plate "B" stops at
        // index 2.
        if (q.field(0).asFloat() > 0) {
            index = 1;
            while (index < m_plate->count() && m_plate->itemText(index) < plate)
                ++index;
            const QSignalBlocker quiet(m_plate);
            m_plate->insertItem(index, plate);
        }
    }
    // Choosing the index reloads through the box's signal. A plate that is not registered anywhere
    // only prompts.
    if (index >= 0)
        m_plate->setCurrentIndex(index);
    else
        prompts::plain(QStringLiteral("车辆登记中没有车牌“%1”。").arg(plate));
}

void frmbyjh::reload()
{
    // The pace read once for the estimates of the plans and for the odometer line.
    const QString plate = chosenPlate();
    // The pace is keyed by plate and is computed before fillPlans and readOdometer, which both
    // read it.
    m_pace = maintenance::dailyDistances(m_connection, today(), plate);
    fillPlans();
    readOdometer();
    // Only the shown tab is refilled now; the other is refilled when it is chosen.
    m_readingsStale = m_historyStale = true;
    fillShownTab();
    m_serviceDate->setDate(today());
    // The reading date edit exists only once its page is built.
    if (m_readingDate)
        m_readingDate->setDate(today());
}

void frmbyjh::fillShownTab()
{
    QWidget *shown = m_tabs->currentWidget();
    if (shown == m_readingPage)
        readingsTable();
    else if (shown == m_historyPage)
        history();
    else if (shown == m_itemPage)
        itemGrid();
}

QTableWidget *frmbyjh::readingsTable()
{
    makeReadingPage();
    if (m_readingsStale)
        fillReadings();
    return m_readings;
}

QTableWidget *frmbyjh::history()
{
    makeHistoryPage();
    if (m_historyStale)
        fillHistory();
    return m_history;
}

DataGrid *frmbyjh::itemGrid()
{
    makeItemPage();
    // The template dataset is opened the first time and left open after that.
    if (!m_items->isOpen())
        m_items->open();
    return m_itemGrid;
}

int frmbyjh::chosenPlan() const
{
    const int row = m_plans->currentRow();
    // Gives -1 when there is no current row, or when the table's row lies beyond m_rows.
    return row >= 0 && row < int(m_rows.size()) ? row : -1;
}

void frmbyjh::fillPlans()
{
    const QString plate = chosenPlate();
    // The chosen plan's id is remembered, so the same plan is chosen again after the refill. When
    // no plan matches, the first row is chosen.
    const qint64 kept = chosenPlan() >= 0 ? m_rows[size_t(chosenPlan())].id : 0;
    Dataset q(&m_connection, QStringLiteral("qryplan"));
    const bool keptOdometer = maintenance::odometerKept(m_connection);
    // The fleet view reads only due rows, judged against today as a day number. A vehicle's view
    // reads all of that vehicle's plans.
    if (plate.isEmpty()) {
        q.setSql(maintenance::dueRowsSql(keptOdometer) + QStringLiteral(" order by m.车牌号码, m.项目名称"));
        q.setParam(QStringLiteral("today"), days::fromDate(today()));
    } else {
        q.setSql(maintenance::vehiclePlanSql(keptOdometer));
        q.setParam(QStringLiteral("plate"), plate);
    }
    q.open();
    const QHash<QString, double> &pace = m_pace;
    // Columns are looked up by name, so the statements' column order does not matter.
    const auto col = [&](const char16_t *name) { return q.fieldByName(QString::fromUtf16(name)).index(); };
    const int cId = col(u"编号"), cPlate = col(u"车牌号码"), cItem = col(u"项目名称"), cKm = col(u"间隔公里"),
              cMonths = col(u"间隔月数"), cAdvKm = col(u"提前公里"), cAdvDays = col(u"提前天数"), cLastDate = col(u"上次日期"),
              cLastKm = col(u"上次里程"), cPaused = col(u"暂停"), cRemark = col(u"备注"), cOdo = col(u"当前里程");
    m_rows.clear();
    for (int p = 0; p < q.recordCount(); ++p) {
        Row r;
        r.id = qint64(q.valueAt(p, cId).toDouble());
        r.plate = q.valueAt(p, cPlate).toString();
        r.item = q.valueAt(p, cItem).toString();
        r.plan = {q.valueAt(p, cKm),       q.valueAt(p, cMonths), q.valueAt(p, cAdvKm), q.valueAt(p, cAdvDays),
                  q.valueAt(p, cLastDate), q.valueAt(p, cLastKm), q.valueAt(p, cPaused)};
        // The slots of stored are: 0 advance km, 1 advance days, 2 remark, 3 last date. planChosen
        // reads slot 2 for the remark.
        r.stored[0] = q.valueAt(p, cAdvKm);
        r.stored[1] = q.valueAt(p, cAdvDays);
        r.stored[2] = q.valueAt(p, cRemark);
        r.stored[3] = q.valueAt(p, cLastDate);
        // A null current reading leaves odometer empty. It is judged that way, and a plan with a
        // km interval is then marked 无里程读数.
        if (!q.isNullAt(p, cOdo))
            r.odometer = q.valueAt(p, cOdo).toDouble();
        r.judgement = maintenance::judge(r.plan, r.odometer, today());
        const auto daily = pace.constFind(r.plate);
        // A plate with no pace gets nullopt, and estimatedDate decides what that gives.
        r.estimate = maintenance::estimatedDate(r.judgement, daily == pace.cend() ? std::nullopt : std::optional(*daily), today());
        m_rows.push_back(r);
    }
    // Overdue first, then due, then the rest; within them as read.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row &a, const Row &b) { return int(a.judgement.urgency) > int(b.judgement.urgency); });

    // While refilling, the table sends no currentCellChanged, so planChosen runs once, at the end,
    // instead of once per row.
    const QSignalBlocker quiet(m_plans);
    m_plans->setRowCount(int(m_rows.size()));
    int again = m_rows.empty() ? -1 : 0;
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const Row &row = m_rows[size_t(r)];
        const maintenance::Judgement &j = row.judgement;
        const QColor bg = colourOf(j.urgency);
        QString state;
        // A row gets at most one state, checked in this order: paused, never serviced, overdue,
        // due. 无里程读数 is then added after a comma. For example, a due plan with a km interval and
        // no reading shows 到期，无里程读数.
        if (row.plan.paused.toDouble() != 0)
            state = QStringLiteral("暂停");
        else if (row.plan.lastDate.isNull() && row.plan.lastKm.isNull())
            state = QStringLiteral("未保养");
        else if (j.urgency == maintenance::Urgency::Overdue)
            state = QStringLiteral("已逾期");
        else if (j.urgency == maintenance::Urgency::Due)
            state = QStringLiteral("到期");
        if (!row.odometer && row.plan.intervalKm.toDouble() > 0)
            state += (state.isEmpty() ? QString() : QStringLiteral("，")) + QStringLiteral("无里程读数");
        setCell(m_plans, r, Plate, row.plate, false, bg);
        setCell(m_plans, r, Item, row.item, false, bg);
        setCell(m_plans, r, IntervalKm, row.plan.intervalKm.isNull() ? QString() : formatGeneral(row.plan.intervalKm.toDouble()), true, bg);
        setCell(m_plans, r, IntervalMonths, row.plan.intervalMonths.isNull() ? QString() : row.plan.intervalMonths.toString(), true, bg);
        setCell(m_plans, r, LastDate, dateText(storedDate(row.plan.lastDate)), false, bg);
        setCell(m_plans, r, LastKm, row.plan.lastKm.isNull() ? QString() : formatGeneral(row.plan.lastKm.toDouble()), true, bg);
        setCell(m_plans, r, NextKm, kmText(j.nextKm), true, bg);
        setCell(m_plans, r, NextDate, dateText(j.nextDate), false, bg);
        setCell(m_plans, r, RemainingKm, kmText(j.remainingKm), true, bg);
        setCell(m_plans, r, RemainingDays, j.remainingDays ? QString::number(*j.remainingDays) : QString(), true, bg);
        setCell(m_plans, r, Estimate, row.estimate.isValid() ? QStringLiteral("预计 %1").arg(dateText(row.estimate)) : QString(), false, bg);
        setCell(m_plans, r, State, state, false, bg);
        if (row.id == kept)
            again = r;
    }
    // The row is selected while signals are still blocked, which is why planChosen is called
    // directly afterwards.
    if (again >= 0)
        m_plans->selectRow(again);
    planChosen();

    // The chosen vehicle's odometer: its reading, the day and the source.
    if (plate.isEmpty()) {
        // In the fleet view the top line is the count of due and overdue rows. For a vehicle,
        // readOdometer writes the line instead.
        m_odometer->setText(QStringLiteral("共 %1 项到期或逾期").arg(m_rows.size()));
    }
}

void frmbyjh::planChosen()
{
    const int row = chosenPlan();
    const bool any = row >= 0;
    // Without a chosen plan, every field and button of both forms is disabled.
    for (QWidget *w : QList<QWidget *>{m_km, m_months, m_advKm, m_advDays, m_remark, m_paused, m_serviceKm, m_serviceNote,
                                       m_serviceDate, button(QStringLiteral("完成保养")), button(QStringLiteral("保存设置")),
                                       button(QStringLiteral("删除项目"))})
        w->setEnabled(any);
    if (!any) {
        // The fields are also emptied, so a plan that was chosen before shows nothing.
        for (QLineEdit *e : {m_km, m_months, m_advKm, m_advDays, m_remark, m_serviceKm, m_serviceNote})
            e->clear();
        m_paused->setChecked(false);
        return;
    }
    const Row &r = m_rows[size_t(row)];
    // Null fields show blank; numbers are shown through formatGeneral.
    const auto text = [](const QVariant &v) { return v.isNull() ? QString() : formatGeneral(v.toDouble()); };
    m_km->setText(text(r.plan.intervalKm));
    m_months->setText(text(r.plan.intervalMonths));
    m_advKm->setText(text(r.plan.advanceKm));
    m_advDays->setText(text(r.plan.advanceDays));
    m_remark->setText(r.stored[2].toString());
    m_paused->setChecked(r.plan.paused.toDouble() != 0);
    // The service is recorded today at the current reading unless the clerk says otherwise.
    m_serviceDate->setDate(today());
    // The service km starts at the vehicle's current reading, or blank when there is none.
    m_serviceKm->setText(kmText(r.odometer));
    m_serviceNote->clear();
}

void frmbyjh::fillReadings()
{
    // The flag is cleared first, so a failure further on does not cause a refill on every tab
    // switch.
    m_readingsStale = false;
    m_readings->setRowCount(int(m_readingRows.size()));
    // The latest first.
    for (int i = 0; i < int(m_readingRows.size()); ++i) {
        // m_readingRows holds the oldest reading first, and the table shows it reversed. For
        // example, with 3 readings, table row 0 shows m_readingRows[2]. toggleSetAside maps rows
        // back the same way.
        const maintenance::Reading &r = m_readingRows[m_readingRows.size() - 1 - i];
        QString note;
        // A reading gets at most one note, checked in this order: set aside, backwards,
        // superseded.
        if (r.setAside)
            note = QStringLiteral("已搁置，不采用");
        else if (r.backwards)
            note = QStringLiteral("读数倒退（换表或录错？），不采用");
        else if (r.superseded)
            note = QStringLiteral("只采用最近一次维修的读数");
        // Backwards readings that are still in effect are highlighted in the due colour.
        const QColor bg = r.backwards && !r.setAside ? reminders::dueColour() : QColor();
        setCell(m_readings, i, 0, dateText(r.date), false, bg);
        setCell(m_readings, i, 1, maintenance::sourceName(r.source), false, bg);
        setCell(m_readings, i, 2, formatGeneral(r.km), true, bg);
        setCell(m_readings, i, 3, note, false, bg);
    }
}

void frmbyjh::readOdometer()
{
    const QString plate = chosenPlate();
    // The fleet view has no readings; it disables the reading buttons and the per-vehicle item
    // button.
    m_readingRows = plate.isEmpty() ? QList<maintenance::Reading>{} : maintenance::readings(m_connection, plate);
    enableReadingButtons();
    button(QStringLiteral("添加本车项目"))->setEnabled(!plate.isEmpty());
    if (plate.isEmpty())
        return;
    const std::optional<maintenance::Reading> now = maintenance::current(m_readingRows);
    // Counts backwards readings that have not been set aside, which are the ones still flagged.
    const int backwards = int(std::count_if(m_readingRows.begin(), m_readingRows.end(),
                                            [](const maintenance::Reading &r) { return r.backwards && !r.setAside; }));
    QString text = now ? QStringLiteral("当前里程 %1 km（%2，%3）")
                             .arg(formatGeneral(now->km), dateText(now->date), maintenance::sourceName(now->source))
                       : QStringLiteral("尚无里程读数");
    // The pace part appears only when a pace is known for the plate, shown with one decimal.
    if (m_pace.contains(plate))
        text += QStringLiteral("　近90天日均 %1 km").arg(QString::number(m_pace.value(plate), 'f', 1));
    if (backwards > 0)
        text += QStringLiteral("　有 %1 个读数倒退，未采用").arg(backwards);
    m_odometer->setText(text);
}

void frmbyjh::fillHistory()
{
    m_historyStale = false;
    const QString plate = chosenPlate();
    Dataset q(&m_connection, QStringLiteral("qryhistory"));
    if (plate.isEmpty()) {
        // The fleet view lists the last 30 days before today(); a vehicle's view lists all of its
        // records. Both are newest first, with ties ordered by id, highest first.
        q.setSql(QStringLiteral("select 日期, 车牌号码, 项目名称, 里程, 备注 from 保养记录 where 日期 >= :from order by 日期 desc, 编号 desc"));
        q.setParam(QStringLiteral("from"), days::fromDate(today().addDays(-30)));
    } else {
        q.setSql(QStringLiteral("select 日期, 车牌号码, 项目名称, 里程, 备注 from 保养记录 where 车牌号码 = :plate order by 日期 desc, 编号 desc"));
        q.setParam(QStringLiteral("plate"), plate);
    }
    q.open();
    m_history->setRowCount(q.recordCount());
    for (int p = 0; p < q.recordCount(); ++p) {
        setCell(m_history, p, 0, dateText(storedDate(q.valueAt(p, 0))));
        setCell(m_history, p, 1, q.valueAt(p, 1).toString());
        setCell(m_history, p, 2, q.valueAt(p, 2).toString());
        setCell(m_history, p, 3, q.isNullAt(p, 3) ? QString() : formatGeneral(q.valueAt(p, 3).toDouble()), true);
        setCell(m_history, p, 4, q.valueAt(p, 4).toString());
    }
}

void frmbyjh::completeService()
{
    const int row = chosenPlan();
    if (row < 0)
        return;
    const Row &r = m_rows[size_t(row)];
    std::optional<double> km = typedNumber(m_serviceKm);
    // A blank reading is allowed and leaves km empty, but text that is not a number is refused.
    if (!m_serviceKm->text().trimmed().isEmpty() && !km)
        return prompts::plain(QStringLiteral("里程表读数“%1”不是数字。").arg(m_serviceKm->text()));
    if (m_serviceDate->date() > today())
        return prompts::plain(QStringLiteral("保养日期不能晚于今天。"));
    maintenance::Service s;
    s.plan = r.id;
    // The last date and km are passed as this desk read them, together with the plan's id.
    s.readDate = r.plan.lastDate;
    s.readKm = r.plan.lastKm;
    s.date = m_serviceDate->date();
    s.km = km;
    s.note = m_serviceNote->text().trimmed();
    try {
        maintenance::complete(m_connection, s);
    } catch (const DbError &) {
        reload();
        throw;
    }
    reminders::Changes::instance().notify();
    reload();
}

void frmbyjh::savePlan()
{
    const int row = chosenPlan();
    if (row < 0)
        return;
    const Row &r = m_rows[size_t(row)];
    std::optional<double> values[4];
    QLineEdit *edits[4] = {m_km, m_months, m_advKm, m_advDays};
    for (int i = 0; i < 4; ++i) {
        values[i] = typedNumber(edits[i]);
        // Each of the four values may be blank, but it must not be non-numeric text or a negative
        // number.
        if ((!edits[i]->text().trimmed().isEmpty() && !values[i]) || (values[i] && *values[i] < 0))
            return prompts::plain(QStringLiteral("“%1”不是有效的数字。").arg(edits[i]->text()));
    }
    // Months must be whole: for example, 3.5 is refused and 3 is accepted.
    if (values[1] && std::floor(*values[1]) != *values[1])
        return prompts::plain(QStringLiteral("间隔月数应为整数。"));
    if (!values[0] && !values[1])
        return prompts::plain(QStringLiteral("间隔公里和间隔月数至少填一项。"));
    // The row as this desk read it: another desk's change since makes this copy stale.
    Dataset plan(&m_connection, QStringLiteral("tblplan"));
    plan.setSql(QStringLiteral("select * from 保养计划 where 编号 = :id"));
    plan.setParam(QStringLiteral("id"), r.id);
    plan.open();
    // The plan was deleted elsewhere. The list is reloaded and a conflict error is raised for the
    // guarded handler.
    if (plan.isEmpty()) {
        reload();
        throw DbError(QString(), DbError::Kind::Conflict);
    }
    plan.edit();
    const auto put = [&](const char16_t *column, std::optional<double> v) {
        plan.fieldByName(QString::fromUtf16(column)).setValue(v ? QVariant(*v) : QVariant());
    };
    put(u"间隔公里", values[0]);
    put(u"间隔月数", values[1]);
    put(u"提前公里", values[2]);
    put(u"提前天数", values[3]);
    // 暂停 is stored as 1 or 0; a blank remark is stored as null.
    plan.fieldByName(QStringLiteral("暂停")).setValue(m_paused->isChecked() ? 1 : 0);
    const QString remark = m_remark->text().trimmed();
    plan.fieldByName(QStringLiteral("备注")).setValue(remark.isEmpty() ? QVariant() : QVariant(remark));
    maintenance::fillNextDate(plan);
    try {
        plan.post();
    } catch (...) {
        plan.cancel();
        reload();
        throw;
    }
    reminders::Changes::instance().notify();
    reload();
}

void frmbyjh::removePlan()
{
    const int row = chosenPlan();
    if (row < 0)
        return;
    const Row &r = m_rows[size_t(row)];
    if (prompts::ask(QStringLiteral("提示"), QStringLiteral("从 %1 的保养计划中删除“%2”吗？保养记录保留。").arg(r.plate, r.item),
                     prompts::Icon::Question, prompts::Buttons::YesNo) != prompts::Answer::Yes)
        return;
    // Only the plan row is deleted, and only after a Yes.
    m_connection.execute(QStringLiteral("delete from 保养计划 where 编号 = :id"), {{QStringLiteral("id"), r.id}});
    reminders::Changes::instance().notify();
    reload();
}

void frmbyjh::offerItems()
{
    const QString plate = chosenPlate();
    if (plate.isEmpty())
        return;
    Dataset type(&m_connection, QStringLiteral("qrytype"));
    type.setSql(QStringLiteral("select 车辆类型 from 车辆登记 where 车牌号码 = :plate"));
    type.setParam(QStringLiteral("plate"), plate);
    type.open();
    // An unknown plate, or one without a vehicle type, gives an empty kind, which is passed on to
    // offerPlans as it is.
    const QString kind = type.isEmpty() ? QString() : type.valueAt(0, 0).toString().trimmed();
    const int added = maintenance::offerPlans(m_connection, plate, kind);
    prompts::plain(added == 0 ? QStringLiteral("%1 已有适用的全部保养项目。").arg(plate)
                              : QStringLiteral("为 %1 添加了 %2 个保养项目。").arg(plate).arg(added));
    reminders::Changes::instance().notify();
    reload();
}

void frmbyjh::applyItem()
{
    // The pending template edit is dealt with before the current row's fields are read.
    m_items->checkBrowseMode();
    if (m_items->isEmpty())
        return;
    const QString name = m_items->fieldByName(QStringLiteral("项目名称")).asString().trimmed();
    const QString kind = m_items->fieldByName(QStringLiteral("车辆类型")).asString().trimmed();
    if (name.isEmpty())
        return prompts::plain(QStringLiteral("请先填写项目名称。"));
    Dataset vehicles(&m_connection, QStringLiteral("qryvehicles"));
    vehicles.setSql(QStringLiteral("select distinct 车牌号码, 车辆类型 from 车辆登记 where 车牌号码 is not null"));
    vehicles.open();
    QStringList plates;
    for (int p = 0; p < vehicles.recordCount(); ++p)
        if (kind.isEmpty() || vehicles.valueAt(p, 1).toString().trimmed() == kind)
            plates << vehicles.valueAt(p, 0).toString();
    const QString whom = kind.isEmpty() ? QStringLiteral("全部 %1 辆车").arg(plates.size())
                                        : QStringLiteral("%1 的 %2 辆车").arg(kind).arg(plates.size());
    if (prompts::ask(QStringLiteral("提示"), QStringLiteral("把保养项目“%1”加入%2的保养计划吗？已有该项目的车不变。").arg(name, whom),
                     prompts::Icon::Question, prompts::Buttons::YesNo) != prompts::Answer::Yes)
        return;
    int added = 0;
    // All offers run in one transaction; added sums what offerPlans reports for each vehicle.
    m_connection.inTransaction([&] {
        for (const QString &plate : std::as_const(plates))
            added += maintenance::offerPlans(m_connection, plate, kind);
    });
    prompts::plain(QStringLiteral("共添加了 %1 个保养计划项目。").arg(added));
    reminders::Changes::instance().notify();
    reload();
}

void frmbyjh::addReading()
{
    const QString plate = chosenPlate();
    if (plate.isEmpty())
        return;
    const std::optional<double> km = typedNumber(m_readingKm);
    if (!km || *km < 0)
        return prompts::plain(QStringLiteral("请填写里程表读数（数字）。"));
    if (m_readingDate->date() > today())
        return prompts::plain(QStringLiteral("读数日期不能晚于今天。"));
    // The date is stored as a day number, and a new reading is never set aside.
    m_connection.execute(QStringLiteral("insert into 里程读数 (车牌号码, 日期, 读数, 搁置) values (:plate, :date, :km, 0)"),
                         {{QStringLiteral("plate"), plate},
                          {QStringLiteral("date"), days::fromDate(m_readingDate->date())},
                          {QStringLiteral("km"), *km}});
    m_readingKm->clear();
    reminders::Changes::instance().notify();
    // reload re-reads m_readingRows. The loop then finds the reading just typed by its source, km
    // and date, and warns when it went backwards.
    reload();
    // Said at once when the new reading is lower than an earlier one: it is not taken.
    for (const maintenance::Reading &r : std::as_const(m_readingRows))
        if (r.source == maintenance::Reading::Source::Typed && r.km == *km && r.date == m_readingDate->date() && r.backwards)
            prompts::plain(QStringLiteral("读数 %1 低于此前的读数，不作为当前里程采用。若已换表，请搁置旧表的录入读数，"
                                          "或在里程登记、维修费用中更正。")
                               .arg(formatGeneral(*km)));
}

void frmbyjh::toggleSetAside()
{
    const int row = m_readings->currentRow();
    // The row is checked against m_readingRows, which the table shows reversed.
    if (row < 0 || row >= m_readingRows.size())
        return;
    const maintenance::Reading &r = m_readingRows[m_readingRows.size() - 1 - row];
    // Only readings typed in this window can be set aside; readings from other sources are
    // corrected in their own windows.
    if (r.source != maintenance::Reading::Source::Typed)
        return prompts::plain(QStringLiteral("只有在本窗口录入的读数可以搁置；%1的读数请在其窗口中更正。").arg(maintenance::sourceName(r.source)));
    m_connection.execute(QStringLiteral("update 里程读数 set 搁置 = :aside where 编号 = :id"),
                         {{QStringLiteral("aside"), r.setAside ? 0 : 1}, {QStringLiteral("id"), r.id}});
    reminders::Changes::instance().notify();
    reload();
}

void frmbyjh::printNotice()
{
    const QString plate = chosenPlate();
    if (plate.isEmpty())
        return prompts::plain(QStringLiteral("请先选择车辆。"));
    // The vehicle's due items, as listed.
    std::vector<QVariantList> rows;
    // Uses the plan rows already loaded for the chosen vehicle, in table order (overdue first),
    // and skips rows that are not due.
    for (const Row &r : m_rows) {
        if (r.judgement.urgency == maintenance::Urgency::None)
            continue;
        const maintenance::Judgement &j = r.judgement;
        rows.push_back({r.item, j.urgency == maintenance::Urgency::Overdue ? QStringLiteral("已逾期") : QStringLiteral("到期"),
                        kmText(j.nextKm), dateText(j.nextDate), kmText(j.remainingKm),
                        j.remainingDays ? QVariant(QString::number(*j.remainingDays)) : QVariant(QString()),
                        dateText(storedDate(r.plan.lastDate)),
                        r.plan.lastKm.isNull() ? QString() : formatGeneral(r.plan.lastKm.toDouble())});
    }
    if (rows.empty())
        return prompts::plain(QStringLiteral("%1 没有到期的保养项目。").arg(plate));
    Dataset notice(&m_connection, QStringLiteral("notice"));
    std::vector<FieldDef> fields;
    // Every field is text, because the values are already formatted strings.
    for (const char16_t *name : {u"保养项目", u"状态", u"下次里程", u"下次日期", u"剩余公里", u"剩余天数", u"上次日期", u"上次里程"})
        fields.push_back(FieldDef{QString::fromUtf16(name), FieldKind::Text, 0, {}, false});
    notice.openRows(fields, rows);
    // The dataset, source and grid are local to this call and serve only the preview.
    DataSource source(&notice, false);
    DataGrid grid(&source);
    grid.setColumns({GridColumn(QStringLiteral("保养项目"), {}, 110), GridColumn(QStringLiteral("状态"), {}, 60),
                     GridColumn(QStringLiteral("下次里程"), {}, 80), GridColumn(QStringLiteral("下次日期"), {}, 90),
                     GridColumn(QStringLiteral("剩余公里"), {}, 80), GridColumn(QStringLiteral("剩余天数"), {}, 70),
                     GridColumn(QStringLiteral("上次日期"), {}, 90), GridColumn(QStringLiteral("上次里程"), {}, 80)});
    const std::optional<maintenance::Reading> now = maintenance::current(m_readingRows);
    GridPrintSettings settings;
    // The title carries the current reading and its date, or 无读数 when there is none.
    settings.title = QStringLiteral("保养通知单　车牌：%1　当前里程：%2　日期：%3")
                         .arg(plate, now ? QStringLiteral("%1 km（%2）").arg(formatGeneral(now->km), dateText(now->date))
                                         : QStringLiteral("无读数"),
                              dateText(today()));
    PreviewGrid(grid, settings);
}
