/*
 * Builds the violation editor over the given rows through a data source of its own. The plate,
 * driver, text and date controls are bound to columns, kept by column in m_controls, and laid out
 * two label and control pairs to a row, with the remarks spanning below. The plate drop-down is
 * filled by offerPlates from its own query, and the driver drop-down from the distinct driver
 * names. While a row is being edited and the driver is blank, proposeDriver fills the driver from
 * violations::tripDriver for the plate and time. Each new row starts in the first processing
 * state.
 */
#include "frmviolationadd.h"
#include "paperlist.h"
#include "datamodule.h"
#include "datetime.h"
#include "dbcontrols.h"
#include "enterchain.h"
#include "prompts.h"
#include "vehiclestate.h"
#include "violations.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmviolationadd::frmviolationadd(frmdata &data, Dataset &rows, QWidget *parent)
    : EditorDialog(&rows, QStringLiteral("违章登记"), parent), m_data(data), m_rows(rows),
      m_plates(&data.adoConn, QStringLiteral("qryviolationcars")),
      m_drivers(&data.adoConn, QStringLiteral("qryviolationdrivers"))
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // The table refuses a negative fine or points, an unknown state and a time that is no time.
    setFailureMessages(QStringLiteral("违章记录未能保存：请检查发生时间、罚款和扣分（不能为负数）"),
                       QStringLiteral("违章记录未能保存：请检查发生时间、罚款和扣分（不能为负数）"));

    // A data source owned by this dialog over the rows it was handed, not a shared one.
    DataSource *source = new DataSource(&rows, false, this);
    auto *enter = new EnterChain(this);
    // edit creates, binds and registers a DbEdit and adds it to the Enter chain. The other
    // controls repeat those steps by hand.
    auto edit = [&](const char *column) {
        auto *e = new DbEdit;
        e->bind(source, QString::fromUtf8(column));
        e->setMinimumWidth(140);
        enter->stop(e);
        m_controls.insert(QString::fromUtf8(column), e);
        return e;
    };
    DbEdit *when = edit("发生时间");
    when->setPlaceholderText(QStringLiteral("2024-05-06 14:30"));
    auto *plate = new DbComboBox(DbComboBox::Style::Editable);
    plate->bind(source, QStringLiteral("车牌号码"));
    plate->setMinimumWidth(140);
    enter->stop(plate);
    m_controls.insert(QStringLiteral("车牌号码"), plate);
    // m_allPlates keeps the show-all action that offerPlates attaches inside the plate's edit
    // field.
    m_allPlates = vehiclestate::offerPlates(plate, m_plates);

    // Names are listed without duplicates and without nulls, in name order.
    m_drivers.setSql(QStringLiteral("select distinct 姓名 from 驾驶人员 where 姓名 is not null order by 姓名"));
    m_drivers.open();
    auto *driver = new DbComboBox(DbComboBox::Style::Editable);
    driver->setLookup(m_drivers, QStringLiteral("姓名"));
    driver->bind(source, QStringLiteral("驾驶员"));
    enter->stop(driver);
    m_controls.insert(QStringLiteral("驾驶员"), driver);

    // The controls are created in this order, so the Enter chain runs through time, plate, driver,
    // place, behaviour, fine, points, state, handled date and clerk. The remarks are not on the
    // chain.
    DbEdit *place = edit("地点"), *what = edit("违章行为"), *fine = edit("罚款"), *points = edit("扣分");
    // List style, so the state is picked from violations::processingStates and cannot be typed.
    auto *state = new DbComboBox(DbComboBox::Style::List);
    state->setItems(violations::processingStates());
    state->bind(source, QStringLiteral("处理状态"));
    enter->stop(state);
    m_controls.insert(QStringLiteral("处理状态"), state);
    auto *handled = new DbDateEdit;
    handled->setCheckedOnPost(true);
    handled->bind(source, QStringLiteral("处理日期"));
    enter->stop(handled);
    m_controls.insert(QStringLiteral("处理日期"), handled);
    DbEdit *clerk = edit("经手人");
    auto *remarks = new DbMemo;
    remarks->bind(source, QStringLiteral("备注"));
    remarks->setFixedHeight(remarks->fontMetrics().lineSpacing() * 3 + 12);
    m_controls.insert(QStringLiteral("备注"), remarks);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int row = 0;
    // Each call places its pairs in columns 0 to 1 and 2 to 3 of the current row and then advances
    // the row. The five calls fill rows 0 to 4, leaving row 5 for the remarks.
    auto line = [&](const QList<std::pair<QString, QWidget *>> &pairs) {
        int col = 0;
        for (const auto &[label, w] : pairs) {
            auto *l = new QLabel(label);
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(l, row, col);
            grid->addWidget(w, row, col + 1);
            col += 2;
        }
        ++row;
    };
    line({{QStringLiteral("发生时间"), when}, {QStringLiteral("车牌号码"), plate}});
    line({{QStringLiteral("驾驶员"), driver}, {QStringLiteral("地点"), place}});
    line({{QStringLiteral("违章行为"), what}, {QStringLiteral("罚款(元)"), fine}});
    line({{QStringLiteral("扣分"), points}, {QStringLiteral("处理状态"), state}});
    line({{QStringLiteral("处理日期"), handled}, {QStringLiteral("经手人"), clerk}});
    auto *l = new QLabel(QStringLiteral("备注"));
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(l, row, 0);
    // The remarks span columns 1 to 3, the width of two pairs.
    grid->addWidget(remarks, row, 1, 1, 3);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {confirmButton(), saveButton(), cancelButton()})
        buttons->addWidget(b);
    auto *outer = new QVBoxLayout(fieldsArea());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(grid);
    outer->addLayout(buttons);

    // The driver follows the plate and the time while nobody has typed one.
    connect(when, &QLineEdit::editingFinished, this, &frmviolationadd::proposeDriver);
    // Either trigger runs proposeDriver, which itself checks that a row is being edited and that
    // the driver is still blank.
    connect(plate, &QComboBox::currentTextChanged, this, &frmviolationadd::proposeDriver);
    papers::addToEditor(this, QStringLiteral("违章登记"));
    when->setFocus();
}

void frmviolationadd::proposeDriver()
{
    auto *driver = qobject_cast<QComboBox *>(control(QStringLiteral("驾驶员")));
    // Returns unless a row is being edited and the driver box is blank after trimming, so a driver
    // already typed or stored is never replaced.
    if (!m_rows.isEditing() || !driver->currentText().trimmed().isEmpty())
        return;
    double at = 0;
    // An unparsable time leaves the driver alone. Otherwise at receives the day number.
    if (!days::parse(qobject_cast<QLineEdit *>(control(QStringLiteral("发生时间")))->text(), at))
        return;
    const QString plate = qobject_cast<QComboBox *>(control(QStringLiteral("车牌号码")))->currentText();
    const QString name = violations::tripDriver(m_data.adoConn, plate, days::toDateTime(at));
    if (!name.isEmpty())
        prompts::guarded([&] { m_rows.fieldByName(QStringLiteral("驾驶员")).setValue(name); });
}

void frmviolationadd::nextRowStarted()
{
    // Every new violation starts unprocessed.
    prompts::guarded([this] {
        // The first processing state is the starting one for every new row.
        m_rows.fieldByName(QStringLiteral("处理状态")).setValue(violations::processingStates().first());
    });
}
