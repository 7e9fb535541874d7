/*
 * Builds the accident editor over the shared accident query. Each field control is bound to its
 * column of the accident data source and stored in m_controls under that column name, which is how
 * control() finds it. A grid of label and control pairs sits to the left of a column of the
 * dialog's three buttons. Controls made by the edit helper, plus the plate box and the date box,
 * become stops of one EnterChain; memos do not. After the layout the tab order is set control by
 * control, and focus starts on the plate box.
 */
#include "frmaccidentadd.h"
#include "paperlist.h"
#include "datamodule.h"
#include "dbcontrols.h"
#include "enterchain.h"
#include "vehiclestate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmaccidentadd::frmaccidentadd(frmdata &data, QWidget *parent)
    : EditorDialog(&data.qryaccident, QStringLiteral("交通事故管理"), parent)
{
    // A fixed-size dialog with a title, system menu, close and minimize buttons; no maximize flag
    // is given.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setFailureMessages(QStringLiteral("日期格式不对"), QStringLiteral("日期格式不对"));

    // The plate list goes through the shared scratch query, which stays open.

    DataSource *source = &data.dsaccident;
    // The chain is parented to the dialog, so it lives and dies with it.
    auto *enter = new EnterChain(this);
    // Captures source, enter and m_controls by reference; it is only called inside this
    // constructor, while they all exist.
    auto edit = [&](const char *column) {
        auto *e = new DbEdit;
        e->bind(source, QString::fromUtf8(column));
        e->setMinimumWidth(120);
        // Every single-line edit becomes a stop of the chain, in the order it is created.
        enter->stop(e);
        m_controls.insert(QString::fromUtf8(column), e);
        return e;
    };
    auto memo = [&](const char *column) {
        auto *m = new DbMemo;
        m->bind(source, QString::fromUtf8(column));
        // Three text lines plus 12 pixels: a 17-pixel line spacing gives a 63-pixel memo.
        m->setFixedHeight(m->fontMetrics().lineSpacing() * 3 + 12);
        // Memos are registered for control() but are not chain stops.
        m_controls.insert(QString::fromUtf8(column), m);
        return m;
    };
    auto *plate = new DbComboBox(DbComboBox::Style::Editable);
    // The choices are filled from data.qry before the box is bound to its column.
    vehiclestate::offerPlates(plate, data.qry);
    plate->bind(source, QStringLiteral("车牌号码"));
    plate->setMinimumWidth(120);
    enter->stop(plate);
    m_controls.insert(QStringLiteral("车牌号码"), plate);
    // An impossible date is one more failed post here, reported as every other.
    auto *when = new DbDateEdit;
    when->setCheckedOnPost(true);
    when->bind(source, QStringLiteral("发生时间"));
    enter->stop(when);
    m_controls.insert(QStringLiteral("发生时间"), when);

    // All are held as plain QWidget pointers because the layout and tab order need nothing more.
    QWidget *type = edit("车辆类型"), *driver = edit("驾驭员"), *unit = edit("所属部门"), *place = edit("发生地点"),
            *confirmer = edit("事故确认者"), *summary = memo("事故概要"), *damage = memo("损坏程度"),
            *company = edit("公司暂时负担金额"), *insurer = edit("保险理赔金额"), *own = edit("本人负担金额"),
            *compensation = edit("对方赔偿金额"), *settlement = memo("和解内容"), *name = edit("对方姓名"),
            *age = edit("对方年龄"), *address = edit("对方住址"), *work = edit("对方上班地点"),
            *phone = edit("对方电话"), *otherPlate = edit("对方车牌号码"), *otherType = edit("对方车辆类型"),
            *otherDamage = memo("对方损坏程度"), *advance = edit("公司给对方的暂时负担金额"),
            *otherShare = edit("对方负担金额"), *balance = edit("本公司负担差额(相抵)"), *remarks = memo("备注");

    // Four label and control pairs per row at most; full-width rows span them all.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int row = 0;
    // Each pair fills two grid columns, label then control: four pairs use columns 0 to 7, and
    // three pairs leave 6 and 7 empty.
    auto line = [&](const QList<std::pair<const char *, QWidget *>> &pairs) {
        int col = 0;
        for (const auto &[label, w] : pairs) {
            auto *l = new QLabel(QString::fromUtf8(label));
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(l, row, col);
            grid->addWidget(w, row, col + 1);
            col += 2;
        }
        ++row;
    };
    auto wide = [&](const char *label, QWidget *w) {
        auto *l = new QLabel(QString::fromUtf8(label));
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(l, row, 0);
        // The control starts at column 1 and spans 7 columns, reaching column 7 like the widest
        // four-pair row.
        grid->addWidget(w, row, 1, 1, 7);
        ++row;
    };
    line({{"车牌号码", plate}, {"车辆类型", type}, {"驾驶员", driver}, {"所属部门", unit}});
    line({{"发生时间", when}, {"发生地点", place}, {"事故确认者", confirmer}});
    wide("事故概要", summary);
    wide("损坏程度", damage);
    line({{"公司暂时负担金额", company}, {"保险理赔金额", insurer}});
    line({{"本人负担金额", own}, {"对方赔偿金额", compensation}});
    wide("和解内容", settlement);
    line({{"对方姓名", name}, {"对方年龄", age}});
    wide("对方住址", address);
    line({{"对方上班地点", work}, {"对方电话", phone}});
    line({{"对方车牌号码", otherPlate}, {"对方车辆类型", otherType}});
    wide("对方损坏程度", otherDamage);
    line({{"公司给对方暂时负担金额", advance}, {"对方负担金额", otherShare}, {"本公司负担差额(相抵)", balance}});
    wide("备注", remarks);

    // The buttons leave the bottom row for a column at the right: the confirming one at
    // the top, "取消" near the bottom.
    auto *buttons = new QVBoxLayout;
    // All three buttons get the same 90 by 60 size before they are placed.
    for (QPushButton *b : {confirmButton(), saveButton(), cancelButton()})
        b->setFixedSize(90, 60);
    buttons->addWidget(confirmButton());
    buttons->addWidget(saveButton());
    // The stretch pushes the cancel button down; the 12 pixels below it keep it off the bottom
    // edge.
    buttons->addStretch();
    buttons->addWidget(cancelButton());
    buttons->addSpacing(12);
    // The layout is installed on fieldsArea(); stretch factor 1 gives the grid any spare width
    // while the buttons keep their fixed size.
    auto *sides = new QHBoxLayout(fieldsArea());
    sides->setContentsMargins(0, 0, 0, 0);
    sides->setSpacing(16);
    sides->addLayout(grid, 1);
    sides->addLayout(buttons);

    const QList<QWidget *> order{plate, name, age, address, otherPlate, type, driver, unit, place, confirmer,
                                 summary, damage, company, insurer, own, settlement, compensation, work, phone,
                                 otherType, otherDamage, advance, otherShare, remarks, balance, when,
                                 confirmButton(), saveButton(), cancelButton()};
    // Links each widget to the next: 29 widgets give 28 setTabOrder calls, ending on the cancel
    // button.
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    papers::addToEditor(this, QStringLiteral("事故管理"));
    // Focus starts on the plate box when the dialog opens.
    plate->setFocus();
}
