/*
 * Holds the dialog that shows one vehicle's dated state changes and writes a new change, plus
 * addStateButton, which wires that dialog into the vehicle register. The dialog reads the history
 * when it is built and presets the new state away from today's state. After a confirmation it
 * checks and inserts the change inside a transaction that holds the state table. It then emits
 * changed and notifies the shared Changes object. The register reacts to changed by reading every
 * vehicle's current state again, so its row colours and the state line below the grid follow.
 */
#include "frmvehiclestate.h"
#include "connection.h"
#include "datagrid.h"
#include "dataset.h"
#include "datetime.h"
#include "dberror.h"
#include "prompts.h"
#include "registerwindow.h"
#include "vehiclestate.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

frmvehiclestate::frmvehiclestate(Connection &connection, const QString &plate, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_connection(connection), m_plate(plate)
{
    setObjectName(QStringLiteral("frmvehiclestate"));
    setWindowTitle(QStringLiteral("车辆状态 - %1").arg(plate));
    // Five columns, matched by index to the five fields the history query selects.
    m_history = new QTableWidget(0, 5, this);
    m_history->setHorizontalHeaderLabels({QStringLiteral("日期"), QStringLiteral("状态"), QStringLiteral("备注"),
                                          QStringLiteral("经手人"), QStringLiteral("登记时间")});
    m_history->verticalHeader()->hide();
    m_history->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The note takes what the date, the state, the clerk and the entry's time leave.
    m_history->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The general mode is set first, so this per-section Stretch for column 2 overrides it.
    m_history->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

    m_state = new QComboBox(this);
    m_state->setObjectName(QStringLiteral("state"));
    m_state->addItems(vehiclestate::states());
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_note = new QLineEdit(this);
    m_note->setMaxLength(255);
    m_clerk = new QLineEdit(this);
    m_clerk->setMaxLength(255);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("新状态"), m_state);
    form->addRow(QStringLiteral("日期"), m_date);
    form->addRow(QStringLiteral("备注"), m_note);
    form->addRow(QStringLiteral("经手人"), m_clerk);

    m_change = new QPushButton(QStringLiteral("变更状态"), this);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    // Neither button is auto-default, so Enter in a field does not trigger a change or close the
    // dialog.
    for (QPushButton *b : {m_change, close})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_change);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("状态记录"), this));
    layout->addWidget(m_history, 1);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(640, 400);

    // The change runs under prompts::guarded, like the first history load below. change throws
    // DbError to refuse a change.
    connect(m_change, &QPushButton::clicked, this, [this] { prompts::guarded([this] { change(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    prompts::guarded([this] { showHistory(); });
}

void frmvehiclestate::showHistory()
{
    // Ordered by date and then entry number, the same tie rule stateOn applies, so entries from
    // the same day are listed in the order in which they count.
    Dataset q(&m_connection, QStringLiteral("qrystatehistory"));
    q.setSql(QStringLiteral("select 日期, 状态, 备注, 经手人, 登记时间 from 车辆状态 where 车牌号码 = :plate "
                            "order by 日期, 编号"));
    q.setParam(QStringLiteral("plate"), m_plate);
    q.open();
    m_history->setRowCount(q.recordCount());
    for (int r = 0; r < q.recordCount(); ++r)
        for (int c = 0; c < 5; ++c)
            m_history->setItem(r, c, new QTableWidgetItem(c == 4 && !q.isNullAt(r, c)
                                                              ? days::display(q.numberAt(r, c), QStringLiteral("yyyy-MM-dd hh:mm"))
                                                              : q.displayAt(r, c)));
    // The state it has today is not offered again.
    const QString now = vehiclestate::current(m_connection, m_plate);
    // Example: a vehicle in use is offered 停用, and one that is laid up or scrapped is offered 在用.
    m_state->setCurrentIndex(m_state->findText(now == vehiclestate::InUse ? vehiclestate::LaidUp : vehiclestate::InUse));
    // A vehicle scrapped by today cannot be changed, so the button is disabled. change() checks
    // again against the chosen day.
    m_change->setEnabled(now != vehiclestate::Scrapped);
}

void frmvehiclestate::change()
{
    const QString to = m_state->currentText();
    const QDate day = m_date->date();
    // The question names the plate, the day and the target state, and adds a warning line when the
    // target is scrapped.
    const QString question = QStringLiteral("把车辆 %1 自 %2 起改为“%3”吗？").arg(m_plate, day.toString(u"yyyy-MM-dd"), to)
                             + (to == vehiclestate::Scrapped ? QStringLiteral("\n报废后不能再改变状态。") : QString());
    if (prompts::ask(QStringLiteral("车辆状态"), question, prompts::Icon::Question, prompts::Buttons::YesNo)
        != prompts::Answer::Yes)
        return;
    // Read again while holding the table: another desk may have changed it meanwhile.
    m_connection.inTransactionHolding(QStringLiteral("车辆状态"), [&] {
        // The history is read inside the held transaction rather than taken from the table on
        // screen, so the checks below see what is stored now.
        const std::vector<vehiclestate::Change> changes = vehiclestate::history(m_connection, m_plate);
        for (const vehiclestate::Change &c : changes)
            if (c.state == vehiclestate::Scrapped && c.date <= day)
                throw DbError(QStringLiteral("车辆 %1 已报废，不能再改变状态。").arg(m_plate));
        // Writing the state the vehicle already has on that day is refused, e.g. 停用 on a day when
        // it is already 停用.
        if (vehiclestate::stateOn(changes, day) == to)
            throw DbError(QStringLiteral("车辆 %1 在 %2 已是“%3”。").arg(m_plate, day.toString(u"yyyy-MM-dd"), to));
        // The day is stored as a whole day number and the entry time as the current date and time.
        // The note and the clerk are trimmed.
        m_connection.execute(QStringLiteral("insert into 车辆状态 (车牌号码, 状态, 日期, 备注, 经手人, 登记时间) "
                                            "values (:plate, :state, :day, :note, :clerk, :at)"),
                             {{QStringLiteral("plate"), m_plate},
                              {QStringLiteral("state"), to},
                              {QStringLiteral("day"), days::fromDate(day)},
                              {QStringLiteral("note"), m_note->text().trimmed()},
                              {QStringLiteral("clerk"), m_clerk->text().trimmed()},
                              {QStringLiteral("at"), days::fromDateTime(QDateTime::currentDateTime())}});
    });
    // Only the note is cleared. The state, date and clerk stay for a further entry.
    m_note->clear();
    showHistory();
    // changed reaches this dialog's owner, and Changes tells every other listener on this desk.
    emit changed();
    vehiclestate::Changes::instance().notify();
}

namespace vehiclestate {

// A function-local static, created on first use and shared by every caller.
Changes &Changes::instance()
{
    static Changes changes;
    return changes;
}

void addStateButton(RegisterWindow &window, Connection &connection, Dataset &vehicles)
{
    auto *line = new QLabel(&window);
    line->setObjectName(QStringLiteral("vehicleState"));
    line->setMargin(4);
    window.area()->addWidget(line);
    // The state of every vehicle today, read again after each change.
    auto states = std::make_shared<QHash<QString, QString>>();
    const auto readStates = [&connection, states] {
        states->clear();
        prompts::guarded([&] {
            Dataset q(&connection, QStringLiteral("qrystatesnow"));
            // Rows come oldest first, so each insert overwrites the plate's entry and the map ends
            // up holding the latest change before tomorrow. Example: 停用 on the 3rd followed by 在用
            // on the 10th leaves 在用.
            q.setSql(QStringLiteral("select 车牌号码, 状态, 日期, 编号 from 车辆状态 where 日期 < :tomorrow order by 日期, 编号"));
            q.setParam(QStringLiteral("tomorrow"), days::fromDate(QDate::currentDate().addDays(1)));
            q.open();
            for (q.first(); !q.eof(); q.next())
                states->insert(q.field(0).asString(), q.field(1).asString());
        });
    };
    readStates();
    // Looks the plate field up on each call and reads it by row index, so it works for any row the
    // grid paints, not only the current one.
    const auto plateAt = [&vehicles](int row) {
        const Field *f = vehicles.findField(QStringLiteral("车牌号码"));
        return f ? vehicles.valueAt(row, f->index()).toString() : QString();
    };
    const auto showLine = [line, states, &vehicles] {
        // A closed or empty dataset has no current plate, so the line is cleared.
        const Field *f = vehicles.isOpen() && !vehicles.isEmpty() ? vehicles.findField(QStringLiteral("车牌号码")) : nullptr;
        // A plate with no change counts as in use.
        const QString state = f ? states->value(f->asString(), InUse) : QString();
        line->setText(f ? QStringLiteral("车辆状态：%1").arg(state) : QString());
        line->setStyleSheet(state == InUse || state.isEmpty() ? QString() : QStringLiteral("color: #7F0000"));
    };
    if (DataGrid *grid = window.grid()) {
        const QColor first(0xC4, 0xC4, 0xFF);
        // Rows in use keep the banded colour, and other rows are painted grey whatever their
        // position.
        grid->setRowBackground([states, plateAt, first](int row) {
            return states->value(plateAt(row), InUse) == InUse ? BandRowColour(row + 1, first) : QColor(0xD0, 0xD0, 0xD0);
        });
    }
    QObject::connect(&vehicles, &Dataset::currentChanged, line, showLine);
    auto *button = window.addLeftButton(QStringLiteral("状态变更…"));
    QObject::connect(button, &QPushButton::clicked, &window, [&window, &connection, &vehicles, readStates, showLine] {
        // Waits for any pending load before the current row's plate is read.
        vehicles.awaitPendingLoad();
        const Field *f = vehicles.isOpen() && !vehicles.isEmpty() ? vehicles.findField(QStringLiteral("车牌号码")) : nullptr;
        const QString plate = f ? f->asString().trimmed() : QString();
        if (plate.isEmpty()) {
            prompts::ask(QStringLiteral("车辆状态"), QStringLiteral("请先选中一辆有车牌号码的车辆。"), prompts::Icon::Information, prompts::Buttons::Ok);
            return;
        }
        // The dialog is modal and lives on the stack, so the connection made next lasts only as
        // long as the dialog does.
        frmvehiclestate dialog(connection, plate, &window);
        QObject::connect(&dialog, &frmvehiclestate::changed, &window, [&window, readStates, showLine] {
            readStates();
            showLine();
            if (DataGrid *grid = window.grid())
                grid->view()->viewport()->update();
        });
        dialog.exec();
    });
    // Fills the line for the row that is current at setup.
    showLine();
}

} // namespace vehiclestate
