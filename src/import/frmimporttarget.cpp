/*
 * Asks which list imported rows go into. It shows the vehicle, driver and violation registers,
 * each expense kind's title and the two maintenance lists, with the first row preselected.
 * Accepting, by "确定" or by a double click, emits targetChosen with the current item's title, and
 * only when an item is current.
 */
#include "frmimporttarget.h"
#include "feekinds.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

frmimporttarget::frmimporttarget(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmimporttarget"_s);
    setWindowTitle(u"导入数据"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"请选择要导入到哪个列表："_s, this));
    m_list = new QListWidget(this);
    m_list->addItems(targets());
    m_list->setCurrentRow(0);
    // The list is tall enough to show every title without scrolling: one row's height times the
    // number of titles, plus a small margin.
    m_list->setMinimumHeight(m_list->sizeHintForRow(0) * int(targets().size()) + 8);
    layout->addWidget(m_list);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(u"确定"_s, this);
    auto *cancel = new QPushButton(u"取消"_s, this);
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(this, &QDialog::accepted, this, [this] {
        if (!chosen().isEmpty())
            emit targetChosen(chosen());
    });
}

// The order here is the order shown; importTarget in importbutton.cpp matches each of these titles
// by its text.
QStringList frmimporttarget::targets()
{
    QStringList titles{u"车辆登记"_s, u"驾驶人员"_s, u"违章登记"_s};
    for (const FeeKindInfo &kind : feeKinds())
        titles << kind.title;
    titles << u"保养项目"_s << u"保养计划"_s;
    return titles;
}

QString frmimporttarget::chosen() const
{
    // Empty when no row is current, which keeps the accepted handler from emitting targetChosen.
    return m_list->currentItem() ? m_list->currentItem()->text() : QString();
}
