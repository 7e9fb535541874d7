#include "windows.h"
#include "backupfrm.h"
#include "datamodule.h"
#include "frmabout.h"
#include "frmaccident.h"
#include "frmcarsregister.h"
#include "frmdriversregister.h"
#include "frmbglhyl.h"
#include "frmfeeall.h"
#include "frmhyltj.h"
#include "frmlctj.h"
#include "frmfeequery.h"
#include "frmfeeregister.h"
#include "frmcldt.h"
#include "frmlcdj.h"
#include "frmltcp.h"
#include "frmltcx.h"
#include "frmltdj.h"
#include "frmmain.h"
#include "frmwarning.h"
#include "frmypjhyl.h"
#include "restorefrm.h"
#ifdef VIZUVU_ADVICE
#include "frmadvice.h"
#endif
#include "fonts.h"
#include "l10n.h"

#include <QApplication>
#include <QScreen>

void provideWindows(frmdata &data)
{
    frmmain::provide(QStringLiteral("车辆登记"), [&data](QWidget *) { return new frmcarsregister(data); });
    frmmain::provide(QStringLiteral("驾驶人员"), [&data](QWidget *) { return new frmdriversregister(data); });
    frmmain::provide(QStringLiteral("费用合计"), [&data](QWidget *) { return new frmfeeall(data); });
    frmmain::provide(QStringLiteral("里程统计"), [&data](QWidget *) { return new frmlctj(data); });
    frmmain::provide(QStringLiteral("耗油量统计"), [&data](QWidget *) { return new frmhyltj(data); });
    frmmain::provide(QStringLiteral("月平均耗油量"), [&data](QWidget *) { return new frmypjhyl(data); });
    frmmain::provide(QStringLiteral("百公里耗油量"), [&data](QWidget *) { return new frmbglhyl(data); });
    frmmain::provide(QStringLiteral("费用登记"), [&data](QWidget *) { return new frmfeeregister(data); });
    frmmain::provide(QStringLiteral("费用查询"), [&data](QWidget *) { return new frmfeeQuery(data); });
    frmmain::provide(QStringLiteral("里程登记"), [&data](QWidget *) { return new frmlcdj(data); });
    frmmain::provide(QStringLiteral("车辆状态"), [&data](QWidget *) { return new frmcldt(data); });
    frmmain::provide(QStringLiteral("轮胎登记"), [&data](QWidget *) { return new frmltdj(data); });
    frmmain::provide(QStringLiteral("轮胎查询"), [&data](QWidget *) { return new frmltcx(data); });
    frmmain::provide(QStringLiteral("轮胎厂牌"), [&data](QWidget *parent) { return new frmltcp(data, parent); });
    frmmain::provide(QStringLiteral("事故管理"), [&data](QWidget *) { return new frmaccident(data); });
    frmmain::provide(QStringLiteral("提醒设置"), [&data](QWidget *) { return new frmwarning(data); });
    frmmain::provide(QStringLiteral("数据备份"), [&data](QWidget *) { return new backupfrm(data.adoConn); });
    frmmain::provide(QStringLiteral("数据恢复"), [&data](QWidget *) { return new restorefrm(data.adoConn); });
    frmmain::provide(QStringLiteral("关于软件"), [](QWidget *parent) {
        auto *main = qobject_cast<frmmain *>(parent);
        return new frmabout(main ? main->record() : version::program(), parent);
    });
#ifdef VIZUVU_ADVICE
    if (frmAdvice::browserCanRun())
        frmmain::provide(QStringLiteral("在线反馈"), [](QWidget *) { return new frmAdvice; });
#endif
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
    // Without a window manager nothing maximises the window: it takes the screen's size itself.
    if (main.isMaximized())
        if (QScreen *screen = QGuiApplication::primaryScreen())
            main.setGeometry(screen->availableGeometry());
    main.show();
    return app.exec();
}
