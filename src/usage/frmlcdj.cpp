/*
 * Keeps a log of vehicle trips in a read-only grid over the trip table, edited through a floating
 * panel whose controls are bound to the same data source. The constructor sets up both datasets,
 * grid, panel and buttons, but neither dataset is opened until the window is first shown. The add,
 * delete and modify buttons go through the panel editor, which disables the grid and button bar
 * while a row is being edited. Choosing a plate fills in its registered driver. Enter in the
 * return reading computes the distance and stores it in the row.
 */
#include "frmlcdj.h"
#include "calcedit.h"
#include "datagrid.h"
#include "datamodule.h"
#include "datetime.h"
#include "dbcontrols.h"
#include "dberror.h"
#include "editorpanel.h"
#include "enterchain.h"
#include "prompts.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmlcdj::frmlcdj(frmdata &data, QWidget *parent)
    : ListWindow(QStringLiteral("使用记录       "), parent),
      tbl1(&data.adoConn, QStringLiteral("tbl1"), this),
      ds1(&tbl1, false, this),
      qrycars(&data.adoConn, QStringLiteral("qrycars"), this),
      dscars(&qrycars, false, this)
{
    tbl1.setTable(QStringLiteral("使用记录"));
    qrycars.setSql(QStringLiteral("select 车牌号码,驾驭员  from 车辆登记"));

    m_grid = addGrid(&ds1);
    const auto column = [](const char *field, const QString &title = {}, int width = 90) {
        return GridColumn(QString::fromUtf8(field), title, width, false);
    };
    QList<GridColumn> columns{
        column("车牌号码"), column("驾驶员", {}, 70), column("发车地点"), column("到达地点"), column("发车日期", {}, 85),
        column("发车时间", {}, 65), column("截止日期", QStringLiteral("收车日期"), 85),
        column("截止时间", QStringLiteral("收车时间"), 65), column("起始里程", {}, 75), column("终止里程", {}, 75),
        column("行驶公里", {}, 75), column("使用单位"), column("事由", {}, 110), column("备注", {}, 150),
    };
    // Index 5 is the departure time and index 7 the return time in the list above, so only those
    // two columns show as hours and minutes.
    columns[5].displayFormat = QStringLiteral("hh:mm");
    columns[7].displayFormat = QStringLiteral("hh:mm");
    m_grid->setColumns(columns);
    m_grid->setBanding(Qt::white);

    m_panel = new EditorPanel(this);
    m_editor = new PanelEditor(&tbl1, m_panel, this);
    m_enter = new EnterChain(this);
    buildPanel();

    QPushButton *add = addRightButton(QStringLiteral("添加"));
    QPushButton *remove = addRightButton(QStringLiteral("删除"));
    QPushButton *modify = addRightButton(QStringLiteral("修改"));
    QPushButton *quit = addRightButton(QStringLiteral("退出"));
    m_editor->connectButtons(add, remove, modify, [this] { placePanel(); });
    connect(quit, &QPushButton::clicked, this, &ListWindow::closeWindow);

    m_editor->setDisabledWhileEditing({m_grid, buttonBar()});
    m_editor->setFirstField(m_plate);
    // Adding starts on the plate, while modifying starts on the distance field.
    m_editor->setFirstField(PanelEditor::Action::Modify, m_distance);
    // "添加" dates the trip today; the further rows of continuous entry start empty.
    m_editor->setDefaults([this] {
        // Midnight of the current day, so the two date fields carry no time part.
        const QDateTime today(QDate::currentDate(), QTime(0, 0));
        tbl1.fieldByName(QStringLiteral("发车日期")).setValue(today);
        tbl1.fieldByName(QStringLiteral("截止日期")).setValue(today);
    });
}

void frmlcdj::buildPanel()
{
    QPalette palette = m_panel->palette();
    palette.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));
    m_panel->setPalette(palette);

    // Each bound control is recorded by column so that control() can return it, and it comes back
    // with its own type so callers keep it as a DbDateEdit, DbNumberEdit and so on.
    auto bindTo = [this](auto *control, const QString &column) {
        control->bind(&ds1, column);
        m_controls.insert(column, control);
        return control;
    };
    auto edit = [&](const QString &column) { return bindTo(new DbEdit(m_panel), column); };
    m_plate = new DbComboBox(DbComboBox::Style::List, m_panel);
    bindTo(m_plate, QStringLiteral("车牌号码"));
    m_driver = edit(QStringLiteral("驾驶员"));
    DbEdit *from = edit(QStringLiteral("发车地点"));
    DbEdit *to = edit(QStringLiteral("到达地点"));
    auto *leaveDate = bindTo(new DbDateEdit(m_panel), QStringLiteral("发车日期"));
    auto *leaveTime = bindTo(new DbTimeEdit(m_panel), QStringLiteral("发车时间"));
    auto *backDate = bindTo(new DbDateEdit(m_panel), QStringLiteral("截止日期"));
    auto *backTime = bindTo(new DbTimeEdit(m_panel), QStringLiteral("截止时间"));
    m_start = bindTo(new DbNumberEdit(m_panel), QStringLiteral("起始里程"));
    m_end = bindTo(new DbNumberEdit(m_panel), QStringLiteral("终止里程"));
    m_distance = bindTo(new DbCalcEdit(m_panel), QStringLiteral("行驶公里"));
    DbEdit *unit = edit(QStringLiteral("使用单位"));
    DbEdit *purpose = edit(QStringLiteral("事由"));
    DbEdit *remarks = edit(QStringLiteral("备注"));
    m_ok = new QPushButton(QStringLiteral("OK"), m_panel);
    m_close = new QPushButton(QStringLiteral("&Close"), m_panel);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int row = 0;
    auto pair = [&](const QString &l1, QWidget *w1, const QString &l2, QWidget *w2) {
        grid->addWidget(new QLabel(l1, m_panel), row, 0);
        grid->addWidget(w1, row, 1);
        grid->addWidget(new QLabel(l2, m_panel), row, 2);
        grid->addWidget(w2, row, 3);
        // Only paired fields get the minimum width; the wide rows span columns 1 to 3 instead.
        w1->setMinimumWidth(150);
        w2->setMinimumWidth(150);
        ++row;
    };
    auto wide = [&](const QString &label, QWidget *w) {
        grid->addWidget(new QLabel(label, m_panel), row, 0);
        grid->addWidget(w, row, 1, 1, 3);
        ++row;
    };
    pair(QStringLiteral("车牌号码："), m_plate, QStringLiteral("驾驶员："), m_driver);
    pair(QStringLiteral("发车地点"), from, QStringLiteral("到达地点"), to);
    pair(QStringLiteral("发车日期："), leaveDate, QStringLiteral("发车时间："), leaveTime);
    pair(QStringLiteral("收车日期："), backDate, QStringLiteral("收车时间："), backTime);
    pair(QStringLiteral("起始里程："), m_start, QStringLiteral("终止里程："), m_end);
    pair(QStringLiteral("行驶公里数："), m_distance, QStringLiteral("使用单位："), unit);
    wide(QStringLiteral("事由："), purpose);
    wide(QStringLiteral("备注："), remarks);

    stackPanel(m_panel, grid, {m_ok, m_close});

    const QList<QWidget *> tabOrder{remarks, leaveDate, m_plate, m_distance, m_end, m_start, from, to, backDate,
                                    unit, purpose, leaveTime, backTime, m_ok, m_close, m_driver};
    // Chains each widget to the next one in the list, so Tab follows this order and not the order
    // of the layout.
    for (int i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    m_enter->link(m_start, m_end);
    // Leaving the return reading with Enter runs computeDistance before focus moves to the
    // distance field.
    m_enter->link(m_end, m_distance, [this] { computeDistance(); });
    m_enter->link(m_distance, remarks);
    // Enter in the remarks field presses OK and ends the chain.
    m_enter->clickAtEnd(remarks, m_ok);
    for (QWidget *w : QList<QWidget *>{m_plate, m_driver, from, to, leaveDate, leaveTime, backDate, backTime, unit, purpose})
        m_enter->stop(w);

    // Any error from confirming or cancelling is handled by prompts::guarded instead of escaping
    // the slot.
    connect(m_ok, &QPushButton::clicked, this, [this] { prompts::guarded([this] { m_editor->confirm(); }); });
    connect(m_close, &QPushButton::clicked, this, [this] { prompts::guarded([this] { m_editor->cancelEdit(); }); });
    // A plate chosen from the list (mouse or arrow keys), not a row being shown.
    connect(m_plate, &QComboBox::activated, this, &frmlcdj::choosePlate);
}

void frmlcdj::showEvent(QShowEvent *event)
{
    ListWindow::showEvent(event);
    // The window can be shown many times, but the queries are opened only once, and they stay open
    // after that.
    if (qrycars.isOpen() && tbl1.isOpen())
        return;
    prompts::guarded([this] {
        if (!qrycars.isOpen()) {
            qrycars.open();
            // The plate list is set from the lookup query only after that query has opened, so the
            // combo box has rows to show.
            m_plate->setLookup(qrycars, QStringLiteral("车牌号码"));
        }
        if (!tbl1.isOpen())
            tbl1.open();
    });
}

void frmlcdj::choosePlate(int index)
{
    prompts::guarded([this, index] {
        // Reads the driver from the lookup row at the same index as the chosen entry, so the list
        // order must match the order of the query rows.
        const QVariant driver = qrycars.valueAt(index, qrycars.fieldByName(QStringLiteral("驾驭员")).index());
        const QString name = driver.isNull() ? QString() : driver.toString();
        // A null or empty driver is stored as null, not as an empty string.
        tbl1.fieldByName(QStringLiteral("驾驶员")).setValue(name.isEmpty() ? QVariant() : QVariant(name));
        m_driver->setFocus();
    });
}

void frmlcdj::computeDistance()
{
    // The readings as the fields show them; a text that is no number stops here.
    const auto reading = [](const QString &text) {
        double value = 0;
        if (!parseNumber(text, value))
            throw DbError(QCoreApplication::translate("DbError", "'%1' is not a valid floating point value").arg(text));
        return value;
    };
    prompts::guarded([&] {
        // Uses the text in the two fields, not the field values, so a reading still being typed
        // counts. For example, "1250.5" minus "1200" gives 50.5.
        const double distance = reading(m_end->text()) - reading(m_start->text());
        // If either reading fails to parse, reading() throws before this line, so the stored
        // distance stays unchanged.
        tbl1.fieldByName(QStringLiteral("行驶公里")).setValue(distance);
        // The field shows the result to two decimals, so 50.5 appears as "50.50".
        m_distance->setText(formatNumber(distance, QStringLiteral("0.00")));
    });
}

// The panel first shows over the middle of the grid; afterwards it stays where the user left it.
void frmlcdj::placePanel()
{
    if (m_panelPlaced)
        return;
    m_panelPlaced = true;
    // With an 800×600 window and a 400×300 panel, the panel lands at (200, 100): centred across
    // and a third of the way down. A panel larger than the window is clamped to 0.
    m_panel->move(std::max(0, (width() - m_panel->width()) / 2), std::max(0, (height() - m_panel->height()) / 3));
}
