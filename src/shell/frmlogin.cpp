/*
 * Builds and runs the login dialog: a user combo box and password on a left panel, a
 * change-password panel stacked over it, buttons on the right and a wait line beneath both. The
 * constructor opens the dialog's own connection and fills the user list from 工作人员. loginCheck and
 * changePassword each look the typed name up again through the same m_query, ask the throttle
 * before and after checking the password through m_store, and share mustWait and showWait, which
 * drive the wait line. A first login with the administrator's initial password sets m_mustChange
 * and goes through the change panel, whose success calls logInAs. done ends the program unless
 * m_loggedIn was set first.
 */
#include "frmlogin.h"
#include "datamodule.h"
#include "dberror.h"
#include "program.h"
#include "prompts.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

// The title bar carries only a title (CustomizeWindowHint with WindowTitleHint alone), so the
// dialog is left through 退出, Esc or a login, all of which reach done.
frmlogin::frmlogin(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_connection(QStringLiteral("frmlogin")),
      m_query(&m_connection, QStringLiteral("qrylogin"), this)
{
    setWindowTitle(QStringLiteral("用户登录"));

    // The left panel.
    auto *loginPanel = new QWidget(this);
    userList = new QComboBox(loginPanel);
    userList->setEditable(true);
    // Typed names never become list entries; loginCheck reads currentText, so an unlisted name
    // still reaches the lookup and gets 没有该用户.
    userList->setInsertPolicy(QComboBox::NoInsert);
    // A typed prefix of a listed name is completed in place in the edit field.
    userList->completer()->setCompletionMode(QCompleter::InlineCompletion);
    userList->setMinimumWidth(170);
    password = new QLineEdit(loginPanel);
    password->setEchoMode(QLineEdit::Password);
    // Whether the hint is visible is decided at the end of the constructor by
    // initialPasswordInPlace, not here.
    hint = new QLabel(QStringLiteral("管理员初始密码：%1").arg(QString::fromLatin1(AdminInitialPassword)), loginPanel);
    hint->setStyleSheet(QStringLiteral("color: #1E4F8C;"));
    auto *loginGrid = new QGridLayout(loginPanel);
    loginGrid->addWidget(new QLabel(QStringLiteral("用户名"), loginPanel), 0, 0);
    loginGrid->addWidget(userList, 0, 1);
    loginGrid->addWidget(new QLabel(QStringLiteral("密码"), loginPanel), 1, 0);
    loginGrid->addWidget(password, 1, 1);
    loginGrid->addWidget(hint, 2, 0, 1, 2);
    // Below both panels, so that the password change shows it too.
    waitLine = new QLabel(this);
    waitLine->setStyleSheet(QStringLiteral("color: #B00000;"));
    waitLine->hide();
    // Every half second showWait recomputes the remaining seconds, so the wait line counts down
    // while nobody types, and hides itself when the wait is over or nothing is waiting.
    auto *countdown = new QTimer(this);
    connect(countdown, &QTimer::timeout, this, &frmlogin::showWait);
    countdown->start(500);

    // The change-password panel, lying over the left panel when shown.
    changePanel = new QWidget(this);
    changeUser = new QLineEdit(changePanel);
    oldPassword = new QLineEdit(changePanel);
    newPassword1 = new QLineEdit(changePanel);
    newPassword2 = new QLineEdit(changePanel);
    // Only the three password fields are masked; changeUser shows the name in plain text.
    for (QLineEdit *e : {oldPassword, newPassword1, newPassword2})
        e->setEchoMode(QLineEdit::Password);
    changeOk = new QPushButton(QStringLiteral("确定"), changePanel);
    changeCancel = new QPushButton(QStringLiteral("取消"), changePanel);
    auto *changeGrid = new QGridLayout(changePanel);
    changeGrid->addWidget(new QLabel(QStringLiteral("用户名"), changePanel), 0, 0);
    changeGrid->addWidget(changeUser, 0, 1);
    changeGrid->addWidget(new QLabel(QStringLiteral("原密码"), changePanel), 1, 0);
    changeGrid->addWidget(oldPassword, 1, 1);
    changeGrid->addWidget(new QLabel(QStringLiteral("新密码1"), changePanel), 2, 0);
    changeGrid->addWidget(newPassword1, 2, 1);
    changeGrid->addWidget(new QLabel(QStringLiteral("新密码2"), changePanel), 3, 0);
    changeGrid->addWidget(newPassword2, 3, 1);
    auto *changeButtons = new QHBoxLayout;
    changeButtons->addStretch();
    changeButtons->addWidget(changeOk);
    changeButtons->addWidget(changeCancel);
    changeGrid->addLayout(changeButtons, 4, 0, 1, 2);

    auto *left = new QStackedLayout;
    // StackAll keeps both panels laid out at the same place; the change panel, raised and with its
    // own background, covers the login fields when shown instead of letting them show through.
    left->setStackingMode(QStackedLayout::StackAll);
    left->addWidget(loginPanel);
    left->addWidget(changePanel);
    changePanel->setAutoFillBackground(true);
    changePanel->hide();

    okButton = new QPushButton(QStringLiteral("确定"), this);
    changeButton = new QPushButton(QStringLiteral("修改密码"), this);
    exitButton = new QPushButton(QStringLiteral("退出"), this);
    auto *right = new QVBoxLayout;
    right->addWidget(okButton);
    right->addWidget(changeButton);
    right->addWidget(exitButton);
    right->addStretch();

    auto *leftColumn = new QVBoxLayout;
    leftColumn->addLayout(left);
    leftColumn->addWidget(waitLine);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(leftColumn, 1);
    layout->addLayout(right);
    // The dialog takes the size its layouts ask for and cannot be resized, so showing the wait
    // line grows it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // With no auto-default button, Enter in a line edit is not taken by a button; the
    // returnPressed connections below decide what Enter does.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);

    // The chain runs from the buttons through the change panel to the login fields; the
    // change-panel fields take no focus while the panel is hidden.
    setTabOrder(okButton, exitButton);
    setTabOrder(exitButton, changeButton);
    setTabOrder(changeButton, oldPassword);
    setTabOrder(oldPassword, newPassword1);
    setTabOrder(newPassword1, newPassword2);
    setTabOrder(newPassword2, changeOk);
    setTabOrder(changeOk, changeCancel);
    setTabOrder(changeCancel, changeUser);
    setTabOrder(changeUser, password);
    setTabOrder(password, userList);

    connect(okButton, &QPushButton::clicked, this, &frmlogin::loginCheck);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(changeButton, &QPushButton::clicked, this, &frmlogin::showChangePanel);
    connect(changeOk, &QPushButton::clicked, this, &frmlogin::changePassword);
    connect(changeCancel, &QPushButton::clicked, this, [this] {
        // Cancelled, the initial password's login has not happened: it is asked again.
        m_mustChange.clear();
        changePanel->hide();
    });
    // Enter in the login password field always logs in; in the change fields it logs in too unless
    // a forced change is pending.
    for (QLineEdit *e : {password, oldPassword, newPassword1, newPassword2})
        connect(e, &QLineEdit::returnPressed, this, [this, e] {
            // While the initial password must be replaced, Enter in the panel confirms the change.
            if (!m_mustChange.isEmpty() && e != password)
                changePassword();
            else
                loginCheck();
        });

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // adjustSize first, so that rect() already has the final size when the dialog is centred
        // on the primary screen.
        adjustSize();
        move(screen->geometry().center() - rect().center());
    }
    // The fallback focus when the table has no users; replaced by the password field below when it
    // has one.
    okButton->setFocus();

    // The users, first one preselected.
    try {
        // A DbError from the connection or the query ends the program and returns with m_created
        // still false, so the caller skips exec.
        m_connection.setConnectionString(QLatin1String(frmdata::ConnectionString));
        // Names only: the passwords of users not yet migrated stay on disk.
        m_query.setSql(QStringLiteral("select 职员姓名 from 工作人员"));
        m_query.open();
    } catch (const DbError &) {
        prompts::ask(QStringLiteral("提示"), QStringLiteral("数据库连接错误,程序终止"), prompts::Icon::Error,
                     prompts::Buttons::Ok);
        program::end();
        return;
    }
    // Every user in table order; the first one preselected.
    for (m_query.first(); !m_query.eof(); m_query.next())
        userList->addItem(m_query.fieldByName(QStringLiteral("职员姓名")).asString());
    // The hint stays only while the administrator's initial password is in place.
    hint->setVisible(initialPasswordInPlace());
    // Rewound after the loop left the dataset at its end, so the first user can be preselected.
    m_query.first();
    if (!m_query.eof()) {
        userList->setEditText(m_query.fieldByName(QStringLiteral("职员姓名")).asString());
        // With a user name there, the password is what is typed next.
        password->setFocus();
    }
    // Reached only when the user list could be read.
    m_created = true;
}

// Looks the typed name up, refuses a name that still has to wait, checks the password, counts the
// outcome in the throttle, and then either opens the forced change or logs in. The wait is checked
// before the password, so a try during a wait is neither checked nor counted.
void frmlogin::loginCheck()
{
    prompts::guarded([this] {
        // The lookup takes a bound parameter; from here on the name read from the row is the one
        // passed to the store and the throttle.
        m_query.setSql(QStringLiteral("select 职员姓名 from 工作人员 where 职员姓名=:p1"));
        m_query.setParam(QStringLiteral("p1"), userList->currentText());
        m_query.open();
        if (m_query.recordCount() == 0) {
            prompts::plain(QStringLiteral("没有该用户"));
            return;
        }
        const QString name = m_query.fieldByName(QStringLiteral("职员姓名")).asString();
        if (mustWait(name))
            return;
        if (!m_store.checkPassword(name, password->text())) {
            throttle.failed(name);
            m_loggedIn = false;
            prompts::plain(QStringLiteral("密码不正确"));
            password->clear();
            password->setFocus();
            // Called again after the failure, so a wait that this failure has just started shows
            // at once.
            mustWait(name);
            return;
        }
        throttle.succeeded(name);
        // The initial password is known to everyone who has seen the dialog: its first login
        // sets a new one before the program goes on, where the database can be written.
        if (isInitialPassword(name, password->text()) && m_store.writable(name)) {
            m_mustChange = name;
            prompts::plain(QStringLiteral("首次使用初始密码登录，请设置新密码。"));
            changeUser->setText(name);
            // The old password is filled in from the login, so only the new one has to be typed
            // twice.
            oldPassword->setText(password->text());
            newPassword1->clear();
            newPassword2->clear();
            changePanel->show();
            changePanel->raise();
            newPassword1->setFocus();
            return;
        }
        logInAs(name);
    });
}

// m_loggedIn is set before accept because accept reaches done, which ends the program when it is
// still false.
void frmlogin::logInAs(const QString &name)
{
    m_mustChange.clear();
    m_user = LoginUser{name, m_store.isAdministrator(name)};
    m_loggedIn = true;
    accept();
}

// Only the administrator's name together with the initial password counts; another user typing the
// same text is not treated as using the initial password.
bool frmlogin::isInitialPassword(const QString &name, const QString &typed) const
{
    return name == QString::fromUtf8(UserStore::AdministratorName) && typed == QString::fromLatin1(AdminInitialPassword);
}

// Any database error counts as "not in place" and hides the hint.
bool frmlogin::initialPasswordInPlace()
{
    try {
        return m_store.stillHas(QString::fromUtf8(UserStore::AdministratorName), QString::fromLatin1(AdminInitialPassword));
    } catch (const DbError &) {
        return false; // the login's own check reports what is wrong
    }
}

// A name that may try again clears m_waiting and hides the line, even when the line was counting
// for another name. A name that must wait becomes the one the half-second timer counts for.
bool frmlogin::mustWait(const QString &name)
{
    if (throttle.secondsToWait(name) == 0) {
        // The line speaks of the name being tried.
        m_waiting.clear();
        waitLine->hide();
        return false;
    }
    m_waiting = name;
    showWait();
    return true;
}

void frmlogin::showWait()
{
    // For example, with 7 seconds left the line reads 请7秒后再试; once the throttle returns 0 the name
    // is forgotten and the line hidden.
    const int seconds = m_waiting.isEmpty() ? 0 : throttle.secondsToWait(m_waiting);
    if (seconds == 0) {
        m_waiting.clear();
        waitLine->hide();
        return;
    }
    waitLine->setText(QStringLiteral("密码错误次数过多，请%1秒后再试").arg(seconds));
    waitLine->show();
}

// Opened by hand, the panel starts with the combo box's current name; the password fields keep
// what they held, and m_mustChange stays empty, so a change made here does not log anyone in.
void frmlogin::showChangePanel()
{
    changeUser->setText(userList->currentText());
    changePanel->show();
    changePanel->raise();
}

// Uses the same lookup and the same throttle as a login, then checks in turn: the old password,
// that both new entries match, and the initial-password rules. It then stores the new password,
// refreshes the hint, and finishes a forced login.
void frmlogin::changePassword()
{
    prompts::guarded([this] {
        m_query.setSql(QStringLiteral("select 职员姓名 from 工作人员 where 职员姓名=:p1"));
        m_query.setParam(QStringLiteral("p1"), changeUser->text());
        m_query.open();
        // A user without a row, and a null password, never match the typed text.
        const QString name =
            m_query.recordCount() == 0 ? QString() : m_query.fieldByName(QStringLiteral("职员姓名")).asString();
        // The old password is a guess like a login: the same waits hold.
        if (!name.isEmpty() && mustWait(name))
            return;
        // An unknown name gets the same message as a wrong old password, and only known names are
        // counted in the throttle.
        if (name.isEmpty() || !m_store.checkOldPassword(name, oldPassword->text())) {
            if (!name.isEmpty())
                throttle.failed(name);
            prompts::plain(QStringLiteral("原密码错误,重试"));
            oldPassword->setFocus();
            if (!name.isEmpty())
                mustWait(name);
            return;
        }
        throttle.succeeded(name);
        if (newPassword1->text() != newPassword2->text()) {
            prompts::plain(QStringLiteral("两次输入密码不一样"));
            return;
        }
        // A change is required only for the user who was sent here by the initial-password login;
        // if the name field has been edited to another user, the change is an ordinary one.
        const bool required = !m_mustChange.isEmpty() && name == m_mustChange;
        // The administrator can never choose the initial password again. An empty new password is
        // refused only in a forced change, where it would leave the first login without a real
        // password.
        if (isInitialPassword(name, newPassword1->text()) || (required && newPassword1->text().isEmpty())) {
            prompts::plain(required ? QStringLiteral("新密码不能为空，也不能是初始密码") : QStringLiteral("新密码不能是初始密码"));
            newPassword1->setFocus();
            return;
        }
        m_store.setPassword(name, newPassword1->text());
        // After the administrator's change the initial password is gone, so the hint hides.
        hint->setVisible(initialPasswordInPlace());
        prompts::plain(QStringLiteral("密码修改成功"));
        changePanel->hide();
        if (required)
            logInAs(name);
    });
}

// The base class closes the dialog first; any way out other than logInAs, such as 退出 or Esc, then
// ends the program.
void frmlogin::done(int result)
{
    QDialog::done(result);
    // Leaving the dialog any other way than by logging in ends the program.
    if (!m_loggedIn)
        program::end();
}
