/*
 * Shows the "备份数据" window and copies the open database to a file the user picks. buildCopyWindow
 * lays out a body shared with the restore window and hands back its path edit and buttons. Only
 * the close button is wired inside it, so each caller connects its own browse and start actions.
 * browse fills the path from the save dialog, always with a ".cars" ending. startBackup checks the
 * path, asks before overwriting, calls Connection::backupTo and turns a DbError into the failure
 * text.
 */
#include "backupfrm.h"
#include "connection.h"
#include "dberror.h"
#include "prompts.h"
#include "settings.h"

#include <QDate>

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

// From top to bottom: a large heading, a group with the red note, the label and a path row, then
// the centred start and close buttons. The form's Qt parenting owns every widget.
CopyWindowParts buildCopyWindow(QWidget *form, const QString &heading, const QString &line, const QString &label,
                                const QString &start)
{
    CopyWindowParts parts{};
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);

    auto *title = new QLabel(heading, form);
    QFont big = title->font();
    // The heading is 1.6 times the form's default size: 9 pt becomes 14.4 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto *group = new QGroupBox(form);
    auto *groupLayout = new QVBoxLayout(group);
    auto *note = new QLabel(line, group);
    note->setStyleSheet(QStringLiteral("color: #B00000;"));
    groupLayout->addWidget(note);
    groupLayout->addWidget(new QLabel(label, group));
    auto *row = new QHBoxLayout;
    parts.path = new QLineEdit(group);
    parts.path->setMinimumWidth(320);
    parts.browse = new QPushButton(QStringLiteral("..."), group);
    parts.browse->setFixedWidth(32);
    // Stretch 1 lets the path edit take any extra width beyond its 320 px minimum, while the
    // browse button stays 32 px.
    row->addWidget(parts.path, 1);
    row->addWidget(parts.browse);
    groupLayout->addLayout(row);
    layout->addWidget(group);

    auto *buttons = new QHBoxLayout;
    parts.start = new QPushButton(start, form);
    parts.close = new QPushButton(QStringLiteral("关闭"), form);
    buttons->addStretch(1);
    buttons->addWidget(parts.start);
    buttons->addSpacing(24);
    buttons->addWidget(parts.close);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    QObject::connect(parts.close, &QPushButton::clicked, form, [form] { closeChildWindow(form); });
    // The size is fixed from the hint, so this must come after every widget is added; the window
    // cannot be resized afterwards.
    form->setFixedSize(form->sizeHint());
    return parts;
}

void closeChildWindow(QWidget *form)
{
    // Outside an MDI area there is no frame, and the form closes itself.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        frame->close();
    else
        form->close();
}

backupfrm::backupfrm(Connection &connection, QWidget *parent) : QWidget(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("backupfrm"));
    setWindowTitle(QStringLiteral("备份数据"));
    const CopyWindowParts parts = buildCopyWindow(
        this, QStringLiteral("数据备份"), QStringLiteral("数据备份是一项很重要的工作，应经常备份数据以防数据意外丢失！"),
        QStringLiteral("请选择备份路径及文件名："), QStringLiteral("开始备份"));
    // The parts are kept as members for browse and startBackup to use.
    pathEdit = parts.path;
    browseButton = parts.browse;
    startButton = parts.start;
    closeButton = parts.close;
    connect(browseButton, &QPushButton::clicked, this, &backupfrm::browse);
    connect(startButton, &QPushButton::clicked, this, &backupfrm::startBackup);
}

QString backupfrm::proposedName(const QDate &day)
{
    // The yyyy-MM-dd format does not depend on the locale, so dated names sort by day.
    return QStringLiteral("车辆管理备份-") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".cars");
}

QString backupfrm::withExtension(const QString &name)
{
    // "a.CARS" stays as it is, "a" becomes "a.cars", and "a.cars.bak" becomes "a.cars.bak.cars".
    if (name.endsWith(QStringLiteral(".cars"), Qt::CaseInsensitive))
        return name;
    return name + QStringLiteral(".cars");
}

void backupfrm::browse()
{
    // The dialog proposes a dated name in the folder of the last backup (the documents
    // folder at first), never the program's data folder.
    const QString name = prompts::saveFile(proposedName(QDate::currentDate()), QString::fromUtf8(Filter),
                                           settings::folder(QStringLiteral("backup")));
    // A cancelled dialog returns an empty name and leaves both the path and the remembered folder
    // unchanged.
    if (!name.isEmpty()) {
        pathEdit->setText(withExtension(name));
        settings::setFolderFrom(QStringLiteral("backup"), name);
    }
}

QString backupfrm::failureCause(const DbError &e)
{
    // The engine's bare "database or disk is full" names no file: the user is told what the disk did.
    if (e.kind() == DbError::Kind::DiskFull && !e.message().contains(QStringLiteral("磁盘空间不足"))
        && !e.message().contains(QStringLiteral("文件超过了允许的大小")))
        return QStringLiteral("磁盘空间不足。");
    if (e.kind() == DbError::Kind::IoError && !e.message().contains(QStringLiteral("磁盘读写错误")))
        return QStringLiteral("磁盘读写错误。");
    return e.message();
}

void backupfrm::startBackup()
{
    const QString caption = QStringLiteral("提示");
    const QString path = pathEdit->text();
    // With an empty path only the warning shows, and nothing is written.
    if (path.isEmpty()) {
        prompts::ask(caption, QStringLiteral("选择备份路径及文件名！"), prompts::Icon::Warning, prompts::Buttons::Ok);
        return;
    }
    // An existing file is overwritten only on Yes.
    if (QFileInfo::exists(path)
        && prompts::ask(caption, QStringLiteral("是否覆盖原来的文件？"), prompts::Icon::Question, prompts::Buttons::YesNo)
               != prompts::Answer::Yes)
        return;
    try {
        // Only DbError is caught here; any other exception passes out of startBackup.
        m_connection.backupTo(path);
    } catch (const DbError &e) {
        prompts::ask(caption, QStringLiteral("备份失败！\n%1").arg(failureCause(e)), prompts::Icon::Error,
                     prompts::Buttons::Ok);
        return;
    }
    // Success is reported only when backupTo returned without throwing.
    prompts::ask(caption, QStringLiteral("备份成功！"), prompts::Icon::Information, prompts::Buttons::Ok);
}
