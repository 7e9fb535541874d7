#include "frmhelp.h"
#include "frmmain.h"
#include "mnemonics.h"
#include "prompts.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

frmhelp::frmhelp(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmhelp"));
    setWindowTitle(QStringLiteral("用户指南"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    browser = new QTextBrowser(this);
    // Links inside the guide stay in the window; nothing is fetched from elsewhere.
    browser->setOpenExternalLinks(false);
    browser->setOpenLinks(true);
    layout->addWidget(browser);
    resize(960, 760);
}

QString frmhelp::guideFile()
{
    const QString program = QCoreApplication::applicationDirPath();
    const QString doc = QStringLiteral("share/doc/vizuvu/guide/index.html");
    // build/bin beside build/share; prefix/libexec/vizuvu beside prefix/share.
    for (const QString &path : {program + QStringLiteral("/../") + doc, program + QStringLiteral("/../../") + doc})
        if (QFileInfo::exists(path))
            return QFileInfo(path).canonicalFilePath();
    return {};
}

bool frmhelp::showSection(const QString &section)
{
    const QString file = guideFile();
    if (file.isEmpty()) {
        prompts::ask(QStringLiteral("用户指南"), QStringLiteral("找不到用户指南，请重新安装本软件。"), prompts::Icon::Warning,
                     prompts::Buttons::Ok);
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(file);
    if (browser->source().adjusted(QUrl::RemoveFragment) != url)
        browser->setSource(url);
    // A section the guide lacks leaves the guide at its beginning.
    QFile page(file);
    const bool known = !section.isEmpty() && page.open(QIODevice::ReadOnly)
        && page.readAll().contains(QStringLiteral("<a name=\"%1\">").arg(section).toUtf8());
    m_section = known ? section : QString();
    auto place = [this, known, section] {
        if (known)
            browser->scrollToAnchor(section);
        else
            browser->verticalScrollBar()->setValue(0);
    };
    place();
    // Once more when a window shown just now has laid the guide out.
    QTimer::singleShot(0, browser, place);
    return true;
}

frmhelp *frmhelp::shown(frmmain *main)
{
    return main->findChild<frmhelp *>(QStringLiteral("frmhelp"), Qt::FindDirectChildrenOnly);
}

void frmhelp::install(frmmain *main)
{
    auto open = [main](const QString &section) {
        frmhelp *help = shown(main);
        if (!help)
            help = new frmhelp(main);
        help->show();
        help->raise();
        help->activateWindow();
        if (!help->showSection(section))
            help->close();
    };
    // The guide's items go above what the window registry put into the menu ("关于软件").
    QMenu *menu = main->menu(QStringLiteral("帮助"));
    QAction *registered = menu->actions().value(0);
    auto *guide = new QAction(menuText(QStringLiteral("用户指南")), menu);
    menu->insertAction(registered, guide);
    guide->setShortcut(QKeySequence::HelpContents);
    guide->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(guide, &QAction::triggered, main, [main, open] {
        // The section of the window in front, by its form name.
        QString section;
        if (QMdiSubWindow *frame = main->mdiArea()->activeSubWindow(); frame && frame->widget())
            section = QString::fromLatin1(frame->widget()->metaObject()->className());
        open(section);
    });
    auto *keys = new QAction(menuText(QStringLiteral("快捷键")), menu);
    menu->insertAction(registered, keys);
    QObject::connect(keys, &QAction::triggered, main, [open] { open(QStringLiteral("keys")); });
    menu->insertSeparator(registered);
}
