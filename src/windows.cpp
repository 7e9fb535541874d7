#include "windows.h"
#include "datamodule.h"
#include "frmcarsregister.h"
#include "frmdriversregister.h"
#include "frmcldt.h"
#include "frmlcdj.h"
#include "frmmain.h"

void provideWindows(frmdata &data)
{
    frmmain::provide(QStringLiteral("车辆登记"), [&data](QWidget *) { return new frmcarsregister(data); });
    frmmain::provide(QStringLiteral("驾驶人员"), [&data](QWidget *) { return new frmdriversregister(data); });
    frmmain::provide(QStringLiteral("里程登记"), [&data](QWidget *) { return new frmlcdj(data); });
    frmmain::provide(QStringLiteral("车辆状态"), [&data](QWidget *) { return new frmcldt(data); });
}
