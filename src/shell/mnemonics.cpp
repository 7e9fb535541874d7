/*
 * Appends an Alt key mark to a caption to make menu text, taking the key from a fixed table or
 * from the caller, and strips that mark off again to get the caption back.
 */
#include "mnemonics.h"

#include <QHash>
#include <QRegularExpression>

QString menuText(const QString &caption)
{
    static const QHash<QString, QChar> keys{
        // Menus of the menu bar.
        {QStringLiteral("基础资料设置"), u'J'}, {QStringLiteral("每日提醒"), u'T'}, {QStringLiteral("帮助"), u'H'},
        {QStringLiteral("统计分析"), u'F'},
        // 帮助
        {QStringLiteral("用户指南"), u'Z'}, {QStringLiteral("快捷键"), u'K'},
    };
    return menuText(caption, keys.value(caption));
}

QString menuText(const QString &caption, QChar key)
{
    if (key.isNull())
        return caption;
    // "导入数据(&R)…": the key stands before an ellipsis.
    const QString mark = QStringLiteral("(&") + key + QLatin1Char(')');
    // The mark goes inside a trailing ellipsis: "导入数据…" with key R gives "导入数据(&R)…", not
    // "导入数据…(&R)".
    if (caption.endsWith(u'…'))
        return caption.chopped(1) + mark + u'…';
    return caption + mark;
}

QString menuCaption(const QString &text)
{
    // The pattern removes "(&X)" only at the end of the text or just before a final ellipsis, so a
    // bracketed mark elsewhere in a caption stays.
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)(?=…?$)"));
    QString out = text;
    return out.remove(mnemonic);
}
