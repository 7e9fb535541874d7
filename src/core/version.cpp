/*
 * Keeps this build's version record in one static built on first use, cuts a file version to its
 * short form, and builds the message-box caption around the maker address.
 */
#include "version.h"

namespace version {

const Record &program()
{
    // The values follow Record's declaration order.
    static const Record record{
        QStringLiteral("Voltrenix车辆管理信息系统"),
        QStringLiteral("Voltrenix车辆管理信息系统"),
        QStringLiteral("Copyright (C) 2026 vizuvu"),
        QStringLiteral("6.7.0.4"),
        QStringLiteral("6.6.0.4"),
        QStringLiteral("vizuvu"),
        QStringLiteral("Voltrenix车辆管理信息系统"),
        QStringLiteral("vizuvu"),
        QStringLiteral("vizuvu"),
    };
    return record;
}

QString versionValue(const QString &fileVersion)
{
    return fileVersion.left(3);
}

QString applicationTitle()
{
    return QStringLiteral("vizuvu(%1)").arg(QLatin1String(MakerAddress));
}

} // namespace version
