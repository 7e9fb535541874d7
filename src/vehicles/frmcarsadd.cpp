/*
 * Builds the vehicle registration editor: one data-bound control per column of the cars data
 * source, laid out in a four-column grid of label and field pairs. The controls are kept by column
 * name in m_controls, which control() looks up. The driver box lists names from the 驾驶人员 table
 * through tbljsy. After a row is posted in add mode, rowPosted passes the new plate and type to
 * maintenance::offerForNewVehicle, and notifies reminders when that returns more than zero.
 */
#include "frmcarsadd.h"
#include "paperlist.h"
#include "due.h"
#include "servicework.h"
#include "datamodule.h"
#include "dbcontrols.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

frmcarsadd::frmcarsadd(frmdata &data, QWidget *parent)
    : EditorDialog(&data.qryCars, QStringLiteral("车辆登记"), parent),
      tbljsy(&data.adoConn, QStringLiteral("tbljsy"), this),
      dsjsy(&tbljsy, false, this)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFailureMessages(QStringLiteral("日期格式不对"), QStringLiteral("日期格式不对"));

    // The driver list is read fresh each time the editor opens.
    tbljsy.setTable(QStringLiteral("驾驶人员"));
    // The table is opened only when it is not open already.
    if (!tbljsy.isOpen())
        tbljsy.open();

    DataSource *source = &data.dsCars;
    // Each control is created in the fields area, bound to its column and registered under that
    // column name, so control() can find it.
    auto edit = [&](const QString &column) {
        auto *e = new DbEdit(fieldsArea());
        e->bind(source, column);
        m_controls.insert(column, e);
        return e;
    };
    DbEdit *plate = edit(QStringLiteral("车牌号码"));
    DbEdit *type = edit(QStringLiteral("车辆类型"));
    DbEdit *engine = edit(QStringLiteral("发动机号"));
    DbEdit *chassis = edit(QStringLiteral("车架号"));
    DbEdit *model = edit(QStringLiteral("厂牌型号"));
    DbEdit *load = edit(QStringLiteral("载重"));
    DbEdit *seats = edit(QStringLiteral("座位"));
    DbEdit *price = edit(QStringLiteral("购买价格"));
    DbEdit *owner = edit(QStringLiteral("车辆所在单位"));
    DbEdit *user = edit(QStringLiteral("使用人或单位"));
    DbEdit *inspection = edit(QStringLiteral("年度检审情况"));
    DbEdit *insurance = edit(QStringLiteral("保险情况"));
    auto *remarks = new DbMemo(fieldsArea());
    remarks->bind(source, QStringLiteral("备注"));
    // Five text lines plus 12 pixels: at a line spacing of 17, this gives 97 pixels.
    remarks->setFixedHeight(remarks->fontMetrics().lineSpacing() * 5 + 12);
    m_controls.insert(QStringLiteral("备注"), remarks);
    auto *bought = new DbDateEdit(fieldsArea());
    bought->bind(source, QStringLiteral("购置日期"));
    m_controls.insert(QStringLiteral("购置日期"), bought);
    auto *driver = new DbComboBox(DbComboBox::Style::List, fieldsArea());
    // The entries come from the 姓名 column of the driver table, and the chosen one is written into
    // 驾驭员.
    driver->setLookup(tbljsy, QStringLiteral("姓名"));
    driver->bind(source, QStringLiteral("驾驭员"));
    m_controls.insert(QStringLiteral("驾驭员"), driver);
    auto *colour = new DbComboBox(DbComboBox::Style::Editable, fieldsArea());
    colour->setItems({QStringLiteral("红色"), QStringLiteral("橙色"), QStringLiteral("黄色"), QStringLiteral("绿色"),
                      QStringLiteral("青色"), QStringLiteral("蓝色"), QStringLiteral("紫色"), QStringLiteral("银色"),
                      QStringLiteral("黑色")});
    colour->bind(source, QStringLiteral("车身颜色"));
    m_controls.insert(QStringLiteral("车身颜色"), colour);

    auto *grid = new QGridLayout(fieldsArea());
    grid->setHorizontalSpacing(10);
    int row = 0;
    // Fills one grid row with two label-and-field couples in columns 0 to 3, or only the first
    // couple when w2 is null; row advances after each call.
    auto pair = [&](const QString &l1, QWidget *w1, const QString &l2, QWidget *w2) {
        grid->addWidget(new QLabel(l1, fieldsArea()), row, 0);
        grid->addWidget(w1, row, 1);
        if (w2) {
            grid->addWidget(new QLabel(l2, fieldsArea()), row, 2);
            grid->addWidget(w2, row, 3);
        }
        ++row;
    };
    // Puts the label at the top left and spreads the field over columns 1 to 3.
    auto wide = [&](const QString &label, QWidget *w) {
        grid->addWidget(new QLabel(label, fieldsArea()), row, 0, Qt::AlignTop);
        grid->addWidget(w, row, 1, 1, 3);
        ++row;
    };
    pair(QStringLiteral("车牌号"), plate, QStringLiteral("车辆类型"), type);
    pair(QStringLiteral("驾驶员"), driver, QStringLiteral("发动机型号"), engine);
    pair(QStringLiteral("车架号"), chassis, QStringLiteral("厂牌型号"), model);
    pair(QStringLiteral("载     重"), load, QStringLiteral("座        位"), seats);
    pair(QStringLiteral("购买价格"), price, QStringLiteral("购置日期"), bought);
    wide(QStringLiteral("车辆所在单位"), owner);
    pair(QStringLiteral("使用人或单位"), user, QStringLiteral("车身颜色"), colour);
    wide(QStringLiteral("年度检查情况"), inspection);
    wide(QStringLiteral("保险情况"), insurance);
    wide(QStringLiteral("备注"), remarks);
    // Only the widgets placed by pair get a minimum width; the wide fields follow the span of the
    // grid.
    for (QWidget *w : QList<QWidget *>{plate, type, engine, chassis, model, load, seats, price, bought, driver, colour, user})
        w->setMinimumWidth(170);

    // The tab order follows this list, not the grid: the date, driver and colour fields come after
    // the remarks, and the dialog's buttons end the chain.
    const QList<QWidget *> tabOrder{plate, type, engine, chassis, model, load, seats, price, owner, user,
                                    inspection, insurance, remarks, bought, driver, colour,
                                    confirmButton(), saveButton(), cancelButton()};
    // Each setTabOrder call links one widget to the next, so n widgets need n - 1 calls.
    for (int i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    papers::addToEditor(this, QStringLiteral("车辆登记"), QStringLiteral("车牌号码"));
    plate->setFocus();
}

QWidget *frmcarsadd::control(const QString &column) const
{
    return m_controls.value(column);
}

void frmcarsadd::rowPosted()
{
    // Only a new vehicle is offered maintenance; posting an edit does nothing here.
    if (mode() != Mode::Add)
        return;
    Dataset &row = *dataset();
    // The plate and type are read from the posted row; a result above zero triggers a reminders
    // notification.
    if (maintenance::offerForNewVehicle(*row.connection(), row.fieldByName(QStringLiteral("车牌号码")).asString(),
                                        row.fieldByName(QStringLiteral("车辆类型")).asString())
        > 0)
        reminders::Changes::instance().notify();
}
