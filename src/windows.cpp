#include "windows.h"
#include "backupfrm.h"
#include "datamodule.h"
#include "frmabout.h"
#include "frmaccident.h"
#include "frmcarsregister.h"
#include "frmcdgl.h"
#include "frmclda.h"
#include "frmdriversregister.h"
#include "frmbglhyl.h"
#include "frmfeeall.h"
#include "frmhyltj.h"
#include "frmlctj.h"
#include "frmfeequery.h"
#include "frmfeeregister.h"
#include "frmimporttarget.h"
#include "importbutton.h"
#include "frmcldt.h"
#include "frmlcdj.h"
#include "frmltcp.h"
#include "frmltcx.h"
#include "frmltdj.h"
#include "frmmain.h"
#include "frmusers.h"
#include "frmwarning.h"
#include "frmypjhyl.h"
#include "restorefrm.h"
#ifdef VIZUVU_ADVICE
#include "frmadvice.h"
#endif
#include "fonts.h"
#include "l10n.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>

void provideWindows(frmdata &data)
{
    frmmain::provide(QStringLiteral("车辆登记"), [&data](QWidget *) {
        auto *window = new frmcarsregister(data);
        addImportButton(*window, data);
        return window;
    });
    frmmain::provide(QStringLiteral("驾驶人员"), [&data](QWidget *) {
        auto *window = new frmdriversregister(data);
        addImportButton(*window, data);
        return window;
    });
    frmmain::provide(QStringLiteral("费用合计"), [&data](QWidget *) { return new frmfeeall(data); });
    frmmain::provide(QStringLiteral("里程统计"), [&data](QWidget *) { return new frmlctj(data); });
    frmmain::provide(QStringLiteral("耗油量统计"), [&data](QWidget *) { return new frmhyltj(data); });
    frmmain::provide(QStringLiteral("月平均耗油量"), [&data](QWidget *) { return new frmypjhyl(data); });
    frmmain::provide(QStringLiteral("百公里耗油量"), [&data](QWidget *) { return new frmbglhyl(data); });
    frmmain::provide(QStringLiteral("费用登记"), [&data](QWidget *) {
        auto *window = new frmfeeregister(data);
        addImportButton(*window, data);
        return window;
    });
    frmmain::provide(QStringLiteral("导入数据…"), [](QWidget *parent) -> QWidget * {
        auto *main = qobject_cast<frmmain *>(parent);
        return main ? importTargetChooser(*main) : nullptr;
    });
    frmmain::provide(QStringLiteral("费用查询"), [&data](QWidget *) { return new frmfeeQuery(data); });
    frmmain::provide(QStringLiteral("里程登记"), [&data](QWidget *) { return new frmlcdj(data); });
    frmmain::provide(QStringLiteral("车辆状态"), [&data](QWidget *) { return new frmcldt(data); });
    frmmain::provide(QStringLiteral("轮胎登记"), [&data](QWidget *) { return new frmltdj(data); });
    frmmain::provide(QStringLiteral("轮胎查询"), [&data](QWidget *) { return new frmltcx(data); });
    frmmain::provide(QStringLiteral("轮胎厂牌"), [&data](QWidget *parent) { return new frmltcp(data, parent); });
    frmmain::provide(QStringLiteral("事故管理"), [&data](QWidget *) { return new frmaccident(data); });
    frmmain::provide(QStringLiteral("提醒设置"), [&data](QWidget *) { return new frmwarning(data); });
    frmmain::provide(QStringLiteral("数据备份"), [&data](QWidget *) { return new backupfrm(data.adoConn); });
    frmmain::provide(QStringLiteral("数据恢复"), [&data](QWidget *parent) {
        auto *main = qobject_cast<frmmain *>(parent);
        return new restorefrm(data.adoConn, main ? main->user() : LoginUser());
    });
    // The overview windows open other windows (a vehicle's file, a record's list) through the main window.
    const auto opener = [](QWidget *parent) -> OpenItem {
        QPointer<frmmain> main = qobject_cast<frmmain *>(parent);
        return [main](const QString &item) -> QWidget * {
            if (!main || !frmmain::windows().contains(item))
                return nullptr;
            main->choose(item);
            QWidget *w = childReference(frmmain::windows()[item].form);
            if (auto *frame = w ? qobject_cast<QMdiSubWindow *>(w->parentWidget()) : nullptr)
                main->mdiArea()->setActiveSubWindow(frame);
            return w;
        };
    };
    frmmain::provide(QStringLiteral("车队概览"), [&data, opener](QWidget *parent) { return new frmcdgl(data, opener(parent)); });
    frmmain::provide(QStringLiteral("车辆档案"), [&data, opener](QWidget *parent) { return new frmclda(data, opener(parent)); });
    frmmain::provide(QStringLiteral("关于软件"), [](QWidget *parent) {
        auto *main = qobject_cast<frmmain *>(parent);
        return new frmabout(main ? main->record() : version::program(), parent);
    });
    frmmain::provide(QStringLiteral("用户管理"), [&data](QWidget *parent) {
        auto *main = qobject_cast<frmmain *>(parent);
        return new frmusers(data.adoConn, main ? main->user() : LoginUser(), parent);
    });
#ifdef VIZUVU_ADVICE
    if (frmAdvice::browserCanRun())
        frmmain::provide(QStringLiteral("在线反馈"), [](QWidget *) { return new frmAdvice; });
#endif
}

reminders::Desk *attachReminders(frmmain &main, frmdata &data, const reminders::DeskOptions &options)
{
    auto *desk = new reminders::Desk(data.adoConn, &main, options);
    main.statusBar()->addWidget(desk->status());
    desk->setSettingsOpener([&main](const QVariantList &reminder) {
        if (auto *list = qobject_cast<frmwarning *>(main.open(frmmain::windows()[QStringLiteral("提醒设置")])))
            list->showReminder(reminder);
    });
    QObject::connect(&main, &frmmain::loggedIn, desk, &reminders::Desk::loggedIn);
    return desk;
}

int runProgram(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("vizuvu"));
    l10n::install();
    // The installed menu entry, so that a desktop puts the entry's name and icon on the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("vizuvu"));
    applyInterfaceFont();

    // The rows of the shared datasets are read while the splash shows.
    frmdata data(version::program(), nullptr, frmdata::Loading::Background);
    if (!data.connected())
        return 1;
    provideWindows(data);

    frmmain main;
    attachReminders(main, data);
    // Without a window manager nothing maximises the window: it takes the screen's size itself.
    if (main.isMaximized())
        if (QScreen *screen = QGuiApplication::primaryScreen())
            main.setGeometry(screen->availableGeometry());
    main.show();
    return app.exec();
}
