/*
 * Builds the restore window from the shared copy-window layout and connects its browse and start
 * buttons. browse fills the path field from a file dialog, and startRestore checks things in a
 * fixed order before anything is overwritten: a path was chosen, it ends in ".cars", the user
 * confirms, and the user logged in is still an administrator according to the database as it
 * stands now. Only then does the connection restore the file. When the restore succeeds the
 * program ends, because the database it had open has been replaced.
 */
#include "restorefrm.h"
#include "backupfrm.h"
#include "connection.h"
#include "dberror.h"
#include "program.h"
#include "prompts.h"
#include "settings.h"

#include <QLineEdit>
#include <QPushButton>

restorefrm::restorefrm(Connection &connection, const LoginUser &self, QWidget *parent)
    : QWidget(parent), m_connection(connection), m_self(self)
{
    setObjectName(QStringLiteral("restorefrm"));
    setWindowTitle(QStringLiteral("数据恢复"));
    const CopyWindowParts parts = buildCopyWindow(
        this, QStringLiteral("数据恢复"), QStringLiteral("数据恢复是将备份的数据文件来覆盖现在的数据库文件，现在数据将丢失！"),
        QStringLiteral("请选择恢复路径及文件名："), QStringLiteral("开始恢复"));
    pathEdit = parts.path;
    browseButton = parts.browse;
    startButton = parts.start;
    closeButton = parts.close;
    pathEdit->setEnabled(false);
    connect(browseButton, &QPushButton::clicked, this, &restorefrm::browse);
    connect(startButton, &QPushButton::clicked, this, &restorefrm::startRestore);
}

void restorefrm::browse()
{
    // The dialog uses the backup window's file filter and starts in the backup folder from the
    // settings. A cancelled dialog returns an empty name, so the path chosen before is kept.
    const QString name = prompts::openFile(QString::fromUtf8(backupfrm::Filter), settings::folder(QStringLiteral("backup")));
    if (!name.isEmpty())
        pathEdit->setText(name);
}

void restorefrm::startRestore()
{
    const QString caption = QStringLiteral("提示");
    const QString path = pathEdit->text();
    if (path.isEmpty()) {
        prompts::ask(caption, QStringLiteral("选择恢复路径及文件名！"), prompts::Icon::Warning, prompts::Buttons::Ok);
        return;
    }
    const QString wrongFile = QStringLiteral("请选择正确的备份文件！");
    // The extension check ignores case, so "DATA.CARS" passes. The file's contents are judged only
    // by restoreFrom, which can still answer WrongFile.
    if (!path.endsWith(QStringLiteral(".cars"), Qt::CaseInsensitive)) {
        prompts::ask(caption, wrongFile, prompts::Icon::Warning, prompts::Buttons::Ok);
        return;
    }
    if (prompts::ask(caption, QStringLiteral("恢复数据将导致现在的数据文件被覆盖，你确认吗？"), prompts::Icon::Question,
                     prompts::Buttons::YesNo)
        != prompts::Answer::Yes)
        return;
    // As the database stands now: another desk may have removed the user's rights.
    bool administrator = false;
    try {
        // Failing to read the users counts as a failed restore and stops before anything is
        // overwritten. The user is not treated as a non-administrator in that case.
        administrator = UserStore::administers(UserStore(m_connection).users(), m_self.name);
    } catch (const DbError &) {
        prompts::ask(caption, QStringLiteral("恢复失败！"), prompts::Icon::Error, prompts::Buttons::Ok);
        return;
    }
    if (!administrator) {
        prompts::ask(caption, QStringLiteral("只有管理员才能恢复数据！"), prompts::Icon::Warning, prompts::Buttons::Ok);
        return;
    }
    // On Done the success message is shown first and program::end() runs after it, so the user
    // learns to restart before the program stops.
    switch (m_connection.restoreFrom(path)) {
    case Connection::Restore::WrongFile:
        prompts::ask(caption, wrongFile, prompts::Icon::Warning, prompts::Buttons::Ok);
        return;
    case Connection::Restore::Failed:
        prompts::ask(caption, QStringLiteral("恢复失败！"), prompts::Icon::Error, prompts::Buttons::Ok);
        return;
    case Connection::Restore::Done:
        prompts::ask(caption, QStringLiteral("恢复成功，请重新启动本软件！"), prompts::Icon::Information, prompts::Buttons::Ok);
        program::end();
        return;
    }
}
