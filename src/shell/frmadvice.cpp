/*
 * Shows the feedback page in a browser that lives in a separate module beside the program.
 * newBrowser resolves the module's factory once per process, and address reads the settings'
 * "feedback" address once. The widget holds either the browser or a notice, and showEvent picks
 * between them on every showing. browserCanRun and beforeApplication are the checks and setup
 * needed before the module is loaded.
 */
#include "frmadvice.h"
#include "backupfrm.h"
#include "settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibrary>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>
#include <unistd.h>

namespace {

QString browserModule()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/vizuvu-browser.so");
}

// Loads the browser module once; the web engine stays loaded from then on.
QWidget *newBrowser(QWidget *parent)
{
    using Make = QWidget *(*)(QWidget *);
    // A static initialiser, so the lookup runs once; a failed lookup stays null, and later windows
    // get no browser without retrying. QLibrary's destructor does not unload the module, so the
    // resolved pointer stays usable.
    static const Make make = [] {
        QLibrary module(browserModule());
        const auto found = reinterpret_cast<Make>(module.resolve("vizuvuBrowser"));
        if (!found)
            qWarning("vizuvu: the feedback page's browser did not load: %s", qPrintable(module.errorString()));
        return found;
    }();
    return make ? make(parent) : nullptr;
}

} // namespace

QUrl &frmAdvice::address()
{
    // Only an address an installer or the user has set; none: the page is never asked for.
    static QUrl url = [] {
        const QString set = settings::address(QStringLiteral("feedback"));
        // fromUserInput gives a bare host name a scheme and turns a local path into a file URL.
        return set.isEmpty() ? QUrl() : QUrl::fromUserInput(set);
    }();
    return url;
}

bool frmAdvice::browserCanRun()
{
    // Only the file's presence is checked; the module is not loaded.
    if (!QFileInfo::exists(browserModule()))
        return false;
    // Running as root (euid 0) is allowed only when one of the environment variables turns the
    // sandbox off.
    return ::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
           || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox"));
}

void frmAdvice::beforeApplication()
{
    // Must run before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

frmAdvice::frmAdvice(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmAdvice"));
    setWindowTitle(QStringLiteral("在线反馈"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Null when the module is missing or its factory could not be found; then only the notice can
    // show.
    browser = newBrowser(this);
    if (browser) {
        // The page keeps its context menu to itself.
        browser->setContextMenuPolicy(Qt::NoContextMenu);
        layout->addWidget(browser, 1);
    }
    // With a browser, the notice can only be about a missing address; without one, it is about the
    // load failure.
    notice = new QLabel(browser ? QStringLiteral("未设置在线反馈地址，无法打开反馈页面。\n反馈地址由安装人员在设置文件中设定。")
                                : QStringLiteral("网页浏览组件未能载入，无法打开反馈页面。"),
                        this);
    notice->setAlignment(Qt::AlignCenter);
    notice->hide();
    layout->addWidget(notice, 1);

    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 4, 6, 4);
    barLayout->addStretch(1);
    closeButton = new QPushButton(QStringLiteral("关闭"), bar);
    barLayout->addWidget(closeButton);
    layout->addWidget(bar);
    connect(closeButton, &QPushButton::clicked, this, [this] { closeChildWindow(this); });
}

bool frmAdvice::event(QEvent *event)
{
    // The frame it is put into has no title bar buttons.
    if (event->type() == QEvent::ParentChange)
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
            frame->setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
    return QWidget::event(event);
}

void frmAdvice::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The frame is maximised on each showing, unless it already is.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()); frame && !frame->isMaximized())
        frame->showMaximized();
    const bool set = browser && address().isValid() && !address().isEmpty();
    if (browser)
        browser->setVisible(set);
    notice->setVisible(!set);
    if (set)
        browser->setProperty("url", address());
}
