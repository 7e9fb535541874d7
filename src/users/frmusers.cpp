/*
 * Lets an administrator add users, reset their passwords and remove them, all through a UserStore
 * on the given connection. Each button handler reads the name edit, checks the logged-in user's
 * rights and the inputs, asks for confirmation, then calls the store, which checks again inside
 * its own transaction. Every refusal goes through allowed, which shows its text and, when the
 * rights are gone, closes the dialog and emits rightsLost. Choosing a table row copies its name
 * into the name edit, and reload rebuilds the table after each change.
 */
#include "frmusers.h"
#include "prompts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

frmusers::frmusers(Connection &connection, const LoginUser &self, QWidget *parent)
    : QDialog(parent), m_store(connection), m_self(self)
{
    setWindowTitle(QStringLiteral("用户管理"));

    list = new QTableWidget(0, 2, this);
    list->setHorizontalHeaderLabels({QStringLiteral("用户名"), QStringLiteral("管理员")});
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    list->setMinimumSize(260, 240);

    nameEdit = new QLineEdit(this);
    // The same limit UserStore::add checks with name.size(); both count UTF-16 units.
    nameEdit->setMaxLength(UserStore::MaxNameLength);
    password1 = new QLineEdit(this);
    password2 = new QLineEdit(this);
    for (QLineEdit *e : {password1, password2})
        e->setEchoMode(QLineEdit::Password);
    administrator = new QCheckBox(QStringLiteral("管理员（可管理用户）"), this);
    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("用户名"), this), 0, 0);
    fields->addWidget(nameEdit, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("密码"), this), 1, 0);
    fields->addWidget(password1, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("确认密码"), this), 2, 0);
    fields->addWidget(password2, 2, 1);
    fields->addWidget(administrator, 3, 1);

    addButton = new QPushButton(QStringLiteral("添加用户"), this);
    resetButton = new QPushButton(QStringLiteral("重置密码"), this);
    removeButton = new QPushButton(QStringLiteral("删除用户"), this);
    closeButton = new QPushButton(QStringLiteral("关闭"), this);
    // With autoDefault off, no button becomes the default when it takes focus, so Enter in a field
    // does not press the button that last had focus.
    for (QPushButton *b : {addButton, resetButton, removeButton, closeButton})
        b->setAutoDefault(false);
    auto *buttons = new QVBoxLayout;
    buttons->addLayout(fields);
    buttons->addSpacing(8);
    buttons->addWidget(addButton);
    buttons->addWidget(resetButton);
    buttons->addWidget(removeButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);

    connect(addButton, &QPushButton::clicked, this, &frmusers::addUser);
    connect(resetButton, &QPushButton::clicked, this, &frmusers::resetPassword);
    connect(removeButton, &QPushButton::clicked, this, &frmusers::removeUser);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // Only column 0 is read, whichever cell of the row was chosen; clearing the selection leaves
    // the edit as it was.
    connect(list, &QTableWidget::itemSelectionChanged, this, [this] {
        const QList<QTableWidgetItem *> chosen = list->selectedItems();
        if (!chosen.isEmpty())
            nameEdit->setText(list->item(chosen.first()->row(), 0)->text());
    });

    // Selecting the logged-in user's row fires the selection handler above, so the dialog opens
    // with that name already in the edit.
    reload(m_self.name);
}

void frmusers::reload(const QString &select)
{
    const QList<UserStore::User> users = m_store.users();
    // setRowCount keeps the existing rows and drops or adds rows at the end; setItem then replaces
    // every remaining cell.
    list->setRowCount(int(users.size()));
    for (int r = 0; r < users.size(); ++r) {
        list->setItem(r, 0, new QTableWidgetItem(users[r].name));
        list->setItem(r, 1, new QTableWidgetItem(users[r].administrator ? QStringLiteral("是") : QString()));
        // The match is exact and case-sensitive; selectRow comes after both cells of the row
        // exist, because the selection handler reads column 0.
        if (users[r].name == select)
            list->selectRow(r);
    }
}

QString frmusers::typedName()
{
    const QString name = nameEdit->text().trimmed();
    if (name.isEmpty())
        prompts::plain(QStringLiteral("用户名不能为空"));
    return name;
}

bool frmusers::passwordsAgree()
{
    if (password1->text() == password2->text())
        return true;
    prompts::plain(QStringLiteral("两次输入密码不一样"));
    password2->setFocus();
    return false;
}

void frmusers::clearPasswords()
{
    password1->clear();
    password2->clear();
}

bool frmusers::confirm(const QString &question)
{
    return prompts::ask(QStringLiteral("确认"), question, prompts::Icon::Question, prompts::Buttons::YesNo)
           == prompts::Answer::Yes;
}

namespace {

// The message of a refusal; empty for none.
QString refusalText(UserStore::Refusal refusal)
{
    switch (refusal) {
    case UserStore::Refusal::None: return {};
    case UserStore::Refusal::BlankName: return QStringLiteral("用户名不能为空");
    case UserStore::Refusal::LongName: return QStringLiteral("用户名不能超过50个字符");
    case UserStore::Refusal::Duplicate: return QStringLiteral("该用户已存在");
    case UserStore::Refusal::NoSuchUser: return QStringLiteral("没有该用户");
    case UserStore::Refusal::LastAdministrator: return QStringLiteral("不能删除最后一个管理员");
    case UserStore::Refusal::Self: return QStringLiteral("不能删除当前登录的用户");
    case UserStore::Refusal::NotAdministrator: return QStringLiteral("您已不是管理员，不能管理用户。");
    }
    // Reached only for a value outside the listed cases, which gives no text.
    return {};
}

} // namespace

bool frmusers::stillAdministrator()
{
    // Told before any question; the store decides again under its lock.
    return allowed(UserStore::administers(m_store.users(), m_self.name) ? UserStore::Refusal::None
                                                                          : UserStore::Refusal::NotAdministrator);
}

bool frmusers::allowed(UserStore::Refusal refusal)
{
    if (refusal == UserStore::Refusal::None)
        return true;
    prompts::plain(refusalText(refusal));
    // reject hides the dialog before rightsLost is emitted, so receivers find it already closed.
    if (refusal == UserStore::Refusal::NotAdministrator) {
        reject();
        emit rightsLost();
    }
    return false;
}

void frmusers::addUser()
{
    prompts::guarded([this] {
        if (!stillAdministrator())
            return;
        const QString name = typedName();
        if (name.isEmpty() || !passwordsAgree())
            return;
        // Refused before the question where it can be told already; the store decides again.
        if (UserStore::find(m_store.users(), name)) {
            allowed(UserStore::Refusal::Duplicate);
            return;
        }
        // The question comes after every check that can be made here, so the user is not asked
        // about an action already known to fail.
        if (!confirm(QStringLiteral("确定添加用户“%1”吗?").arg(name)))
            return;
        // The store checks the rights and the name again under its lock; a name another desk added
        // meanwhile comes back here as Duplicate.
        if (!allowed(m_store.add(name, password1->text(), administrator->isChecked(), m_self.name)))
            return;
        clearPasswords();
        // The box is cleared so the next addition starts as an ordinary user; reload(name) selects
        // the new row, which puts its name back in the edit.
        administrator->setChecked(false);
        reload(name);
        prompts::plain(QStringLiteral("用户添加成功"));
    });
}

void frmusers::resetPassword()
{
    prompts::guarded([this] {
        if (!stillAdministrator())
            return;
        const QString name = typedName();
        if (name.isEmpty())
            return;
        // find tries an exact match first, then any letter case: typing "zhang" finds a row
        // "Zhang" when no exact "zhang" exists.
        const std::optional<UserStore::User> user = UserStore::find(m_store.users(), name);
        if (!user) {
            allowed(UserStore::Refusal::NoSuchUser);
            return;
        }
        // Existence is checked before the passwords, so a missing user is reported even when the
        // two entries differ.
        if (!passwordsAgree())
            return;
        // From here on the stored spelling is used, so the question and the reset name the row as
        // the table holds it.
        const QString stored = user->name;
        if (!confirm(QStringLiteral("确定重置用户“%1”的密码吗?").arg(stored)))
            return;
        if (!allowed(m_store.reset(stored, password1->text(), m_self.name)))
            return;
        clearPasswords();
        prompts::plain(QStringLiteral("密码重置成功"));
    });
}

void frmusers::removeUser()
{
    prompts::guarded([this] {
        if (!stillAdministrator())
            return;
        const QString name = typedName();
        if (name.isEmpty())
            return;
        // One snapshot serves both the refusal check and the lookup below.
        const QList<UserStore::User> users = m_store.users();
        if (!allowed(UserStore::removalRefusal(users, name, m_self.name)))
            return;
        // find cannot come back empty here: removalRefusal returns NoSuchUser in that case.
        const QString stored = UserStore::find(users, name)->name;
        if (!confirm(QStringLiteral("确定删除用户“%1”吗?").arg(stored)))
            return;
        if (!allowed(m_store.remove(stored, m_self.name)))
            return;
        // The edit is cleared and reload is called without a name to select, so no row is chosen
        // once the removed one is gone.
        nameEdit->clear();
        reload();
        prompts::plain(QStringLiteral("用户删除成功"));
    });
}
