/*
 * Vehicle status board over the table cldt. A vertical HotSpotSplitter puts a collapsible query
 * pane above the grid, and each grid row is coloured by its zt word. The query pane's pick lists
 * are filled once from the vehicles in use and from the drivers. Picking from them, or pressing
 * find on a cargo pattern, reruns qrydt. The floating panel edits the current row through
 * PanelEditor. Picking a plate there fills type, driver and contact, and confirm carries five of
 * the panel's values into each further row of continuous entry. qry1 is a scratch query reused by
 * the pick lists and by the plate lookup.
 */
#include "frmcldt.h"
#include "vehiclestate.h"
#include "datagrid.h"
#include "datamodule.h"
#include "dbcontrols.h"
#include "editorpanel.h"
#include "enterchain.h"
#include "prompts.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitterHandle>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------- HotSpotSplitter

namespace {

// Splitter handle with a raised button in its middle. A left press and release inside that button
// calls toggleFirst, while presses elsewhere drag the handle as usual.
class HotSpotHandle : public QSplitterHandle {
public:
    HotSpotHandle(Qt::Orientation orientation, HotSpotSplitter *parent)
        : QSplitterHandle(orientation, parent), m_splitter(parent) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QSplitterHandle::paintEvent(event);
        QPainter p(this);
        // The spot is in handle coordinates, as computed by hotSpot().
        const QRect spot = m_splitter->hotSpot();
        // Light top and left edges with dark bottom and right edges give the spot a raised look.
        p.fillRect(spot, palette().button());
        p.setPen(palette().light().color());
        p.drawLine(spot.topLeft(), spot.topRight());
        p.drawLine(spot.topLeft(), spot.bottomLeft());
        p.setPen(palette().dark().color());
        p.drawLine(spot.bottomLeft(), spot.bottomRight());
        p.drawLine(spot.topRight(), spot.bottomRight());
        // The arrow points where the pane goes on a click.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().buttonText());
        const QPoint c = spot.center();
        QPolygon arrow;
        // With the first pane collapsed, the tip is below the base; otherwise it is above.
        if (m_splitter->firstCollapsed())
            arrow << QPoint(c.x() - 4, c.y() - 2) << QPoint(c.x() + 4, c.y() - 2) << QPoint(c.x(), c.y() + 2);
        else
            arrow << QPoint(c.x() - 4, c.y() + 2) << QPoint(c.x() + 4, c.y() + 2) << QPoint(c.x(), c.y() - 2);
        p.drawPolygon(arrow);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Remembers that the press began on the spot, so the matching move and release bypass the
        // base class and no drag starts.
        m_onSpot = event->button() == Qt::LeftButton && m_splitter->hotSpot().contains(event->position().toPoint());
        if (!m_onSpot)
            QSplitterHandle::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_onSpot)
            QSplitterHandle::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_onSpot) {
            m_onSpot = false;
            // The toggle happens only if the release is still on the spot. Pressing there and
            // releasing elsewhere does nothing.
            if (m_splitter->hotSpot().contains(event->position().toPoint()))
                m_splitter->toggleFirst();
            return;
        }
        QSplitterHandle::mouseReleaseEvent(event);
    }

private:
    HotSpotSplitter *m_splitter;
    bool m_onSpot = false;
};

// A pick list that reports a choice: a click on an item, even the current one, or a key
// that moves to an item or takes the current one (Enter, Space). The current item moving
// by itself, as when the list is tabbed into, is no choice.
class ChoiceList : public QListWidget {
public:
    using QListWidget::QListWidget;
    // Set by the owner. While it is unset, no choice is reported.
    std::function<void()> chosen;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The row is read before the base class moves it, so moving keys and taking keys can be
        // told apart.
        const int before = currentRow();
        QListWidget::keyPressEvent(event);
        const int key = event->key();
        const bool take = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        // An empty list, or one with no current item, reports nothing.
        if (chosen && currentItem() && (currentRow() != before || take))
            chosen();
    }
};

} // namespace

HotSpotSplitter::HotSpotSplitter(Qt::Orientation orientation, QWidget *parent) : QSplitter(orientation, parent)
{
    // Nine pixels leave room for the spot. Collapsible children let the first pane reach size 0.
    setHandleWidth(9);
    setChildrenCollapsible(true);
}

QSplitterHandle *HotSpotSplitter::createHandle()
{
    // Every handle is a HotSpotHandle, including handle(0), which Qt keeps hidden.
    return new HotSpotHandle(orientation(), this);
}

QRect HotSpotSplitter::hotSpot() const
{
    // handle(1) lies between the first two widgets. With fewer than two widgets there is no spot,
    // and an empty rect is returned.
    const QSplitterHandle *h = count() > 1 ? handle(1) : nullptr;
    if (!h)
        return {};
    if (orientation() == Qt::Vertical)
        return QRect(h->width() / 2 - 40, 0, 80, h->height() - 1);
    return QRect(0, h->height() / 2 - 40, h->width() - 1, 80);
}

void HotSpotSplitter::toggleFirst()
{
    QList<int> s = sizes();
    if (s.size() < 2)
        return;
    // Only the first two panes change, and their sum is kept, so any later pane keeps its size.
    const int total = s[0] + s[1];
    if (s[0] == 0) {
        const int hint = orientation() == Qt::Vertical ? widget(0)->sizeHint().height() : widget(0)->sizeHint().width();
        // Reopens to the size saved when the spot last closed the pane, or to the first widget's
        // size hint if none was saved, but never beyond the total. With a total of 600, a saved
        // 250 gives 250 and 350; no saved size with a hint of 700 gives 600 and 0.
        const int open = std::min(m_openSize > 0 ? m_openSize : hint, total);
        s[0] = open;
        s[1] = total - open;
    } else {
        // Saved for the next reopen. A pane collapsed by dragging does not pass through here.
        m_openSize = s[0];
        s[0] = 0;
        s[1] = total;
    }
    setSizes(s);
    // Repainted so the arrow flips.
    handle(1)->update();
}

// ---------------------------------------------------------------- helpers

QColor StatusColour(const QVariant &status)
{
    // An invalid or null status, or any word other than the three, gives an invalid QColor: the
    // same "no colour" the grid's row callback returns when zt is missing.
    if (!status.isValid() || status.isNull())
        return {};
    // Blanks and control characters around the word do not count.
    QString word = status.toString();
    // Code points up to 0x20 are cut at both ends, so " 出车\t" matches 出车.
    qsizetype from = 0, to = word.size();
    while (from < to && word.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && word.at(to - 1).unicode() <= 0x20)
        --to;
    word = word.mid(from, to - from);
    // These colours must stay the same as the legend built in the constructor.
    if (word == QStringLiteral("待命"))
        return QColor(Qt::white);
    if (word == QStringLiteral("出车"))
        return QColor(0, 128, 0);
    if (word == QStringLiteral("维修"))
        return QColor(255, 0, 0);
    return {};
}

QString ItemKey(const QString &itemText)
{
    // Items read as key, two spaces, detail, and the key is everything before the first double
    // space. split always returns at least one part, so text without a double space comes back
    // whole.
    return itemText.split(QStringLiteral("  ")).first();
}

// ---------------------------------------------------------------- frmcldt

// Hidden while its lists still live: a window closed as it goes sizes its grids once more,
// and the grids' rows come from the members that go first.
frmcldt::~frmcldt()
{
    hide();
}

frmcldt::frmcldt(frmdata &data, QWidget *parent)
    : ListWindow(QStringLiteral("车辆动态      "), parent),
      qrydt(&data.adoConn, QStringLiteral("qrydt"), this),
      dsdt(&qrydt, true, this),
      qry1(&data.adoConn, QStringLiteral("qry1"), this)
{
    // All of cldt is shown until a pick list or the find button reruns qrydt with a condition.
    qrydt.setSql(QStringLiteral("select * from cldt"));

    m_splitter = new HotSpotSplitter(Qt::Vertical, this);
    m_queryPane = new QGroupBox(QStringLiteral("查询条件"), m_splitter);
    m_gridPane = new QGroupBox(QStringLiteral("车辆动态"), m_splitter);
    m_splitter->addWidget(m_queryPane);
    m_splitter->addWidget(m_gridPane);
    // The grid pane takes any extra height when the window grows.
    m_splitter->setStretchFactor(1, 1);
    // The query pane starts collapsed at size 0, and the hot spot reopens it.
    m_splitter->setSizes({0, 1});
    area()->addWidget(m_splitter, 1);

    m_grid = new DataGrid(&dsdt, m_gridPane);
    auto *gridLayout = new QVBoxLayout(m_gridPane);
    gridLayout->setContentsMargins(4, 4, 4, 4);
    gridLayout->addWidget(m_grid);
    const auto column = [](const char *field, const char *title, int width) {
        return GridColumn(QString::fromUtf8(field), QString::fromUtf8(title), width, false);
    };
    QList<GridColumn> columns{
        column("jsy", "驾驶人员", 80), column("lxfs", "联系方式", 110), column("sfd", "始发地", 100),
        column("mdd", "目的地", 100), column("czhw", "承载货物", 200), column("fcsj", "发车时间", 70),
        column("ddsj", "到达时间", 70), column("bz", "备注", 200), column("rq", "日期", 90), column("zt", "状态", 60),
    };
    // Indexes 5 and 6 are fcsj and ddsj, so reordering the list above means changing them too.
    columns[5].displayFormat = QStringLiteral("hh:mm");
    columns[6].displayFormat = QStringLiteral("hh:mm");
    m_grid->setColumns(columns);
    // Driver and contact stay in view while scrolling sideways.
    m_grid->setFrozenColumns(2);
    m_grid->setRowBackground(
        [this](int row) {
            // The zt field is looked up on every call, so rows get no colour while qrydt has no zt
            // field.
            const Field *zt = qrydt.findField(QStringLiteral("zt"));
            return zt ? StatusColour(qrydt.valueAt(row, zt->index())) : QColor();
        },
        true);

    // The legend at the left of the button bar.
    auto *legend = new QWidget(buttonBar());
    auto *legendLayout = new QHBoxLayout(legend);
    legendLayout->setContentsMargins(0, 0, 0, 0);
    legendLayout->setSpacing(6);
    legendLayout->addWidget(new QLabel(QStringLiteral("上表格中："), legend));
    // These are the same three colours and words as StatusColour, and the two must change
    // together.
    for (const auto &[colour, word] : {std::pair{QColor(Qt::white), QStringLiteral("待命")},
                                      std::pair{QColor(0, 128, 0), QStringLiteral("出车")},
                                      std::pair{QColor(255, 0, 0), QStringLiteral("维修")}}) {
        auto *sample = new QFrame(legend);
        sample->setFrameShape(QFrame::Box);
        sample->setFixedSize(30, 16);
        sample->setAutoFillBackground(true);
        QPalette p = sample->palette();
        p.setColor(QPalette::Window, colour);
        sample->setPalette(p);
        legendLayout->addWidget(sample);
        legendLayout->addWidget(new QLabel(word, legend));
        legendLayout->addSpacing(8);
    }
    // The legend is put at index 0 of the bar's layout, so it sits left of every button. The cast
    // needs that layout to be a QBoxLayout.
    static_cast<QBoxLayout *>(buttonBar()->layout())->insertWidget(0, legend);

    // buildPanel fills m_panel and binds to dsdt, so the panel and its editor must exist before it
    // runs.
    buildQueryPane();
    m_panel = new EditorPanel(this);
    m_editor = new PanelEditor(&qrydt, m_panel, this);
    buildPanel();

    QPushButton *add = addRightButton(QStringLiteral("添加"));
    QPushButton *remove = addRightButton(QStringLiteral("删除"));
    QPushButton *modify = addRightButton(QStringLiteral("修改"));
    QPushButton *quit = addRightButton(QStringLiteral("退出"));
    // On the callback, placePanel centres the panel only the first time.
    m_editor->connectButtons(add, remove, modify, [this] { placePanel(); });
    connect(quit, &QPushButton::clicked, this, &ListWindow::closeWindow);

    // A query run while the panel is open would reopen the rows and lose the one being
    // entered, so the query pane goes out of reach with the grid and the buttons.
    m_editor->setDisabledWhileEditing({m_gridPane, buttonBar(), m_queryPane});
    m_editor->setFirstField(m_plate);
    m_editor->setDefaults([this] {
        qrydt.fieldByName(QStringLiteral("rq")).setValue(QDateTime(QDate::currentDate(), QTime(0, 0)));
    });
    // The further row of continuous entry: today, and what the last one showed.
    m_editor->setContinued([this] {
        qrydt.fieldByName(QStringLiteral("rq")).setValue(QDateTime(QDate::currentDate(), QTime(0, 0)));
        const QStringList columns{QStringLiteral("cphm"), QStringLiteral("cllx"), QStringLiteral("zt"),
                                  QStringLiteral("jsy"), QStringLiteral("lxfs")};
        // m_carried holds plate, type, status, driver and contact in that order, as confirm fills
        // it. Only as many values as it holds are set, and the date is always set.
        for (int i = 0; i < columns.size() && i < m_carried.size(); ++i)
            qrydt.fieldByName(columns[i]).setText(m_carried[i]);
    });

    // The pick lists are filled once, here. qrydt itself opens on show.
    fillPickLists();
}

void frmcldt::buildQueryPane()
{
    m_byVehicle = new QRadioButton(QStringLiteral("按车辆查询"), m_queryPane);
    m_byDriver = new QRadioButton(QStringLiteral("按驾驶人员查询"), m_queryPane);
    m_byCargo = new QRadioButton(QStringLiteral("按装载货物查询"), m_queryPane);
    // The group makes the three search choices exclusive.
    auto *group = new QButtonGroup(this);
    group->addButton(m_byVehicle);
    group->addButton(m_byDriver);
    group->addButton(m_byCargo);
    auto *vehicles = new ChoiceList(m_queryPane);
    auto *drivers = new ChoiceList(m_queryPane);
    // The locals keep the ChoiceList type so that chosen can be set below. The members hold the
    // same lists as QListWidget.
    m_vehicles = vehicles;
    m_drivers = drivers;
    for (QListWidget *list : {m_vehicles, m_drivers}) {
        list->setMinimumWidth(230);
        list->setFixedHeight(130);
    }
    m_cargo = new QLineEdit(m_queryPane);
    m_cargo->setMinimumWidth(200);
    // A mouse press in the cargo edit checks 按装载货物查询 through eventFilter.
    m_cargo->installEventFilter(this);
    m_find = new QToolButton(m_queryPane);
    m_find->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_find->setToolTip(QStringLiteral("查找"));

    auto *layout = new QHBoxLayout(m_queryPane);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(m_byVehicle, 0, Qt::AlignTop);
    layout->addWidget(m_vehicles);
    layout->addSpacing(16);
    layout->addWidget(m_byDriver, 0, Qt::AlignTop);
    layout->addWidget(m_drivers);
    layout->addStretch();
    auto *cargo = new QVBoxLayout;
    cargo->addWidget(m_byCargo);
    auto *edit = new QHBoxLayout;
    edit->setSpacing(0);
    edit->addWidget(m_cargo);
    edit->addWidget(m_find);
    cargo->addLayout(edit);
    cargo->addStretch();
    layout->addLayout(cargo);

    vehicles->chosen = [this] {
        m_byVehicle->setChecked(true);
        const QListWidgetItem *item = m_vehicles->currentItem();
        // The item's key is the plate. Without a current item, the query runs with an empty
        // parameter.
        runQuery(QStringLiteral("select * from cldt where cphm=:p1 order by rq"), item ? ItemKey(item->text()) : QString());
    };
    drivers->chosen = [this] {
        m_byDriver->setChecked(true);
        const QListWidgetItem *item = m_drivers->currentItem();
        runQuery(QStringLiteral("select * from cldt where jsy=:p1 order by rq"), item ? ItemKey(item->text()) : QString());
    };
    // A mouse click, even on the current item, is a choice too. ChoiceList's key handling covers
    // the keyboard.
    connect(m_vehicles, &QListWidget::itemClicked, this, vehicles->chosen);
    connect(m_drivers, &QListWidget::itemClicked, this, drivers->chosen);
    // The trimmed text is wrapped in % for a contains match. An empty edit gives %%, which matches
    // every row whose czhw is not null.
    connect(m_find, &QToolButton::clicked, this, [this] {
        runQuery(QStringLiteral("select * from cldt where czhw like :p1 order by rq"),
                 QStringLiteral("%") + m_cargo->text().trimmed() + QStringLiteral("%"));
    });
}

void frmcldt::buildPanel()
{
    QPalette palette = m_panel->palette();
    palette.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));
    m_panel->setPalette(palette);

    // Binds each control to its dsdt column and records it in m_controls under that column. It
    // returns the control with its own type for the calls that follow.
    auto bindTo = [this](auto *control, const QString &column) {
        control->bind(&dsdt, column);
        m_controls.insert(column, control);
        return control;
    };
    m_plate = bindTo(new DbComboBox(DbComboBox::Style::Editable, m_panel), QStringLiteral("cphm"));
    m_type = bindTo(new DbEdit(m_panel), QStringLiteral("cllx"));
    m_status = bindTo(new DbComboBox(DbComboBox::Style::Editable, m_panel), QStringLiteral("zt"));
    m_status->setItems({QStringLiteral("出车"), QStringLiteral("待命"), QStringLiteral("维修")});
    m_driver = bindTo(new DbComboBox(DbComboBox::Style::Editable, m_panel), QStringLiteral("jsy"));
    auto *origin = bindTo(new DbEdit(m_panel), QStringLiteral("sfd"));
    m_contact = bindTo(new DbEdit(m_panel), QStringLiteral("lxfs"));
    auto *cargo = bindTo(new DbMemo(m_panel), QStringLiteral("czhw"));
    // Five text lines high, plus 12 pixels.
    cargo->setFixedHeight(cargo->fontMetrics().lineSpacing() * 5 + 12);
    auto *destination = bindTo(new DbEdit(m_panel), QStringLiteral("mdd"));
    auto *leaves = bindTo(new DbTimeEdit(m_panel), QStringLiteral("fcsj"));
    auto *arrives = bindTo(new DbTimeEdit(m_panel), QStringLiteral("ddsj"));
    auto *remarks = bindTo(new DbEdit(m_panel), QStringLiteral("bz"));
    auto *date = bindTo(new DbDateEdit(m_panel), QStringLiteral("rq"));
    m_ok = new QPushButton(QStringLiteral("OK"), m_panel);
    m_close = new QPushButton(QStringLiteral("&Close"), m_panel);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int row = 0;
    // Each call lays out two label and control pairs on one row, then moves to the next row.
    auto pair = [&](const QString &l1, QWidget *w1, const QString &l2, QWidget *w2) {
        grid->addWidget(new QLabel(l1, m_panel), row, 0, Qt::AlignTop);
        grid->addWidget(w1, row, 1);
        grid->addWidget(new QLabel(l2, m_panel), row, 2, Qt::AlignTop);
        grid->addWidget(w2, row, 3, Qt::AlignTop);
        w1->setMinimumWidth(170);
        w2->setMinimumWidth(170);
        ++row;
    };
    pair(QStringLiteral("车牌号码："), m_plate, QStringLiteral("车辆类型"), m_type);
    pair(QStringLiteral("车辆状态："), m_status, QStringLiteral("驾驶员"), m_driver);
    pair(QStringLiteral("始  发  地："), origin, QStringLiteral("联系方式"), m_contact);
    pair(QStringLiteral("承载货物："), cargo, QStringLiteral("目的地："), destination);
    pair(QStringLiteral("发车时间："), leaves, QStringLiteral("到达时间："), arrives);
    pair(QStringLiteral("备       注："), remarks, QStringLiteral("日       期："), date);

    stackPanel(m_panel, grid, {m_ok, m_close});

    // Tab starts at the two times, then OK and Close, and ends in the cargo memo. This is not the
    // order of the layout.
    const QList<QWidget *> tabOrder{arrives, leaves, m_ok, m_close, m_plate, m_status, m_driver,
                                    date, m_contact, origin, destination, remarks, m_type, cargo};
    for (int i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    // Enter moves nowhere in this panel.
    auto *enter = new EnterChain(this);
    // The cargo memo is not in this list.
    for (QWidget *w : QList<QWidget *>{m_plate, m_type, m_status, m_driver, origin, m_contact, destination, leaves,
                                       arrives, remarks, date})
        enter->stop(w);

    // OK goes through confirm(), which records the carried values before PanelEditor confirms.
    connect(m_ok, &QPushButton::clicked, this, &frmcldt::confirm);
    connect(m_close, &QPushButton::clicked, this, [this] { prompts::guarded([this] { m_editor->cancelEdit(); }); });
    // activated fires on the user's pick, even of the item already shown, and not when the text is
    // set in code.
    connect(m_plate, &QComboBox::activated, this, &frmcldt::choosePlate);
}

void frmcldt::fillPickLists()
{
    prompts::guarded([this] {
        // Only the vehicles in use are on the board.
        qry1.setSql(QStringLiteral("select 车牌号码,车辆类型 from 车辆登记 where ")
                    + vehiclestate::inUseTodaySql(QStringLiteral("车辆登记.车牌号码")) + QStringLiteral(" order by rowid"));
        qry1.open();
        for (qry1.first(); !qry1.eof(); qry1.next()) {
            const QString plate = qry1.field(0).asString();
            // Each item shows "plate  type"; ItemKey takes the plate back out.
            m_vehicles->addItem(plate + QStringLiteral("  ") + qry1.field(1).asString());
            m_plates << plate;
        }
        qry1.setSql(QStringLiteral("select 姓名,联系电话 from 驾驶人员"));
        qry1.open();
        for (qry1.first(); !qry1.eof(); qry1.next()) {
            const QString name = qry1.field(0).asString();
            m_drivers->addItem(name + QStringLiteral("  ") + qry1.field(1).asString());
            m_names << name;
        }
        // qry1 is closed so that choosePlate can reuse it.
        qry1.close();
    });
    // Set outside the guarded block, so the combos get whatever was collected before any failure.
    m_plate->setItems(m_plates);
    m_driver->setItems(m_names);
}

void frmcldt::showEvent(QShowEvent *event)
{
    ListWindow::showEvent(event);
    // Opens qrydt on the first show only, so the result of a query already run survives later
    // shows.
    if (qrydt.isOpen())
        return;
    prompts::guarded([this] { qrydt.open(); });
}

bool frmcldt::eventFilter(QObject *watched, QEvent *event)
{
    // Only mouse presses count; tabbing into the edit does not check the choice. The event still
    // reaches the edit.
    if (watched == m_cargo && event->type() == QEvent::MouseButtonPress)
        m_byCargo->setChecked(true);
    return ListWindow::eventFilter(watched, event);
}

void frmcldt::runQuery(const QString &sql, const QString &p1)
{
    prompts::guarded([&] {
        // A cell overwritten in the grid is posted first, as moving to another row would;
        // reopening the rows would otherwise drop it without a word.
        if (qrydt.isEditing())
            qrydt.checkBrowseMode();
        qrydt.setSql(sql);
        qrydt.setParam(QStringLiteral("p1"), p1);
        qrydt.open();
        // The queries order by rq, so the last row is the latest. No rows gives a message and an
        // empty grid.
        if (qrydt.recordCount() > 0)
            qrydt.last();
        else
            prompts::ask(QStringLiteral("提示"), QStringLiteral("没有查到数据"), prompts::Icon::Information,
                         prompts::Buttons::Ok);
    });
}

void frmcldt::choosePlate(int index)
{
    const QString plate = m_plate->itemText(index);
    prompts::guarded([&] {
        // The vehicle's type and driver, then that driver's contact; what is not found is cleared.
        qry1.setSql(QStringLiteral("select 驾驭员,车辆类型 from 车辆登记 where 车牌号码=:p1"));
        qry1.setParam(QStringLiteral("p1"), plate);
        qry1.open();
        QString driver;
        Field &type = qrydt.fieldByName(QStringLiteral("cllx"));
        if (!qry1.isEmpty()) {
            type.setValue(qry1.fieldByName(QStringLiteral("车辆类型")).value());
            driver = qry1.fieldByName(QStringLiteral("驾驭员")).asString();
        } else {
            type.clear();
        }
        qry1.setSql(QStringLiteral("select 姓名,联系电话  from 驾驶人员 where 姓名=:p1"));
        qry1.setParam(QStringLiteral("p1"), driver);
        qry1.open();
        Field &name = qrydt.fieldByName(QStringLiteral("jsy"));
        Field &contact = qrydt.fieldByName(QStringLiteral("lxfs"));
        if (!qry1.isEmpty()) {
            name.setValue(qry1.fieldByName(QStringLiteral("姓名")).value());
            contact.setValue(qry1.fieldByName(QStringLiteral("联系电话")).value());
        } else {
            name.clear();
            contact.clear();
        }
        qry1.close();
    });
}

void frmcldt::confirm()
{
    prompts::guarded([this] {
        // Read from the controls before confirming. The order must match the column list in the
        // setContinued callback.
        m_carried = QStringList{m_plate->currentText(), m_type->text(), m_status->currentText(), m_driver->currentText(),
                                m_contact->text()};
        m_editor->confirm();
    });
}

// The panel first shows over the middle of the grid; afterwards it stays where the user left it.
void frmcldt::placePanel()
{
    if (m_panelPlaced)
        return;
    m_panelPlaced = true;
    // Centred across and a third of the way down, clamped at 0 when the panel is larger than the
    // window. For example, a 1000 by 600 window and a 400 by 300 panel give (300, 100).
    m_panel->move(std::max(0, (width() - m_panel->width()) / 2), std::max(0, (height() - m_panel->height()) / 3));
}
