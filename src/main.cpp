#include "datamodule.h"
#include "version.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vizuvu"));
    QApplication::setApplicationDisplayName(version::applicationTitle());
    frmdata data;
    if (!data.connected())
        return 1;
    QMainWindow main;
    main.setWindowTitle(version::program().productName);
    main.showMaximized();
    return app.exec();
}
