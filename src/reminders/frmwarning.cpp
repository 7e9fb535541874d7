/*
 * Edits the warning table in a list window: a grid of every reminder, coloured by the same due
 * rule as the due dialog, and an editor panel for adding, changing and deleting rows. Each fresh
 * showing first rewrites the stored days left that are out of date and then reads the table again.
 * Each post, cancel or delete is announced through reminders::Changes, and showReminder lets a
 * caller make a row current by its stored values.
 */
#include "frmwarning.h"
#include "reminderpapers.h"
#include "datagrid.h"
#include "datamodule.h"
#include "dbcontrols.h"
#include "due.h"
#include "vehiclestate.h"
#include "editorpanel.h"
#include "enterchain.h"
#include "prompts.h"
#include "sequence.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

frmwarning::frmwarning(frmdata &data, QWidget *parent)
    : ListWindow(QStringLiteral("项目提醒设置     "), parent), tbl1(&data.adoConn, QStringLiteral("tbl1")),
      qry(&data.adoConn, QStringLiteral("qry")), ds1(&tbl1, false)
{
    tbl1.setTable(QStringLiteral("warning"));
    // The days left are rewritten by every desk's opening of this window, after midnight on
    // every row: that alone never makes this desk's copy of a reminder stale.
    tbl1.setRecomputedColumns({QStringLiteral("remaindays")});
    m_grid = addGrid(&ds1);
    const int standard = GridColumn().width;
    m_grid->setColumns({
        GridColumn(QStringLiteral("orderID"), QStringLiteral("序号"), standard),
        GridColumn(QStringLiteral("warningItem"), QStringLiteral("提示项目"), 119),
        GridColumn(QStringLiteral("carID"), QStringLiteral("车牌号码"), standard),
        GridColumn(QStringLiteral("expiretime"), QStringLiteral("到期日期"), standard),
        GridColumn(QStringLiteral("remaindays"), QStringLiteral("剩余天数"), standard),
        GridColumn(QStringLiteral("warningdays"), QStringLiteral("提前天数"), standard),
        GridColumn(QStringLiteral("iswarning"), QStringLiteral("是否提醒"), 60),
        GridColumn(QStringLiteral("remark"), QStringLiteral("备注"), standard),
    });
    m_grid->setBanding(Qt::white);
    // Due reminders stand out over the banding: overdue red, due amber.
    m_grid->setRowBackground([this](int row) {
        // A column the table lacks reads as a null value, through findField rather than
        // fieldByName.
        const auto value = [&](const char *column) {
            const Field *f = tbl1.findField(QString::fromLatin1(column));
            return f ? tbl1.valueAt(row, f->index()) : QVariant();
        };
        // Judged on the clock's date at paint time, not on an injected day as in the due dialog.
        const QColor colour = reminders::colourOf(
            reminders::urgency(value("expiretime"), value("warningdays"), value("iswarning"), QDate::currentDate()));
        if (colour.isValid())
            return colour;
        // Rows that are not due keep the banding.
        return BandRowColour(row + 1, Qt::white);
    });
    // Whatever reached the table (a post, a delete) changes what is due.
    connect(&tbl1, &Dataset::stateChanged, this, [](Dataset::State state) {
        // Browse follows a post and also a cancel, so a cancel notifies too.
        if (state == Dataset::State::Browse)
            reminders::Changes::instance().notify();
    });
    connect(&tbl1, &Dataset::rowRemoved, this, [] { reminders::Changes::instance().notify(); });
    // Each caption doubles as the object name that button() looks up for the editor's wiring
    // below.
    for (const QString &caption : {QStringLiteral("添加"), QStringLiteral("删除"), QStringLiteral("修改"),
                                   QStringLiteral("退出")})
        addRightButton(caption)->setObjectName(caption);

    m_panel = new EditorPanel(this);
    auto *fields = addFieldGrid(m_panel);
    auto *order = new DbEdit(m_panel);
    // Bound as orderid while the grid shows orderID; control() matches names with case ignored.
    order->bind(&ds1, QStringLiteral("orderid"));
    auto *item = new DbComboBox(DbComboBox::Style::Editable, m_panel);
    item->setItems({QStringLiteral("养路费提醒"), QStringLiteral("保险费提醒"), QStringLiteral("行驶证到期提醒")});
    item->bind(&ds1, QStringLiteral("warningItem"));
    m_plate = new DbComboBox(DbComboBox::Style::Editable, m_panel);
    m_plate->bind(&ds1, QStringLiteral("carID"));
    auto *expires = new DbDateEdit(m_panel);
    expires->bind(&ds1, QStringLiteral("expiretime"));
    auto *days = new DbSpinEdit(m_panel);
    days->setAlignment(Qt::AlignRight);
    days->bind(&ds1, QStringLiteral("warningdays"));
    auto *active = new DbComboBox(DbComboBox::Style::Editable, m_panel);
    // The due rule counts a reminder as switched on only for 是 (blanks allowed); 否 or any other
    // typed text keeps it quiet.
    active->setItems({QStringLiteral("是"), QStringLiteral("否")});
    active->bind(&ds1, QStringLiteral("iswarning"));
    auto *remark = new DbEdit(m_panel);
    remark->bind(&ds1, QStringLiteral("remark"));
    for (QWidget *w : QList<QWidget *>{order, item, m_plate, expires, days, active})
        w->setMinimumWidth(140);

    const auto label = [this](const char *text) {
        return new QLabel(QString::fromUtf8(text), m_panel);
    };
    fields->addWidget(label("序号："), 0, 0, Qt::AlignRight);
    fields->addWidget(order, 0, 1);
    fields->addWidget(label("提示项目："), 0, 2, Qt::AlignRight);
    fields->addWidget(item, 0, 3);
    fields->addWidget(label("车牌："), 1, 0, Qt::AlignRight);
    fields->addWidget(m_plate, 1, 1);
    fields->addWidget(label("到期日期："), 1, 2, Qt::AlignRight);
    fields->addWidget(expires, 1, 3);
    fields->addWidget(label("提前天数："), 2, 0, Qt::AlignRight);
    fields->addWidget(days, 2, 1);
    fields->addWidget(label("是否提醒："), 2, 2, Qt::AlignRight);
    fields->addWidget(active, 2, 3);
    fields->addWidget(label("备注："), 3, 0, Qt::AlignRight);
    fields->addWidget(remark, 3, 1, 1, 3);
    const auto [confirm, cancel] = addConfirmRow(fields, 4, 4, m_panel);
    m_panel->adjustSize();

    // The tab order follows this list, not the grid layout.
    const QList<QWidget *> tabs{order, confirm, cancel, remark, m_plate, expires, days, item, active};
    for (int i = 0; i + 1 < tabs.size(); ++i)
        setTabOrder(tabs[i], tabs[i + 1]);
    auto *enter = new EnterChain(this);
    enter->link(order, item);
    enter->clickAtEnd(remark, confirm);
    for (QWidget *w : QList<QWidget *>{item, m_plate, expires, days, active})
        enter->stop(w);

    m_editor = new PanelEditor(&tbl1, m_panel, this);
    m_editor->setDisabledWhileEditing({m_grid, buttonBar()});
    m_editor->setFirstField(item);
    // A new row and a continued one both get the next number proposed.
    m_editor->setDefaults([this] { proposeNumber(); });
    m_editor->setContinued([this] { proposeNumber(); });

    m_editor->connectButtons(button(QStringLiteral("添加")), button(QStringLiteral("删除")), button(QStringLiteral("修改")));
    connect(button(QStringLiteral("退出")), &QPushButton::clicked, this, &ListWindow::closeWindow);
    connect(confirm, &QPushButton::clicked, this, [this] { prompts::guarded([this] { m_editor->confirm(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { prompts::guarded([this] { m_editor->cancelEdit(); }); });
    papers::addToReminders(this, tbl1, QStringLiteral("carID"));
}

QPushButton *frmwarning::button(const QString &caption) const
{
    return findChild<QPushButton *>(caption);
}

QWidget *frmwarning::control(const QString &column) const
{
    for (auto *w : m_panel->findChildren<QWidget *>()) {
        // The first bound control whose field name matches, case ignored; nullptr when none does.
        if (auto *bound = dynamic_cast<BoundControl *>(w); bound && bound->fieldName().compare(column, Qt::CaseInsensitive) == 0)
            return w;
    }
    return nullptr;
}

bool frmwarning::showReminder(const QVariantList &reminder)
{
    // Refuses while the table is closed or a row is being edited, leaving the cursor where it is.
    if (!tbl1.isOpen() || tbl1.isEditing())
        return false;
    const QStringList &columns = reminders::reminderColumns();
    std::vector<int> fields;
    for (const QString &column : columns)
        fields.push_back(tbl1.fieldByName(column).index());
    for (int row = 0; row < tbl1.recordCount(); ++row) {
        // Lists of another length never match, so a maintenance row's empty list finds nothing;
        // values compare as QVariant, column by column in reminderColumns order, as
        // frmdue::reminder builds them.
        bool same = int(fields.size()) == reminder.size();
        for (size_t i = 0; same && i < fields.size(); ++i)
            same = tbl1.valueAt(row, fields[i]) == reminder[qsizetype(i)];
        if (same) {
            // The first matching row becomes current; a reminder changed or deleted since the
            // caller read it is not found, and false is returned.
            tbl1.moveTo(row);
            m_grid->view()->setFocus();
            return true;
        }
    }
    return false;
}

void frmwarning::proposeNumber()
{
    tbl1.fieldByName(QStringLiteral("orderid")).setValue(SequenceNumber(PostedRows(tbl1)));
}

// Runs once per fresh showing. The plate choices are set up on the first run; later runs re-emit
// toggled with the unchanged checked state, so its handlers run again with the same choice.
void frmwarning::opening()
{
    // A pending reminder in the panel (the window restored from minimised) is not thrown away
    // by reading the table again.
    if (!tbl1.isEditing()) {
        // Only rows whose days left are not today's are written: an opening on the same day
        // writes nothing, and another desk's copy of an untouched row stays current.
        const QString outdated = QStringLiteral(
            " where not coalesce(remaindays=expiretime-date(), remaindays is null and expiretime is null)");
        // Example: an expiry 10 days ahead with 11 stored from yesterday is outdated and becomes
        // 10. An expiry without stored days, or stored days without an expiry, is outdated too,
        // since the comparison is null and the fallback false. Both null counts as current.
        qry.setSql(QStringLiteral("select count(*) from warning") + outdated);
        qry.open();
        // The update runs only when the count finds an outdated row, so an opening with nothing
        // outdated writes nothing.
        if (qry.field(0).asFloat() != 0) {
            qry.setSql(QStringLiteral("update  warning set remaindays=expiretime-date()") + outdated);
            qry.execute();
        }
        // An open table is refreshed and a closed one opened, so the grid shows the rewritten
        // days.
        if (tbl1.isOpen())
            tbl1.refresh();
        else
            tbl1.open();
        button(QStringLiteral("添加"))->setFocus();
    }
    // The items are replaced, not added to, however often the window is shown.
    if (!m_allPlates)
        m_allPlates = vehiclestate::offerPlates(m_plate, qry);
    else
        emit m_allPlates->toggled(m_allPlates->isChecked());
}

void frmwarning::showEvent(QShowEvent *event)
{
    ListWindow::showEvent(event);
    // Opening a maximised MDI child shows it several times in a row; those count as one
    // showing. A later showing (restored from minimised) runs the opening again.
    if (m_openedNow)
        return;
    m_openedNow = true;
    // Reset on the next turn of the event loop, once the burst of show events has passed.
    QTimer::singleShot(0, this, [this] { m_openedNow = false; });
    // The opening reaches the database, so it runs inside prompts::guarded.
    prompts::guarded([this] { opening(); });
}

void frmwarning::resizeEvent(QResizeEvent *event)
{
    ListWindow::resizeEvent(event);
    // The editor panel is recentred on the new frame size.
    PanelEditor::recentre(m_panel, frameGeometry().size());
}
