#include "mnemonics.h"

#include <QHash>
#include <QRegularExpression>

QString menuText(const QString &caption)
{
    static const QHash<QString, QChar> keys{
        // Menus of the menu bar.
        {QStringLiteral("基础资料设置"), u'J'}, {QStringLiteral("每日提醒"), u'T'}, {QStringLiteral("帮助"), u'H'},
        {QStringLiteral("统计分析"), u'F'},
        // 基础资料设置
        {QStringLiteral("车辆登记"), u'C'}, {QStringLiteral("驾驶人员"), u'J'}, {QStringLiteral("轮胎厂牌"), u'P'},
        {QStringLiteral("导入数据…"), u'R'}, {QStringLiteral("用户管理"), u'Y'},
        // 统计分析
        {QStringLiteral("车队概览"), u'G'}, {QStringLiteral("车辆档案"), u'D'},
        // 每日提醒
        {QStringLiteral("提醒设置"), u'T'},
        // The tire, expense, statistics and system drop-downs of the toolbar.
        {QStringLiteral("轮胎登记"), u'L'}, {QStringLiteral("轮胎查询"), u'C'},
        {QStringLiteral("费用登记"), u'D'}, {QStringLiteral("费用查询"), u'C'}, {QStringLiteral("费用合计"), u'H'},
        {QStringLiteral("里程统计"), u'L'}, {QStringLiteral("耗油量统计"), u'H'}, {QStringLiteral("月平均耗油量"), u'Y'},
        {QStringLiteral("百公里耗油量"), u'B'}, {QStringLiteral("维修总额查询"), u'W'}, {QStringLiteral("零件单价查询"), u'J'},
        {QStringLiteral("在线升级"), u'S'}, {QStringLiteral("在线反馈"), u'F'}, {QStringLiteral("数据备份"), u'B'},
        {QStringLiteral("数据恢复"), u'R'}, {QStringLiteral("关于软件"), u'A'},
        // 帮助
        {QStringLiteral("用户指南"), u'Z'}, {QStringLiteral("快捷键"), u'K'},
    };
    const auto key = keys.constFind(caption);
    if (key == keys.constEnd())
        return caption;
    // "导入数据(&R)…": the key stands before an ellipsis.
    const QString mark = QStringLiteral("(&") + *key + QLatin1Char(')');
    if (caption.endsWith(u'…'))
        return caption.chopped(1) + mark + u'…';
    return caption + mark;
}

QString menuCaption(const QString &text)
{
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)(?=…?$)"));
    QString out = text;
    return out.remove(mnemonic);
}
