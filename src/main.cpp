#include "datamodule.h"
#include "fonts.h"
#include "frmmain.h"
#include "version.h"
#include "windows.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vizuvu"));
    applyInterfaceFont();

    // The rows of the shared datasets are read while the splash shows.
    frmdata data(version::program(), nullptr, frmdata::Loading::Background);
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
