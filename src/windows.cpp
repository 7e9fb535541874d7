#include "windows.h"
#include "datamodule.h"
#include "frmaccident.h"
#include "frmcarsregister.h"
#include "frmdriversregister.h"
#include "frmltcp.h"
#include "frmltcx.h"
#include "frmltdj.h"
#include "frmmain.h"
#include "frmwarning.h"

void provideWindows(frmdata &data)
{
    frmmain::provide(QStringLiteral("车辆登记"), [&data](QWidget *) { return new frmcarsregister(data); });
    frmmain::provide(QStringLiteral("驾驶人员"), [&data](QWidget *) { return new frmdriversregister(data); });
    frmmain::provide(QStringLiteral("轮胎登记"), [&data](QWidget *) { return new frmltdj(data); });
    frmmain::provide(QStringLiteral("轮胎查询"), [&data](QWidget *) { return new frmltcx(data); });
    frmmain::provide(QStringLiteral("轮胎厂牌"), [&data](QWidget *parent) { return new frmltcp(data, parent); });
    frmmain::provide(QStringLiteral("事故管理"), [&data](QWidget *) { return new frmaccident(data); });
    frmmain::provide(QStringLiteral("提醒设置"), [&data](QWidget *) { return new frmwarning(data); });
}
