// Opens the program's windows over the database in the current folder and saves a
// picture of each, for looking at what a user sees. Run under a display (Xvfb will do).
#include "calcedit.h"
#include "datagrid.h"
#include "datamodule.h"
#include "dataset.h"
#include "editordialog.h"
#include "feekinds.h"
#include "fonts.h"
#include "formwait.h"
#include "frmabout.h"
#include "frmadvice.h"
#include "frmaccidentadd.h"
#include "frmcarsadd.h"
#include "frmdriversadd.h"
#include "chartoutput.h"
#include "frmcdgl.h"
#include "frmclda.h"
#include "frmcldt.h"
#include "frmlcdj.h"
#include "frmfeequery.h"
#include "frmfeeregister.h"
#include "frmimport.h"
#include "frmimporttarget.h"
#include "gridexport.h"
#include "importbutton.h"
#include "frmhelp.h"
#include "frmfeeall.h"
#include "frmlogin.h"
#include "editorpanel.h"
#include "frmltcp.h"
#include "frmltdj.h"
#include "frmlogo.h"
#include "frmmain.h"
#include "frmusers.h"
#include "gridprint.h"
#include "l10n.h"
#include "prompts.h"
#include "registerwindow.h"
#include "frmdue.h"
#include "frmwarning.h"
#include "frmvehiclestate.h"
#include "frmviolationadd.h"
#include "frmviolations.h"
#include "windows.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <cstdio>

namespace {

// Writes one picture: the widget's own rendering goes to NAME.png inside DIR, and NAME is printed
// on standard output, so a run lists its pictures in the order they were taken.
void save(QWidget *w, const QString &dir, const QString &name)
{
    // Pending events are handled first, so a widget that was just shown, resized or refilled has
    // laid itself out and painted before grab() renders it; without this a picture can show the
    // state from before the last change.
    QApplication::processEvents();
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    std::printf("%s\n", qPrintable(name));
}

} // namespace

// Works through the program's windows in one fixed order over a single main window. Many steps
// depend on the window or dataset state left by the step before, so moving a step can change later
// pictures.
int main(int argc, char **argv)
{
    // Runs before the QApplication exists, so whatever it sets is already in place when the
    // application object is built.
    beforeApplication();
    QApplication app(argc, argv);
    l10n::install();
    applyInterfaceFont();
    // The output folder is the first argument, or the current folder when none is given; any
    // further arguments are ignored.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    frmdata data;
    // Without a database connection no window is opened and the exit status is 1.
    if (!data.connected())
        return 1;
    provideWindows(data);

    frmLogo logo(100000);
    logo.show();
    save(&logo, out, QStringLiteral("splash"));
    // The splash is hidden straight after its picture, so it does not cover the windows that
    // follow.
    logo.hide();

    auto *wait = new Formwait;
    wait->show();
    save(wait, out, QStringLiteral("wait"));
    wait->close();

    frmlogin login;
    login.show();
    save(&login, out, QStringLiteral("login"));
    login.showChangePanel();
    // The change panel is hidden again after its picture, so the wait picture shows the plain
    // login form.
    save(&login, out, QStringLiteral("login-change"));
    login.changePanel->hide();
    // The wait after repeated wrong passwords.
    for (int i = 0; i < LoginThrottle::FreeFailures + 1; ++i)
        login.throttle.failed(login.userList->currentText());
    // The loop above records FreeFailures + 1 failures for the name shown in the user list, one
    // more than the free count, so this check runs past the free failures and the form shows its
    // wait.
    login.loginCheck();
    save(&login, out, QStringLiteral("login-wait"));
    login.hide();

    MainWindowOptions options;
    // Start dialogs are switched off so that nothing opens on its own and interrupts the fixed
    // order of pictures.
    options.startDialogs = false;
    frmmain main(options);
    reminders::Desk *desk = attachReminders(main, data);
    // Every main-window picture uses this 1360 by 840 size; the board step narrows it briefly and
    // then restores it.
    main.resize(1360, 840);
    main.show();
    main.setUser(LoginUser{QString::fromUtf8(UserStore::AdministratorName), true});
    // As after a login: the count in the status bar, and what is due.
    desk->loggedIn();
    // window() can be null when nothing is due, and then there is no reminders-due picture.
    if (frmdue *due = desk->window()) {
        save(due, out, QStringLiteral("reminders-due"));
        due->close();
    }
    // The vehicles window is opened before drivers and then chosen again, so both exist and each
    // picture shows its own window in front.
    main.choose(QStringLiteral("车辆登记"));
    main.choose(QStringLiteral("驾驶人员"));
    save(&main, out, QStringLiteral("main-drivers"));
    main.choose(QStringLiteral("车辆登记"));
    save(&main, out, QStringLiteral("main-vehicles"));

    // The statistics windows, opened from their menu items and run once.
    for (const QString &item : {QStringLiteral("费用合计"), QStringLiteral("里程统计"), QStringLiteral("耗油量统计"),
                                QStringLiteral("月平均耗油量"), QStringLiteral("百公里耗油量")}) {
        // In each statistics window, every button labelled 查询 or 统计 is pressed once, so the
        // picture shows a result and not an empty form.
        main.choose(item);
        if (QMdiSubWindow *sub = main.mdiArea()->activeSubWindow())
            for (QPushButton *b : sub->widget()->findChildren<QPushButton *>())
                if (b->text() == QStringLiteral("查询") || b->text() == QStringLiteral("统计")) {
                    // A run that cannot compute every vehicle says so once; the picture goes on.
                    QTimer::singleShot(300, [] {
                        if (QWidget *box = QApplication::activeModalWidget())
                            box->close();
                    });
                    // The timer has to be armed before click(): a message box opened by the run
                    // blocks inside click(), and only the timer, firing in the box's own event
                    // loop 300 ms later, closes it and lets the loop go on.
                    b->click();
                }
        // The totals are computed behind the window: a picture while it runs, then the result.
        if (auto *totals = qobject_cast<frmfeeall *>(childReference(QStringLiteral("frmfeeall")).data());
            totals && totals->running() && main.mdiArea()->activeSubWindow()->widget() == totals) {
            // The running picture is taken only while the totals are still being computed and
            // their window is the active one; the other items get just the finished picture.
            save(&main, out, QStringLiteral("main-") + item + QStringLiteral("-running"));
            // WaitForMoreEvents sleeps until an event arrives, so the wait for the result does not
            // spin the processor.
            while (totals->running())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        save(&main, out, QStringLiteral("main-") + item);
    }

    // 统计分析: the fleet overview once its figures are in, its anomaly tab, a vehicle's file.
    main.choose(QStringLiteral("车队概览"));
    if (auto *overview = qobject_cast<frmcdgl *>(childReference(QStringLiteral("frmcdgl")).data())) {
        // The overview is polled with event processing capped at 50 ms per pass, until its figures
        // are ready.
        while (overview->computing())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        save(&main, out, QStringLiteral("main-车队概览"));
        // Each chart is also saved on its own as chart-NAME.png, and the first chart is written as
        // a PDF page.
        for (ChartPanel *chart : overview->charts())
            chart->picture().save(QDir(out).filePath(QStringLiteral("chart-%1.png").arg(chart->name())));
        overview->charts().first()->writePdf(QDir(out).filePath(QStringLiteral("chart-page.pdf")));
        // The lower charts, scrolled into view.
        if (auto *scroll = qobject_cast<QScrollArea *>(overview->tabs()->widget(0)))
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        save(&main, out, QStringLiteral("main-车队概览-下"));
        // The anomaly tab is shown, then tab 0 is chosen again, so later steps find the overview
        // on its charts.
        overview->tabs()->setCurrentIndex(1);
        save(&main, out, QStringLiteral("main-车队概览-油耗异常"));
        overview->tabs()->setCurrentIndex(0);
        // The vehicle opened is the first entry of the cost-per-km list; when that list is empty,
        // an empty plate is passed instead.
        const QString plate = overview->result().topCostPerKm.isEmpty() ? QString()
                                                                          : overview->result().topCostPerKm.first().plate;
        overview->openVehicle(plate);
        // The vehicle file can be null, so both the wait and the cost chart are guarded.
        auto *file = qobject_cast<frmclda *>(childReference(QStringLiteral("frmclda")).data());
        while (file && file->computing())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        save(&main, out, QStringLiteral("main-车辆档案"));
        if (file)
            file->costChart()->picture().save(QDir(out).filePath(QStringLiteral("chart-累计费用.png")));
    }
    for (const QString &button : {QStringLiteral("费用登记"), QStringLiteral("查询统计"), QStringLiteral("系统管理")}) {
        QMenu *menu = main.toolButton(button)->menu();
        // Each menu pops up at the button's bottom-left corner: the point (0, height) is mapped to
        // the screen, so a button at screen (200, 50) that is 30 high gives a menu at (200, 80).
        menu->popup(main.toolButton(button)->mapToGlobal(QPoint(0, main.toolButton(button)->height())));
        save(menu, out, QStringLiteral("menu-") + button);
        menu->hide();
    }

    {
        // The first menu-bar entry's menu pops up just below the menu bar, at the main window's
        // left edge.
        QMenu *basics = main.menuBar()->actions().first()->menu();
        basics->popup(main.mapToGlobal(QPoint(0, main.menuBar()->height())));
        save(basics, out, QStringLiteral("menu-basics"));
        basics->hide();
        // The users window takes the connection and the current user, and it is destroyed when the
        // block ends.
        frmusers users(data.adoConn, main.user(), &main);
        users.show();
        save(&users, out, QStringLiteral("users"));
    }

    // The print preview of the vehicle register, grabbed once it shows.
    if (auto *reg = qobject_cast<RegisterWindow *>(childReference(QStringLiteral("frmcarsregister")).data())) {
        // The timer is armed before printList() because the preview is modal and printList() does
        // not return until it is closed; after 1.5 s the timer grabs the preview and closes it.
        QTimer::singleShot(1500, [&out] {
            if (QWidget *preview = QApplication::activeModalWidget()) {
                save(preview, out, QStringLiteral("print-preview"));
                preview->close();
            }
        });
        reg->printList();
    }

    // The preview's toolbar with one button's tooltip: a tooltip is a window of its own, so the
    // screen is grabbed; every tooltip is listed too.
    if (auto *reg = qobject_cast<RegisterWindow *>(childReference(QStringLiteral("frmcarsregister")).data())) {
        // The preview is opened a second time, this time for the tooltip; if no modal widget is up
        // when the timer fires, nothing is saved and the preview stays open.
        QTimer::singleShot(1500, [&out] {
            QWidget *preview = QApplication::activeModalWidget();
            if (!preview)
                return;
            // Moving the preview to the origin keeps its frame geometry, and so the screen
            // rectangle grabbed later, at a known place.
            preview->move(0, 0);
            QToolBar *bar = preview->findChild<QToolBar *>();
            // Without a toolbar the list is empty and both loops do nothing; with a non-empty list
            // the bar is known to exist, which the later widgetForAction call relies on.
            const QList<QAction *> actions = bar ? bar->actions() : QList<QAction *>();
            for (QAction *a : actions)
                if (!a->isSeparator())
                    std::printf("  tooltip: %s\n", qPrintable(a->toolTip()));
            for (QAction *a : actions)
                if (a->toolTip().contains(QStringLiteral("打印")) || a->text().contains(QStringLiteral("打印"))) {
                    QWidget *button = bar->widgetForAction(a);
                    // The tooltip is placed at the middle of the button's lower edge; a 24 by 24
                    // button gives the point (12, 24) before mapping to the screen.
                    QToolTip::showText(button->mapToGlobal(QPoint(button->width() / 2, button->height())), a->toolTip(), button);
                }
            QApplication::processEvents();
            // The grab waits 500 ms more so that the tooltip window has time to appear; the
            // preview is captured here by value because this lambda runs after the outer one has
            // returned.
            QTimer::singleShot(500, [&out, preview] {
                const QRect r = preview->frameGeometry().adjusted(0, 0, 0, 0);
                // Window id 0 grabs from the whole screen, so the separate tooltip window is
                // included; the height is capped at 300, so a frame 800 high gives only its top
                // 300 rows, which hold the toolbar.
                QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), std::min(r.height(), 300))
                    .save(QDir(out).filePath(QStringLiteral("print-preview-tooltip.png")));
                std::printf("print-preview-tooltip\n");
                // Closing the preview ends the modal loop, and printList() returns.
                preview->close();
            });
        });
        reg->printList();
    }

    // A Yes/No question and the export's save dialog, as Qt draws them.
    auto grabModal = [&out](const QString &name) {
        // Saves and closes whatever modal widget is up 700 ms after arming, so each grabModal call
        // must come just before the call that opens the modal. The name is captured by value
        // because the timer outlives the call.
        QTimer::singleShot(700, [&out, name] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                save(modal, out, name);
                modal->close();
            }
        });
    };
    grabModal(QStringLiteral("question-yes-no"));
    // ask() blocks until the armed timer closes the box, and its answer is not used.
    prompts::ask(QStringLiteral("提示"), QStringLiteral("确定删除当前记录吗?"), prompts::Icon::Question, prompts::Buttons::YesNo);
    // Both timers run while exportList() blocks: the 300 ms one opens and grabs the type list and
    // closes it again, then the 700 ms one saves the dialog and closes it.
    grabModal(QStringLiteral("save-dialog"));
    // The same dialog with its list of types open: the list is a window of its own.
    QTimer::singleShot(300, [&out] {
        QWidget *dialog = QApplication::activeModalWidget();
        // The type list is found by its object name; if the dialog has no such combo box, the
        // timer returns and takes no picture.
        auto *types = dialog ? dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")) : nullptr;
        if (!types)
            return;
        dialog->move(0, 0);
        types->showPopup();
        QApplication::processEvents();
        const QRect r = dialog->frameGeometry();
        // The grab is 60 pixels taller than the frame, so that the list dropping below the dialog
        // is in the picture.
        QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height() + 60)
            .save(QDir(out).filePath(QStringLiteral("save-dialog-types.png")));
        std::printf("save-dialog-types\n");
        types->hidePopup();
    });
    // This opens the save dialog the two timers act on; without the register window neither timer
    // finds a modal widget.
    if (auto *reg = qobject_cast<RegisterWindow *>(childReference(QStringLiteral("frmcarsregister")).data()))
        reg->exportList();

    // The trips and the status board, each with its editor panel open.
    main.choose(QStringLiteral("里程登记"));
    if (auto *trips = qobject_cast<frmlcdj *>(childReference(QStringLiteral("frmlcdj")).data())) {
        save(&main, out, QStringLiteral("main-trips"));
        // Every button labelled 添加 is pressed, which opens the editor panel for the next picture.
        for (QPushButton *b : trips->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("添加"))
                b->click();
        save(&main, out, QStringLiteral("main-trips-panel"));
        if (auto *distance = qobject_cast<DbCalcEdit *>(trips->control(QStringLiteral("行驶公里")))) {
            // The calculator opened by the drop-down is a window of its own, so it is grabbed
            // directly and then hidden.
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
        // A narrower window makes the grid columns wider than the view, so the horizontal scroll
        // bar has range; events are handled before its maximum is read, and the old width is
        // restored afterwards.
        main.resize(1000, 840);
        QApplication::processEvents();
        board->grid()->view()->horizontalScrollBar()->setValue(board->grid()->view()->horizontalScrollBar()->maximum());
        save(&main, out, QStringLiteral("main-board-scrolled"));
        main.resize(1360, 840);
    }

    // The first vehicle is put in edit state before the editor is built, so the editor shows that
    // record; cancel() after the block discards the edit state once the editor is gone.
    data.qryCars.first();
    data.qryCars.edit();
    {
        frmcarsadd editor(data, &main);
        editor.setMode(EditorDialog::Mode::Edit);
        editor.show();
        save(&editor, out, QStringLiteral("vehicle-editor"));
        // The calendar of the first date edit, opened by its drop-down arrow.
        if (auto *date = editor.findChild<QDateEdit *>()) {
            QApplication::processEvents();
            // A press 6 pixels in from the right edge, at half the height, lands on the drop-down
            // arrow: a 120 by 24 date edit gives (114, 12). sendEvent delivers it at once.
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(date->width() - 6, date->height() / 2),
                              date->mapToGlobal(QPointF(date->width() - 6, date->height() / 2)), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(date, &press);
            QApplication::processEvents();
            // The calendar is a popup, so its top-level window is what gets grabbed and closed.
            save(date->calendarWidget()->window(), out, QStringLiteral("calendar"));
            date->calendarWidget()->window()->close();
        }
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
    // The tire windows, each with its editor panel open.
    main.choose(QStringLiteral("轮胎查询"));
    save(&main, out, QStringLiteral("main-tire-query"));
    main.choose(QStringLiteral("轮胎登记"));
    if (auto *tires = qobject_cast<frmltdj *>(childReference(QStringLiteral("frmltdj")).data())) {
        // The add panel is opened for the picture and then dismissed with its 取消 button, so no row
        // is kept.
        tires->button(QStringLiteral("添加"))->click();
        save(&main, out, QStringLiteral("main-tire-registration"));
        tires->panel()->findChild<QPushButton *>(QStringLiteral("取消"))->click();
    }
    {
        frmltcp brands(data, &main);
        brands.show();
        brands.button(QStringLiteral("添加"))->click();
        save(&brands, out, QStringLiteral("tire-brands"));
        brands.panel()->findChild<QPushButton *>(QStringLiteral("取消"))->click();
    }
    // The accident register and its editor; the reminders with the panel open.
    main.choose(QStringLiteral("事故管理"));
    save(&main, out, QStringLiteral("main-accidents"));
    // Same pattern as the vehicle editor: first accident, edit state, editor, then cancel.
    data.qryaccident.first();
    data.qryaccident.edit();
    {
        frmaccidentadd editor(data, &main);
        editor.setMode(EditorDialog::Mode::Edit);
        editor.show();
        save(&editor, out, QStringLiteral("accident-editor"));
    }
    data.qryaccident.cancel();
    // The violation register and its editor; a vehicle's state and its history.
    main.choose(QStringLiteral("违章登记"));
    if (auto *violations = qobject_cast<frmviolations *>(childReference(QStringLiteral("frmviolations")).data())) {
        save(&main, out, QStringLiteral("main-violations"));
        // The violation editor works on the register's own rows rather than on a dataset of the
        // data module, so those rows are put in edit state.
        violations->rows().first();
        violations->rows().edit();
        {
            frmviolationadd editor(data, violations->rows(), &main);
            editor.setMode(EditorDialog::Mode::Edit);
            editor.show();
            save(&editor, out, QStringLiteral("violation-editor"));
        }
        violations->rows().cancel();
    }
    {
        // The state window is given the plate of the last vehicle in the list.
        data.qryCars.last();
        frmvehiclestate states(data.adoConn, data.qryCars.fieldByName(QStringLiteral("车牌号码")).asString(), &main);
        states.show();
        save(&states, out, QStringLiteral("vehicle-state"));
    }
    main.choose(QStringLiteral("提醒设置"));
    if (auto *reminders = qobject_cast<frmwarning *>(childReference(QStringLiteral("frmwarning")).data())) {
        save(&main, out, QStringLiteral("main-reminders-list"));
        reminders->button(QStringLiteral("添加"))->click();
        save(&main, out, QStringLiteral("main-reminders"));
        reminders->panel()->findChild<QPushButton *>(QStringLiteral("取消"))->click();
    }
    // The maintenance plans, on the items due.
    main.choose(QStringLiteral("保养计划"));
    save(&main, out, QStringLiteral("main-maintenance"));
    // Its other tabs, each made when first chosen.
    if (auto *plans = childReference(QStringLiteral("frmbyjh")).data()) {
        if (auto *tabs = plans->findChild<QTabWidget *>()) {
            // Tabs 1 to 3 are chosen in turn, each saved under its own picture name; tab 0 is
            // chosen again afterwards.
            for (const auto &[tab, name] : {std::pair{1, "main-maintenance-readings"}, std::pair{2, "main-maintenance-services"},
                                            std::pair{3, "main-maintenance-items"}}) {
                tabs->setCurrentIndex(tab);
                save(&main, out, QString::fromLatin1(name));
            }
            tabs->setCurrentIndex(0);
        }
    }

    // The nine expense editors in add mode, on a new row with today's date.
    for (const FeeKindInfo &kind : feeKinds()) {
        // Each expense kind supplies its own dataset from the data module.
        Dataset &ds = kind.datasetOf(data);
        // The expense query leaves the nine datasets closed until it is run.
        if (!ds.isOpen())
            ds.open();
        // A new row is appended before the editor is built, so the editor opens on it.
        ds.append();
        {
            // The editor is owned by unique_ptr and destroyed at the end of the block, before
            // cancel() drops the row.
            std::unique_ptr<EditorDialog> editor(kind.editor(data, &main));
            editor->setMode(EditorDialog::Mode::Add);
            // Presets are filled in after the mode is set and before the editor is shown, so the
            // picture has them; the picture is named after the kind's form.
            kind.applyPresets(ds);
            editor->show();
            save(editor.get(), out, kind.form);
        }
        ds.cancel();
    }

    // The expense register, then the query, which filters the same lists.
    main.choose(QStringLiteral("费用登记"));
    if (auto *fees = qobject_cast<frmfeeregister *>(childReference(QStringLiteral("frmfeeregister")).data())) {
        // As soon as the tab on screen has its rows; the other lists are still read.
        data.ensureLoaded(feeKinds()[0].datasetOf(data));
        // This picture is taken when only the first tab's dataset has been loaded; all the others
        // are loaded before the fuel tab is shown.
        save(&main, out, QStringLiteral("main-fee-register"));
        data.ensureAllLoaded();
        fees->tabs()->setCurrentIndex(1);
        save(&main, out, QStringLiteral("main-fee-register-fuel"));
        // The import window over the fuel list's own export, checked.
        QTemporaryDir sheets;
        const QString sheet = sheets.filePath(QStringLiteral("燃料费用.xlsx"));
        // The sheet is written from the fuel grid into a temporary folder that is removed when the
        // block ends.
        writeXlsx(*fees->grid(), sheet);
        prompts::Handler answer;
        // Every file request gets the sheet and every message gets Ok, so the import runs without
        // anyone answering it.
        answer.file = [&sheet](const prompts::FileRequest &) { return sheet; };
        answer.message = [](const prompts::Message &) { return prompts::Answer::Ok; };
        prompts::setHandler(&answer);
        startImport(data, QStringLiteral("燃料费用"), fees);
        // The handler is removed before answer, a local object, goes out of scope.
        prompts::setHandler(nullptr);
        if (auto *import = fees->findChild<frmimport *>()) {
            import->checkButton()->click();
            save(import, out, QStringLiteral("import-fuel"));
            import->close();
        }
        frmimporttarget chooser(&main);
        chooser.show();
        save(&chooser, out, QStringLiteral("import-target"));
    }
    main.choose(QStringLiteral("费用查询"));
    if (auto *query = qobject_cast<frmfeeQuery *>(childReference(QStringLiteral("frmfeeQuery")).data())) {
        // The query start is set three years back, and the query is run before the picture.
        query->startDate()->setDate(QDate::currentDate().addYears(-3));
        query->queryButton()->click();
        save(&main, out, QStringLiteral("main-fee-query"));
        // The register now shows the query's rows, and says so above its tabs.
        main.choose(QStringLiteral("费用登记"));
        if (auto *fees = qobject_cast<frmfeeregister *>(childReference(QStringLiteral("frmfeeregister")).data())) {
            // The register is made the active window again; if its parent is not an MDI subwindow,
            // the cast gives null and nothing changes.
            main.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(fees->parentWidget()));
            fees->tabs()->setCurrentIndex(0);
        }
        save(&main, out, QStringLiteral("main-fee-register-filtered"));
    }

    // The user guide at the expense register's section.
    {
        frmhelp help(&main);
        help.show();
        // The section is chosen after show(), so the window is already laid out when it scrolls
        // there.
        help.showSection(QStringLiteral("frmfeeregister"));
        save(&help, out, QStringLiteral("help"));
    }

    // Backup, restore, the about box and the feedback page.
    main.choose(QStringLiteral("数据备份"));
    save(&main, out, QStringLiteral("backup"));
    // Each window is closed after its picture, so restore is not drawn over backup.
    main.closeActiveChild();
    main.choose(QStringLiteral("数据恢复"));
    save(&main, out, QStringLiteral("restore"));
    main.closeActiveChild();
    {
        frmabout about(main.record(), &main);
        about.show();
        save(&about, out, QStringLiteral("about"));
    }
    // As root the page needs QTWEBENGINE_DISABLE_SANDBOX=1 in the environment.
    if (frmAdvice::browserCanRun()) {
        main.choose(QStringLiteral("在线反馈"));
        // A local event loop runs for four seconds, so the page can load and paint before the
        // picture is taken.
        QEventLoop settle;
        QTimer::singleShot(4000, &settle, &QEventLoop::quit);
        settle.exec();
        save(&main, out, QStringLiteral("feedback"));
    }
    // The exit status is 0 whether or not each picture could be written.
    return 0;
}
