/*
 * Builds the driver editor over the shared driver query from a table of field descriptions. Each
 * description yields one bound control, its label, a grid cell, an Enter stop and a tab position,
 * and the control is kept by column in m_controls for control(). The first 24 fields sit three
 * pairs to a row in eight rows, and the remaining two span the width below them. Tab order runs
 * through every field and then the confirm, save and cancel buttons, and focus starts on the first
 * field.
 */
#include "frmdriversadd.h"
#include "paperlist.h"
#include "datamodule.h"
#include "dbcontrols.h"
#include "enterchain.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

frmdriversadd::frmdriversadd(frmdata &data, QWidget *parent)
    : EditorDialog(&data.qrydrivers, QStringLiteral("驾驶人员"), parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint);
    // The same text is given for both failures.
    setFailureMessages(QStringLiteral("日期格式不对"), QStringLiteral("日期格式不对"));
    setStyleSheet(QStringLiteral(
        "frmdriversadd, QWidget#fields { background: white; }"
        "QLineEdit, QComboBox, QDateEdit, QPlainTextEdit { border: none; border-bottom: 1px solid #00007F;"
        " color: #00007F; background: white; padding: 1px 2px; }"
        "QPlainTextEdit { border: 1px solid #00007F; }"
));
    // Naming the fields area lets the style sheet's QWidget#fields selector paint it white as
    // well.
    fieldsArea()->setObjectName(QStringLiteral("fields"));

    // Kind picks the control type. The items are used only for Combo, where they are the drop-down
    // choices.
    enum class Kind { Edit, Combo, Date, Memo };
    struct Item {
        const char *label;
        const char *column;
        Kind kind;
        QStringList items;
    };
    // The label is what the form shows and the column is the field it binds, and these differ for
    // some fields: e.g. 入职时间 binds 何年参加工作 and 驾驶证号 binds 驾驭证号.
    const QList<Item> items{
        {"姓名", "姓名", Kind::Edit, {}},
        {"性别", "性别", Kind::Combo, {QStringLiteral("男"), QStringLiteral("女")}},
        {"出生日期", "出生日期", Kind::Date, {}},
        {"民族", "民族", Kind::Combo,
         {QStringLiteral("汉族"), QStringLiteral("回族"), QStringLiteral("满族"), QStringLiteral("藏族"),
          QStringLiteral("朝鲜族"), QStringLiteral("外籍")}},
        {"籍贯", "籍贯", Kind::Edit, {}},
        {"学历", "学历", Kind::Combo,
         {QStringLiteral("小学"), QStringLiteral("初中"), QStringLiteral("高中"), QStringLiteral("职高"),
          QStringLiteral("中专"), QStringLiteral("大专"), QStringLiteral("本科"), QStringLiteral("硕士"),
          QStringLiteral("博士")}},
        {"血型", "血型", Kind::Combo, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("AB"), QStringLiteral("O")}},
        {"性格", "性格", Kind::Combo,
         {QStringLiteral("外向"), QStringLiteral("内向"), QStringLiteral("忧郁"), QStringLiteral("开朗")}},
        {"婚否", "婚否", Kind::Combo, {QStringLiteral("已"), QStringLiteral("未")}},
        {"身份证号", "身份证", Kind::Edit, {}},
        {"户口所在地", "户口", Kind::Edit, {}},
        {"驾龄", "驾龄", Kind::Edit, {}},
        {"入职时间", "何年参加工作", Kind::Date, {}},
        {"驾驶证号", "驾驭证号", Kind::Edit, {}},
        {"档案号", "档案号", Kind::Edit, {}},
        {"准驾车型", "准驾车型", Kind::Combo,
         {QStringLiteral("A"), QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B"), QStringLiteral("B1"),
          QStringLiteral("B2"), QStringLiteral("BD"), QStringLiteral("BE"), QStringLiteral("E")}},
        {"发证机关", "发证机关", Kind::Edit, {}},
        {"领证日期", "领证日期", Kind::Date, {}},
        {"证件有效期", "证件有效期", Kind::Edit, {}},
        {"从业资格证号", "从业资格证号", Kind::Edit, {}},
        {"从业资格证种类", "从业资格证种类", Kind::Combo, {QStringLiteral("货物运输"), QStringLiteral("大型客车")}},
        {"家庭住址", "单位或住址", Kind::Edit, {}},
        {"联系电话", "联系电话", Kind::Edit, {}},
        {"年审记录", "年检审记录", Kind::Edit, {}},
        {"备注", "备注", Kind::Edit, {}},
        {"个人简历", "个人简历", Kind::Memo, {}},
    };

    DataSource *source = &data.dsdrivers;
    auto *grid = new QGridLayout(fieldsArea());
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    auto *enter = new EnterChain(this);
    QList<QWidget *> order;
    // The position in items decides the layout, because index 24 is the cutoff. An item inserted
    // before 备注 would push the remarks into the three-per-row block.
    for (int i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        const QString column = QString::fromUtf8(item.column);
        QWidget *w = nullptr;
        switch (item.kind) {
        case Kind::Edit: {
            auto *e = new DbEdit(fieldsArea());
            e->bind(source, column);
            w = e;
            break;
        }
        case Kind::Combo: {
            // Editable, so a value outside the list can still be typed.
            auto *c = new DbComboBox(DbComboBox::Style::Editable, fieldsArea());
            c->setItems(item.items);
            c->bind(source, column);
            w = c;
            break;
        }
        case Kind::Date: {
            auto *d = new DbDateEdit(fieldsArea());
            d->bind(source, column);
            w = d;
            break;
        }
        case Kind::Memo: {
            auto *m = new DbMemo(fieldsArea());
            m->bind(source, column);
            // Five text lines of height plus 12 pixels.
            m->setFixedHeight(m->fontMetrics().lineSpacing() * 5 + 12);
            w = m;
            break;
        }
        }
        // Keyed by the bound column, not the label, so control() must be given the column name.
        m_controls.insert(column, w);
        order << w;
        // Enter stops follow the same order as the items.
        enter->moveOn(w);
        auto *label = new QLabel(QString::fromUtf8(item.label), fieldsArea());
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (i < 24) {
            // Rows of three label and control pairs.
            const int row = i / 3, col = (i % 3) * 2;
            w->setMinimumWidth(150);
            // Example: i = 7 gives row 2 and col 2, so the label goes in grid column 2 and the
            // control in column 3. Columns run from 0 to 5.
            grid->addWidget(label, row, col);
            grid->addWidget(w, row, col + 1);
        } else {
            // The remarks and the résumé across the whole width.
            const int row = 8 + (i - 24);
            // Rows start at 8, just below the eight rows of pairs, so i = 25 lands on row 9. The
            // memo's label is top-aligned so that it sits beside its first line.
            grid->addWidget(label, row, 0, item.kind == Kind::Memo ? Qt::AlignTop | Qt::AlignRight : Qt::AlignRight);
            // The control spans one row and five columns, 1 through 5, which is the width of three
            // pairs.
            grid->addWidget(w, row, 1, 1, 5);
        }
    }
    // The dialog's buttons close the tab chain after the last field.
    order << confirmButton() << saveButton() << cancelButton();
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    papers::addToEditor(this, QStringLiteral("驾驶人员"));
    // The first entry is the 姓名 edit.
    order.first()->setFocus();
}
