#include "datamodule.h"
#include "fonts.h"
#include "frmmain.h"
#include "l10n.h"
#include "version.h"
#include "windows.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vizuvu"));
    l10n::install();
    // The installed menu entry, so that a desktop puts the entry's name and icon on the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("vizuvu"));
    applyInterfaceFont();

    frmdata data;
    if (!data.connected())
        return 1;
    provideWindows(data);

    frmmain main;
    // Without a window manager nothing maximises the window: it takes the screen's size itself.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        main.setGeometry(screen->availableGeometry());
    main.showMaximized();
    return app.exec();
}
