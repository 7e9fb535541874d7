/*
 * Tire registration window over ltdj. The grid shows every record, and an EditorPanel whose bound
 * controls edit the current record through PanelEditor sits over it. The plate and brand combos
 * take their items from two lookup queries opened on show. The "..." button runs the brand dialog
 * and then rereads the brands. Tab and Enter follow explicit orders set here. The panel is
 * recentred on every resize until the callback given to connectButtons first runs.
 */
#include "frmltdj.h"
#include "datagrid.h"
#include "datamodule.h"
#include "dbcontrols.h"
#include "editorpanel.h"
#include "enterchain.h"
#include "frmltcp.h"
#include "prompts.h"
#include "tirecolumns.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

frmltdj::frmltdj(frmdata &data, QWidget *parent)
    : ListWindow(QStringLiteral("轮胎登记    "), parent), tbl1(&data.adoConn, QStringLiteral("tbl1")),
      qryplates(&data.adoConn, QStringLiteral("qryplates")), qryltcp(&data.adoConn, QStringLiteral("qryltcp")),
      ds1(&tbl1, false), m_data(data)
{
    tbl1.setTable(QStringLiteral("ltdj"));
    // Plates come from the vehicle register, and brands from ltcp, the table that the brand dialog
    // edits.
    qryplates.setSql(QStringLiteral("select 车牌号码 from 车辆登记"));
    qryltcp.setSql(QStringLiteral("select 轮胎厂牌 from ltcp"));

    m_grid = addGrid(&ds1);
    SetTireColumns(*m_grid);
    for (const QString &caption : {QStringLiteral("添加"), QStringLiteral("删除"), QStringLiteral("修改"),
                                   QStringLiteral("退出")})
        addRightButton(caption)->setObjectName(caption);

    m_panel = new EditorPanel(this);
    auto *fields = addFieldGrid(m_panel);
    m_date = new DbDateEdit(m_panel);
    m_date->bind(&ds1, QStringLiteral("登记日期"));
    m_plate = new DbComboBox(DbComboBox::Style::List, m_panel);
    m_plate->bind(&ds1, QStringLiteral("车牌号码"));
    m_use = new DbComboBox(DbComboBox::Style::Editable, m_panel);
    m_use->setItems({QStringLiteral("装用"), QStringLiteral("卸下")});
    m_use->bind(&ds1, QStringLiteral("装用/卸下"));
    m_tire = new DbEdit(m_panel);
    m_tire->bind(&ds1, QStringLiteral("轮胎编号"));
    m_brand = new DbComboBox(DbComboBox::Style::List, m_panel);
    m_brand->bind(&ds1, QStringLiteral("车胎厂牌"));
    m_brands = new QPushButton(QStringLiteral("..."), m_panel);
    m_brands->setFixedWidth(28);
    // ClickFocus keeps "..." out of the Tab order, so it is reached by the mouse only.
    m_brands->setFocusPolicy(Qt::ClickFocus);
    m_size = new DbEdit(m_panel);
    m_size->bind(&ds1, QStringLiteral("轮胎规格"));
    m_reading = new DbNumberEdit(m_panel);
    m_reading->bind(&ds1, QStringLiteral("里程表读数"));
    m_remark = new DbEdit(m_panel);
    m_remark->bind(&ds1, QStringLiteral("备注"));
    // Brand and remark are left out here: brand shares its row with the "..." button, and remark
    // spans three columns.
    for (QWidget *w : QList<QWidget *>{m_date, m_plate, m_use, m_tire, m_size, m_reading})
        w->setMinimumWidth(140);

    const auto label = [this](const char *text) {
        return new QLabel(QString::fromUtf8(text), m_panel);
    };
    auto *brandRow = new QHBoxLayout;
    brandRow->setSpacing(2);
    brandRow->addWidget(m_brand, 1);
    brandRow->addWidget(m_brands);
    fields->addWidget(label("日期："), 0, 0, Qt::AlignRight);
    fields->addWidget(m_date, 0, 1);
    fields->addWidget(label("车牌号码："), 0, 2, Qt::AlignRight);
    fields->addWidget(m_plate, 0, 3);
    fields->addWidget(label("装用/卸下："), 1, 0, Qt::AlignRight);
    fields->addWidget(m_use, 1, 1);
    fields->addWidget(label("轮胎编号："), 1, 2, Qt::AlignRight);
    fields->addWidget(m_tire, 1, 3);
    fields->addWidget(label("车胎厂牌："), 2, 0, Qt::AlignRight);
    fields->addLayout(brandRow, 2, 1);
    fields->addWidget(label("轮胎规格："), 2, 2, Qt::AlignRight);
    fields->addWidget(m_size, 2, 3);
    fields->addWidget(label("里程表读数："), 3, 0, Qt::AlignRight);
    fields->addWidget(m_reading, 3, 1);
    fields->addWidget(label("备注："), 4, 0, Qt::AlignRight);
    fields->addWidget(m_remark, 4, 1, 1, 3);
    const auto [confirm, cancel] = addConfirmRow(fields, 5, 4, m_panel);
    m_panel->adjustSize();

    // Tab starts at the confirm row, then visits remark, date, plate, reading, use, brand, tire
    // and size. This does not follow the layout order.
    const QList<QWidget *> order{confirm, cancel, m_remark, m_date, m_plate, m_reading, m_use, m_brand, m_tire, m_size};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    auto *enter = new EnterChain(this);
    // In tire number, size and remark, Enter is tied to confirm through clickAtEnd. In the five
    // fields below it is stopped.
    for (QWidget *w : {static_cast<QWidget *>(m_tire), static_cast<QWidget *>(m_size), static_cast<QWidget *>(m_remark)})
        enter->clickAtEnd(w, confirm);
    for (QWidget *w : QList<QWidget *>{m_date, m_plate, m_reading, m_use, m_brand})
        enter->stop(w);

    m_editor = new PanelEditor(&tbl1, m_panel, this);
    m_editor->setDisabledWhileEditing({m_grid, buttonBar()});
    // Adding and continued entry start at the date, while modifying starts at the tire number.
    m_editor->setFirstField(PanelEditor::Action::Add, m_date);
    m_editor->setFirstField(PanelEditor::Action::Continue, m_date);
    m_editor->setFirstField(PanelEditor::Action::Modify, m_tire);
    // Only "添加" dates the record; the further records of continuous entry start empty.
    m_editor->setDefaults([this] {
        // Today's date at 00:00, so no time of day is kept.
        tbl1.fieldByName(QStringLiteral("登记日期")).setValue(QDateTime(QDate::currentDate(), QTime(0, 0)));
    });

    m_editor->connectButtons(button(QStringLiteral("添加")), button(QStringLiteral("删除")), button(QStringLiteral("修改")),
                             [this] { m_placed = true; });
    connect(button(QStringLiteral("退出")), &QPushButton::clicked, this, &ListWindow::closeWindow);
    connect(confirm, &QPushButton::clicked, this, [this] { prompts::guarded([this] { m_editor->confirm(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { prompts::guarded([this] { m_editor->cancelEdit(); }); });
    connect(m_brands, &QPushButton::clicked, this, &frmltdj::editBrands);
}

QPushButton *frmltdj::button(const QString &caption) const
{
    // Returns null when no button carries that caption as its object name.
    return findChild<QPushButton *>(caption);
}

// Returns the first descendant of the panel bound to the column, in findChildren order, or null
// when none is.
QWidget *frmltdj::control(const QString &column) const
{
    for (auto *w : m_panel->findChildren<QWidget *>()) {
        // The controls are of several widget classes, so each one is checked through its
        // BoundControl side.
        if (auto *bound = dynamic_cast<BoundControl *>(w); bound && bound->fieldName() == column)
            return w;
    }
    return nullptr;
}

void frmltdj::openLists()
{
    // Each list opens only if closed, so showEvent can call this on every show.
    if (!tbl1.isOpen())
        tbl1.open();
    if (!qryplates.isOpen()) {
        qryplates.open();
        // The plate lookup is set only when its query is first opened.
        m_plate->setLookup(qryplates, QStringLiteral("车牌号码"));
    }
    if (!qryltcp.isOpen())
        fillBrands();
}

void frmltdj::fillBrands()
{
    // Close, then open, so that a call made while the query is already open still rereads ltcp and
    // sees brands the dialog added.
    qryltcp.close();
    qryltcp.open();
    m_brand->setLookup(qryltcp, QStringLiteral("轮胎厂牌"));
}

void frmltdj::showEvent(QShowEvent *event)
{
    ListWindow::showEvent(event);
    prompts::guarded([this] { openLists(); });
}

void frmltdj::resizeEvent(QResizeEvent *event)
{
    ListWindow::resizeEvent(event);
    // The panel starts in the middle; once it has been shown it stays where the user drags it.
    if (!m_placed)
        PanelEditor::recentre(m_panel, size());
}

void frmltdj::editBrands()
{
    prompts::guarded([this] {
        {
            // The dialog is scoped to this block, so it and its own tbl1 are gone before the
            // brands are reread. window() puts the modal dialog over the top-level window.
            frmltcp brands(m_data, window());
            brands.exec();
        }
        // The pending tire record keeps its state and what was typed.
        fillBrands();
    });
}
