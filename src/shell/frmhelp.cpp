#include "frmhelp.h"
#include "frmmain.h"
#include "mnemonics.h"
#include "prompts.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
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

frmhelp *frmhelp::shownOver(QWidget *dialog)
{
    return dialog->findChild<frmhelp *>(QStringLiteral("frmhelp"), Qt::FindDirectChildrenOnly);
}

namespace {

// The guide's text, read once: the sections it has.
const QByteArray &guideText()
{
    static const QByteArray text = [] {
        QFile page(frmhelp::guideFile());
        return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
    }();
    return text;
}

// F1 inside a dialog: the main window's key does not reach another window.
class DialogHelpKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1
            || static_cast<QKeyEvent *>(event)->modifiers() != Qt::NoModifier || !watched->isWidgetType())
            return false;
        auto *dialog = qobject_cast<QDialog *>(static_cast<QWidget *>(watched)->window());
        if (!dialog)
            return false;
        frmhelp *help = frmhelp::shownOver(dialog);
        if (!help) {
            // A window of the dialog's own: a modal dialog blocks every other.
            help = new frmhelp(dialog);
            help->resize(760, 640);
        }
        help->show();
        help->raise();
        help->activateWindow();
        if (!help->showSection(frmhelp::sectionOf(dialog)))
            help->close();
        return true;
    }
};

} // namespace

QString frmhelp::sectionOf(QWidget *window)
{
    const QByteArray &guide = guideText();
    const auto known = [&guide](QWidget *w) -> QString {
        for (const QMetaObject *m = w->metaObject(); m && m != &QDialog::staticMetaObject && m != &QWidget::staticMetaObject;
             m = m->superClass()) {
            const QByteArray name = m->className();
            if (guide.contains("<a name=\"" + name + "\">"))
                return QString::fromLatin1(name);
        }
        return {};
    };
    // An editor belongs to the main window: then to the window in front inside it.
    for (QWidget *w = window; w; w = w->parentWidget()) {
        auto *main = qobject_cast<frmmain *>(w);
        QMdiSubWindow *frame = main ? main->mdiArea()->activeSubWindow() : nullptr;
        if (const QString section = known(frame && frame->widget() ? frame->widget() : w); !section.isEmpty())
            return section;
    }
    return {};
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
    qApp->installEventFilter(new DialogHelpKey(main));
    auto *keys = new QAction(menuText(QStringLiteral("快捷键")), menu);
    menu->insertAction(registered, keys);
    QObject::connect(keys, &QAction::triggered, main, [open] { open(QStringLiteral("keys")); });
    menu->insertSeparator(registered);
}
