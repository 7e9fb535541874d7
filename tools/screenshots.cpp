// Opens the program's windows over the database in the current folder and saves a
// picture of each, for looking at what a user sees. Run under a display (Xvfb will do).
#include "calcedit.h"
#include "datagrid.h"
#include "datamodule.h"
#include "dataset.h"
#include "editordialog.h"
#include "fonts.h"
#include "formwait.h"
#include "frmcarsadd.h"
#include "frmdriversadd.h"
#include "frmcldt.h"
#include "frmlcdj.h"
#include "frmlogin.h"
#include "frmlogo.h"
#include "frmmain.h"
#include "gridprint.h"
#include "registerwindow.h"
#include "windows.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

namespace {

void save(QWidget *w, const QString &dir, const QString &name)
{
    QApplication::processEvents();
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    std::printf("%s\n", qPrintable(name));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    applyInterfaceFont();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    frmdata data;
    if (!data.connected())
        return 1;
    provideWindows(data);

    frmLogo logo(100000);
    logo.show();
    save(&logo, out, QStringLiteral("splash"));
    logo.hide();

    auto *wait = new Formwait;
    wait->show();
    save(wait, out, QStringLiteral("wait"));
    wait->close();

    frmlogin login;
    login.show();
    save(&login, out, QStringLiteral("login"));
    login.showChangePanel();
    save(&login, out, QStringLiteral("login-change"));
    login.hide();

    MainWindowOptions options;
    options.startDialogs = false;
    frmmain main(options);
    main.resize(1360, 840);
    main.show();
    main.choose(QStringLiteral("车辆登记"));
    main.choose(QStringLiteral("驾驶人员"));
    save(&main, out, QStringLiteral("main-drivers"));
    main.choose(QStringLiteral("车辆登记"));
    save(&main, out, QStringLiteral("main-vehicles"));

    for (const QString &button : {QStringLiteral("费用登记"), QStringLiteral("查询统计"), QStringLiteral("系统管理")}) {
        QMenu *menu = main.toolButton(button)->menu();
        menu->popup(main.toolButton(button)->mapToGlobal(QPoint(0, main.toolButton(button)->height())));
        save(menu, out, QStringLiteral("menu-") + button);
        menu->hide();
    }

    // The print preview of the vehicle register, grabbed once it shows.
    if (auto *reg = qobject_cast<RegisterWindow *>(childReference(QStringLiteral("frmcarsregister")).data())) {
        QTimer::singleShot(1500, [&out] {
            if (QWidget *preview = QApplication::activeModalWidget()) {
                save(preview, out, QStringLiteral("print-preview"));
                preview->close();
            }
        });
        reg->printList();
    }

    // The trips and the status board, each with its editor panel open.
    main.choose(QStringLiteral("里程登记"));
    if (auto *trips = qobject_cast<frmlcdj *>(childReference(QStringLiteral("frmlcdj")).data())) {
        save(&main, out, QStringLiteral("main-trips"));
        for (QPushButton *b : trips->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("添加"))
                b->click();
        save(&main, out, QStringLiteral("main-trips-panel"));
        if (auto *distance = qobject_cast<DbCalcEdit *>(trips->control(QStringLiteral("行驶公里")))) {
            distance->dropDown();
            save(distance->calculator(), out, QStringLiteral("trips-calculator"));
            distance->calculator()->hide();
        }
        trips->closeButton()->click();
    }
    main.choose(QStringLiteral("车辆状态"));
    if (auto *board = qobject_cast<frmcldt *>(childReference(QStringLiteral("frmcldt")).data())) {
        save(&main, out, QStringLiteral("main-board"));
        board->splitter()->toggleFirst();
        for (QPushButton *b : board->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("修改"))
                b->click();
        save(&main, out, QStringLiteral("main-board-panel"));
        board->closeButton()->click();
        main.resize(1000, 840);
        QApplication::processEvents();
        board->grid()->view()->horizontalScrollBar()->setValue(board->grid()->view()->horizontalScrollBar()->maximum());
        save(&main, out, QStringLiteral("main-board-scrolled"));
        main.resize(1360, 840);
    }

    data.qryCars.first();
    data.qryCars.edit();
    {
        frmcarsadd editor(data, &main);
        editor.setMode(EditorDialog::Mode::Edit);
        editor.show();
        save(&editor, out, QStringLiteral("vehicle-editor"));
    }
    data.qryCars.cancel();
    data.qrydrivers.first();
    data.qrydrivers.edit();
    {
        frmdriversadd editor(data, &main);
        editor.setMode(EditorDialog::Mode::Edit);
        editor.show();
        save(&editor, out, QStringLiteral("driver-editor"));
    }
    data.qrydrivers.cancel();
    return 0;
}
