/*
 * Lets the user pick, among one vehicle's papers (owner kind 车辆登记 with the plate as key), the
 * single paper a reminder is about. PaperList shows and manages the papers. The link button takes
 * the selected row's number from shown(), and showLinked reads the stored link back, labels it and
 * selects its row. addToReminders gives a reminder list window a button that opens this dialog
 * modally for the current reminder.
 */
#include "reminderpapers.h"
#include "connection.h"
#include "dataset.h"
#include "listwindow.h"
#include "paperlist.h"
#include "prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ReminderPapers::ReminderPapers(Connection &connection, qint64 reminder, const QString &plate, QWidget *parent)
    : QDialog(parent), m_connection(connection), m_reminder(reminder)
{
    setObjectName(QStringLiteral("reminderPapers"));
    setWindowTitle(QStringLiteral("提醒的相关附件"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("车辆 %1 的附件中，选出这条提醒所说的一份：").arg(plate), this));
    m_list = new PaperList(connection, this);
    m_list->setMinimumWidth(560);
    m_list->setOwner({QStringLiteral("车辆登记"), plate});
    layout->addWidget(m_list);
    m_linked = new QLabel(this);
    layout->addWidget(m_linked);
    m_link = new QPushButton(QStringLiteral("关联所选附件"), this);
    m_unlink = new QPushButton(QStringLiteral("取消关联"), this);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {m_link, m_unlink, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(m_link, &QPushButton::clicked, this, [this] {
        const int row = m_list->view()->currentRow();
        // Row is -1 when nothing is selected; checking against shown() also keeps the index inside
        // the papers vector.
        if (row < 0 || row >= int(m_list->shown().size())) {
            prompts::ask(windowTitle(), QStringLiteral("请先在列表中选择一份附件。"), prompts::Icon::Information,
                         prompts::Buttons::Ok);
            return;
        }
        linkTo(m_list->shown()[size_t(row)].id);
    });
    // Stores 0, which setReminderPaper treats as removing the link.
    connect(m_unlink, &QPushButton::clicked, this, [this] { linkTo(0); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // A paper removed or added here changes what the reminder can point at.
    connect(m_list, &PaperList::changed, this, &ReminderPapers::showLinked);
    showLinked();
}

void ReminderPapers::linkTo(qint64 paper)
{
    prompts::guarded([&] { papers::setReminderPaper(m_connection.handle(), m_reminder, paper); });
    // The label is read back from the database rather than set from paper, so it shows what was
    // stored even when the write failed.
    showLinked();
}

void ReminderPapers::showLinked()
{
    qint64 id = 0;
    // id stays 0 if the read fails, and no stored paper has number 0, so the reminder then shows
    // as not linked.
    prompts::guarded([&] { id = papers::reminderPaper(m_connection.handle(), m_reminder); });
    QString name;
    // A linked number that is not among the vehicle's shown papers leaves name empty and reads as
    // not linked.
    for (size_t i = 0; i < m_list->shown().size(); ++i)
        if (m_list->shown()[i].id == id) {
            name = m_list->shown()[i].name;
            m_list->view()->setCurrentRow(int(i));
        }
    m_linked->setText(name.isEmpty() ? QStringLiteral("这条提醒还没有关联附件。")
                                     : QStringLiteral("这条提醒关联的附件：%1").arg(name));
    // Unlinking is offered only while a linked paper is shown.
    m_unlink->setEnabled(!name.isEmpty());
}

void papers::addToReminders(ListWindow *window, Dataset &reminders, const QString &plateColumn)
{
    QPushButton *button = window->addRightButton(QStringLiteral("相关附件"));
    button->setObjectName(QStringLiteral("相关附件"));
    QObject::connect(button, &QPushButton::clicked, window, [window, &reminders, plateColumn] {
        prompts::guarded([&] {
            // A closed, empty or editing dataset has no settled current reminder to link.
            if (!reminders.isOpen() || reminders.isEmpty() || reminders.isEditing()) {
                prompts::ask(QStringLiteral("相关附件"), QStringLiteral("请先选择一条提醒。"), prompts::Icon::Information,
                             prompts::Buttons::Ok);
                return;
            }
            // recNo is 1-based, while rowIdentity takes the 0-based row.
            const qint64 reminder = reminders.rowIdentity(reminders.recNo() - 1);
            const QString plate = reminders.fieldByName(plateColumn).asString().trimmed();
            // A negative identity is refused along with a missing plate.
            if (plate.isEmpty() || reminder < 0) {
                prompts::ask(QStringLiteral("相关附件"), QStringLiteral("这条提醒没有车牌号码，无法选择车辆的附件。"),
                             prompts::Icon::Information, prompts::Buttons::Ok);
                return;
            }
            // The dialog lives on the stack; exec blocks until it is closed.
            ReminderPapers dialog(*reminders.connection(), reminder, plate, window);
            dialog.exec();
        });
    });
}
