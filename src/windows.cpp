#include "windows.h"
#include "backupfrm.h"
#include "datamodule.h"
#include "frmabout.h"
#include "frmcarsregister.h"
#include "frmdriversregister.h"
#include "frmmain.h"
#include "restorefrm.h"
#ifdef VIZUVU_ADVICE
#include "frmadvice.h"
#endif

void provideWindows(frmdata &data)
{
    frmmain::provide(QStringLiteral("车辆登记"), [&data](QWidget *) { return new frmcarsregister(data); });
    frmmain::provide(QStringLiteral("驾驶人员"), [&data](QWidget *) { return new frmdriversregister(data); });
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
