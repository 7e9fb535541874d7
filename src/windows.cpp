#include "windows.h"
#include "datamodule.h"
#include "frmcarsregister.h"
#include "frmdriversregister.h"
#include "frmmain.h"
#include "fonts.h"
#include "l10n.h"

#include <QApplication>
#include <QScreen>

void provideWindows(frmdata &data)
{
    frmmain::provide(QStringLiteral("车辆登记"), [&data](QWidget *) { return new frmcarsregister(data); });
    frmmain::provide(QStringLiteral("驾驶人员"), [&data](QWidget *) { return new frmdriversregister(data); });
}

int runProgram(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("vizuvu"));
    l10n::install();
    // The installed menu entry, so that a desktop puts the entry's name and icon on the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("vizuvu"));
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
