/*
 * Builds the driver register over the shared driver data source, loading it first, with a
 * frmdriversadd editor. The grid gets twenty-six columns in the same field order as the editor,
 * with the same banding colour as the vehicle register.
 */
#include "frmdriversregister.h"
#include "datagrid.h"
#include "datamodule.h"
#include "frmdriversadd.h"

frmdriversregister::frmdriversregister(frmdata &data, QWidget *parent)
    : RegisterWindow(QStringLiteral("驾驶人员    "), data.ensureLoaded(data.dsdrivers), QStringLiteral("驾驶员信息"),
                     QStringLiteral("驾驶员信息表"), [&data](QWidget *owner) { return new frmdriversadd(data, owner); },
                     parent)
{
    grid()->setColumns(columns());
    grid()->setBanding(QColor(0xC4, 0xC4, 0xFF));
}

QList<GridColumn> frmdriversregister::columns()
{
    // Every column is created unsortable. A title is given only where the stored field name
    // differs from what is shown, e.g. 何年参加工作 appears as 入职时间 and 单位或住址 as 住址.
    const auto column = [](const char *field, const QString &title = {}, int width = 80) {
        return GridColumn(QString::fromUtf8(field), title, width, false);
    };
    return {
        column("姓名"), column("性别", {}, 40), column("出生日期"), column("民族", {}, 60), column("籍贯", {}, 70),
        column("学历", {}, 50), column("血型", {}, 40), column("性格", {}, 50), column("婚否", {}, 40),
        column("身份证", {}, 150), column("户口", {}, 100), column("驾龄", {}, 50),
        column("何年参加工作", QStringLiteral("入职时间")), column("驾驭证号", QStringLiteral("驾驶证号"), 150),
        column("档案号"), column("准驾车型", {}, 70), column("发证机关", {}, 100), column("领证日期"),
        column("证件有效期", {}, 90), column("从业资格证号", {}, 110), column("从业资格证种类", {}, 110),
        column("单位或住址", QStringLiteral("住址"), 140), column("联系电话", {}, 100), column("年检审记录", {}, 100),
        column("备注", {}, 100), column("个人简历", {}, 140),
    };
}
