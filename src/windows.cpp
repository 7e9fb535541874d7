#include "windows.h"
#include "datamodule.h"
#include "frmcarsregister.h"
#include "frmdriversregister.h"
#include "frmfeequery.h"
#include "frmfeeregister.h"
#include "frmmain.h"

void provideWindows(frmdata &data)
{
    frmmain::provide(QStringLiteral("车辆登记"), [&data](QWidget *) { return new frmcarsregister(data); });
    frmmain::provide(QStringLiteral("驾驶人员"), [&data](QWidget *) { return new frmdriversregister(data); });
    frmmain::provide(QStringLiteral("费用登记"), [&data](QWidget *) { return new frmfeeregister(data); });
    frmmain::provide(QStringLiteral("费用查询"), [&data](QWidget *) { return new frmfeeQuery(data); });
}
