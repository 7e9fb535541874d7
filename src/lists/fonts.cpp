/*
 * Resolves the print and interface fonts to families installed on this system. firstInstalled
 * takes the first preferred name found, comparing without case, and otherwise returns the last
 * name in the list.
 */
#include "fonts.h"
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace {

QString firstInstalled(const QStringList &wanted)
{
    // The returned name keeps the spelling of the preference list, not the installed spelling.
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : wanted)
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    // The preference list must not be empty.
    return wanted.last();
}

} // namespace

QFont songFont(qreal pointSize)
{
    QFont font(firstInstalled({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                               QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans CJK SC")}));
    // songFont is sized in fractional points, kaiFont in pixels.
    font.setPointSizeF(pointSize);
    return font;
}

QFont kaiFont(int pixelSize)
{
    QFont font(firstInstalled({QStringLiteral("楷体_GB2312"), QStringLiteral("KaiTi"), QStringLiteral("AR PL UKai CN"),
                               QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")}));
    font.setPixelSize(pixelSize);
    return font;
}

void applyInterfaceFont()
{
    QFont font = QGuiApplication::font();
    // The current application family comes last, so if none of the others is installed the family
    // stays the same, but the size still becomes 9 points.
    const QString family = firstInstalled({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                                           QStringLiteral("Source Han Sans SC"), font.family()});
    font.setFamily(family);
    font.setPointSize(9);
    QGuiApplication::setFont(font);
}
