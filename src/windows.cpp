/*
 * Lists every window, menu item and toolbar entry of the program, and starts the program.
 * windowRegistry gives one row per item, with its accelerator, form, caption, places, opening and
 * factory. install turns each row into a ChildWindow, wrapping the factory so that it gets the
 * shared frmdata and the frmmain it opens in, and hands the list with toolbarRegistry to
 * frmmain::install. provideWindows installs with factories and ties papers to the datasets whose
 * records they belong to; describeWindows installs with no data module, so no row gets a factory.
 * runProgram sets names, localisation and font, loads the data module, installs the windows, then
 * makes and shows the main window with its reminders.
 */
#include "windows.h"
#include "backupfrm.h"
#include "datamodule.h"
#include "due.h"
#include "frmabout.h"
#include "frmaccident.h"
#include "frmcarsregister.h"
#include "frmbyjh.h"
#include "frmcdgl.h"
#include "frmclda.h"
#include "frmdriversregister.h"
#include "frmbglhyl.h"
#include "frmfeeall.h"
#include "frmhyltj.h"
#include "frmlctj.h"
#include "frmfeequery.h"
#include "frmfeeregister.h"
#include "frmimporttarget.h"
#include "importbutton.h"
#include "frmcldt.h"
#include "frmlcdj.h"
#include "frmltcp.h"
#include "frmltcx.h"
#include "frmltdj.h"
#include "frmmain.h"
#include "frmusers.h"
#include "frmviolations.h"
#include "frmwarning.h"
#include "frmypjhyl.h"
#include "restorefrm.h"
#include "frmadvice.h"
#include "fonts.h"
#include "l10n.h"
#include "feekinds.h"
#include "paperlist.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

// Each helper tags an item name with the kind of place it shows in: a menu, a toolbar button or a
// toolbar drop-down.
Place menu(const char16_t *name) { return {Place::Menu, QString::fromUtf16(name)}; }
Place button(const char16_t *name) { return {Place::Button, QString::fromUtf16(name)}; }
Place dropDown(const char16_t *name) { return {Place::DropDown, QString::fromUtf16(name)}; }

// The register windows carry "导入数据…" into their own table.
template <class Register>
QWidget *registerWith(frmdata &data)
{
    // The window is made without a parent, and gets its import button before it is returned.
    auto *window = new Register(data);
    addImportButton(*window, data);
    return window;
}

} // namespace

// The order of the rows is the order of the menus and the toolbar.
const QList<WindowRow> &windowRegistry()
{
    using O = Opening;
    // The list is built once, on the first call. Rows with no form and a null factory, such as the
    // two query entries and 在线升级, give entries with no window behind them. Key letters repeat only
    // across different menus and drop-downs, never within one.
    static const QList<WindowRow> rows{
        // 基础资料设置
        {u"车辆登记"_s, u'C', u"frmcarsregister"_s, u"车辆登记     "_s, {menu(u"基础资料设置")}, O::TabbedToFront,
         [](frmdata &d, frmmain &) { return registerWith<frmcarsregister>(d); }, "vehicle register"},
        {u"驾驶人员"_s, u'J', u"frmdriversregister"_s, u"驾驶人员    "_s, {menu(u"基础资料设置")}, O::TabbedToFront,
         [](frmdata &d, frmmain &) { return registerWith<frmdriversregister>(d); }, "driver register"},
        {u"违章登记"_s, u'W', u"frmviolations"_s, u"违章登记     "_s, {menu(u"基础资料设置")}, O::TabbedToFront,
         [](frmdata &d, frmmain &) -> QWidget * {
             // Unprocessed violations count among the due reminders.
             auto *w = static_cast<frmviolations *>(registerWith<frmviolations>(d));
             // registerWith<frmviolations> returns the frmviolations it created, so the downcast
             // reaches its changed signal.
             QObject::connect(w, &frmviolations::changed, &reminders::Changes::instance(), &reminders::Changes::notify);
             return w;
         },
         "traffic violations"},
        {u"轮胎厂牌"_s, u'P', u"frmltcp"_s, u"轮胎厂牌"_s, {menu(u"基础资料设置")}, O::ModalPlaced,
         [](frmdata &d, frmmain &m) -> QWidget * { return new frmltcp(d, &m); }, "lun-tai chang-pai: tire brands"},
        {u"导入数据…"_s, u'R', u"frmimporttarget"_s, u"导入数据"_s, {menu(u"基础资料设置")}, O::Modal,
         [](frmdata &d, frmmain &m) -> QWidget * { return importTargetChooser(d, opener(m), &m); },
         "import: which list the rows go into"},
        {u"用户管理"_s, u'Y', u"frmusers"_s, u"用户管理"_s, {menu(u"基础资料设置")}, O::Modal,
         [](frmdata &d, frmmain &m) -> QWidget * { return new frmusers(d.adoConn, m.user(), &m); }, "login users"},
        // 每日提醒
        {u"提醒设置"_s, u'T', u"frmwarning"_s, u"项目提醒设置     "_s, {menu(u"每日提醒")}, O::TabbedToFront,
         [](frmdata &d, frmmain &) -> QWidget * { return new frmwarning(d); }, "dated reminders (warnings)"},
        {u"保养计划"_s, u'B', u"frmbyjh"_s, u"保养计划"_s, {menu(u"每日提醒")}, O::TabbedToFront,
         [](frmdata &d, frmmain &) -> QWidget * { return new frmbyjh(d); }, "bao-yang ji-hua: maintenance plans"},
        // 统计分析
        {u"车队概览"_s, u'G', u"frmcdgl"_s, u"车队概览      "_s, {menu(u"统计分析")}, O::Tabbed,
         [](frmdata &d, frmmain &m) -> QWidget * { return new frmcdgl(d, opener(m)); }, "che-dui gai-lan: fleet overview"},
        {u"车辆档案"_s, u'D', u"frmclda"_s, u"车辆档案      "_s, {menu(u"统计分析")}, O::Tabbed,
         [](frmdata &d, frmmain &m) -> QWidget * { return new frmclda(d, opener(m)); },
         "che-liang dang-an: one vehicle's file"},
        // The toolbar, left to right.
        {u"轮胎登记"_s, u'L', u"frmltdj"_s, u"轮胎登记    "_s, {button(u"轮胎登记"), dropDown(u"轮胎登记")}, O::Tabbed,
         [](frmdata &d, frmmain &) -> QWidget * { return new frmltdj(d); }, "lun-tai deng-ji: tire records"},
        {u"轮胎查询"_s, u'C', u"frmltcx"_s, u"轮胎查询    "_s, {dropDown(u"轮胎登记")}, O::Tabbed,
         [](frmdata &d, frmmain &) -> QWidget * { return new frmltcx(d); }, "lun-tai cha-xun: tire query"},
        {u"费用登记"_s, u'D', u"frmfeeregister"_s, u"费用登记      "_s, {button(u"费用登记"), dropDown(u"费用登记")}, O::Tabbed,
         [](frmdata &d, frmmain &) { return registerWith<frmfeeregister>(d); }, "expense register"},
        {u"费用查询"_s, u'C', u"frmfeeQuery"_s, u"费用明细查询        "_s, {dropDown(u"费用登记")}, O::QuickTabbed,
         [](frmdata &d, frmmain &) -> QWidget * { return new frmfeeQuery(d); }, "expense query"},
        {u"费用合计"_s, u'H', u"frmfeeall"_s, u"费用合计      "_s, {dropDown(u"费用登记")}, O::Tabbed,
         [](frmdata &d, frmmain &) -> QWidget * { return new frmfeeall(d); }, "expense totals per vehicle"},
        {u"里程登记"_s, {}, u"frmlcdj"_s, u"使用记录       "_s, {button(u"里程登记")}, O::Tabbed,
         [](frmdata &d, frmmain &) -> QWidget * { return new frmlcdj(d); }, "li-cheng deng-ji: trips (mileage registration)"},
        {u"里程统计"_s, u'L', u"frmlctj"_s, u"里程统计      "_s, {dropDown(u"查询统计")}, O::Tabbed,
         [](frmdata &d, frmmain &) -> QWidget * { return new frmlctj(d); }, "li-cheng tong-ji: mileage statistics"},
        {u"耗油量统计"_s, u'H', u"frmhyltj"_s, u"耗油量统计        "_s, {dropDown(u"查询统计")}, O::Tabbed,
         [](frmdata &d, frmmain &) -> QWidget * { return new frmhyltj(d); }, "hao-you-liang tong-ji: fuel list"},
        {u"月平均耗油量"_s, u'Y', u"frmypjhyl"_s, u"月平均耗油量          "_s, {dropDown(u"查询统计")}, O::Tabbed,
         [](frmdata &d, frmmain &) -> QWidget * { return new frmypjhyl(d); },
         "yue ping-jun hao-you-liang: monthly average fuel"},
        {u"百公里耗油量"_s, u'B', u"frmbglhyl"_s, u"每百公里耗油量          "_s, {dropDown(u"查询统计")}, O::Tabbed,
         [](frmdata &d, frmmain &) -> QWidget * { return new frmbglhyl(d); },
         "bai gong-li hao-you-liang: fuel per 100 km"},
        // Shown disabled, never enabled.
        {u"维修总额查询"_s, u'W', {}, {}, {dropDown(u"查询统计")}, O::Tabbed, nullptr, "repair totals query (not built)"},
        {u"零件单价查询"_s, u'J', {}, {}, {dropDown(u"查询统计")}, O::Tabbed, nullptr, "part price query (not built)"},
        {u"事故管理"_s, {}, u"frmaccident"_s, u"交通事故管理         "_s, {button(u"事故管理")}, O::Tabbed,
         [](frmdata &d, frmmain &) -> QWidget * { return new frmaccident(d); }, "accident register"},
        {u"车辆状态"_s, {}, u"frmcldt"_s, u"车辆动态      "_s, {button(u"车辆状态")}, O::Tabbed,
         [](frmdata &d, frmmain &) -> QWidget * { return new frmcldt(d); }, "che-liang dong-tai: vehicle status board"},
        // The main window's own upgrade check.
        {u"在线升级"_s, u'S', {}, {}, {dropDown(u"系统管理")}, O::Tabbed, nullptr, "online upgrade (no window)"},
        {u"在线反馈"_s, u'F', u"frmAdvice"_s, u"在线反馈"_s, {dropDown(u"系统管理")}, O::Untabbed,
         [](frmdata &, frmmain &) -> QWidget * { return new frmAdvice; },
         "feedback page"},
        {u"数据备份"_s, u'B', u"backupfrm"_s, u"备份数据"_s, {dropDown(u"系统管理")}, O::Untabbed,
         [](frmdata &d, frmmain &) -> QWidget * { return new backupfrm(d.adoConn); }, "backup"},
        {u"数据恢复"_s, u'R', u"restorefrm"_s, u"数据恢复"_s, {dropDown(u"系统管理")}, O::Untabbed,
         [](frmdata &d, frmmain &m) -> QWidget * { return new restorefrm(d.adoConn, m.user()); }, "restore"},
        {u"关于软件"_s, u'A', u"frmabout"_s, u"关于本软件"_s, {dropDown(u"系统管理"), menu(u"帮助")}, O::Modal,
         [](frmdata &, frmmain &m) -> QWidget * { return new frmabout(m.record(), &m); }, "about box"},
        // The main window's own question.
        {u"退出系统"_s, {}, {}, {}, {button(u"退出系统")}, O::Tabbed, nullptr, "exit (no window)"},
    };
    return rows;
}

const QList<ToolbarButton> &toolbarRegistry()
{
    // Each name here matches a Place::Button or Place::DropDown name used by the rows. The icons
    // are standard ones of the current style.
    static const QList<ToolbarButton> buttons{
        {u"轮胎登记"_s, QStyle::SP_DriveCDIcon},
        {u"费用登记"_s, QStyle::SP_FileDialogDetailedView},
        {u"里程登记"_s, QStyle::SP_FileDialogContentsView},
        {u"查询统计"_s, QStyle::SP_FileDialogInfoView},
        {u"事故管理"_s, QStyle::SP_MessageBoxWarning},
        {u"车辆状态"_s, QStyle::SP_ComputerIcon},
        {u"系统管理"_s, QStyle::SP_DesktopIcon},
        {u"退出系统"_s, QStyle::SP_DialogCloseButton},
    };
    return buttons;
}

namespace {

void install(frmdata *data)
{
    QList<ChildWindow> items;
    for (const WindowRow &row : windowRegistry()) {
        // The ChildWindow starts without a factory. One is set only when a data module is given
        // and the row has one, so every row under describeWindows has none.
        ChildWindow w{row.form, row.caption, row.opening, {}, row.item, row.places, row.key};
        if (data && row.create) {
            // The row's function pointer is captured by value. A parent that is not a frmmain gets
            // no window.
            w.create = [data, create = row.create](QWidget *parent) -> QWidget * {
                auto *main = qobject_cast<frmmain *>(parent);
                return main ? create(*data, *main) : nullptr;
            };
        }
        items << w;
    }
    frmmain::install(items, toolbarRegistry());
    // Without a browser that can run, the feedback item stays disabled.
    if (data && !frmAdvice::browserCanRun())
        frmmain::provide(u"在线反馈"_s, {});
}

} // namespace

void beforeApplication()
{
    frmAdvice::beforeApplication();
}

// The factories keep the address of data, so data must outlive every window they make; runProgram
// keeps it alive until exec returns.
void provideWindows(frmdata &data)
{
    // 违章登记 is not tied here, because frmviolations ties its own papers when it is constructed.
    install(&data);
    // Records named by their row identity take their papers along when they are deleted.
    papers::removeWithRecords(data.qrydrivers, u"驾驶人员"_s);
    // Each fee kind has its own dataset and table, so each gets its own removal.
    for (const FeeKindInfo &kind : feeKinds())
        papers::removeWithRecords(kind.datasetOf(data), kind.table);
    papers::removeWithRecords(data.qryaccident, u"事故管理"_s);
}

void describeWindows()
{
    install(nullptr);
}

OpenItem opener(frmmain &main)
{
    // The QPointer turns null when the main window is destroyed. A window that outlives the main
    // window then gets null back instead of calling into a deleted object.
    QPointer<frmmain> guard(&main);
    return [guard](const QString &item) -> QWidget * { return guard ? guard->openItem(item) : nullptr; };
}

reminders::Desk *attachReminders(frmmain &main, frmdata &data, const reminders::DeskOptions &options)
{
    auto *desk = new reminders::Desk(data.adoConn, &main, options);
    main.statusBar()->addWidget(desk->status());
    // The desk opens items through the same opener as the windows, and hears of each login from
    // the main window.
    desk->setOpener(opener(main));
    QObject::connect(&main, &frmmain::loggedIn, desk, &reminders::Desk::loggedIn);
    return desk;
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
    // With no connection the program exits with code 1, before any window is made.
    if (!data.connected())
        return 1;
    // This must come before frmmain is constructed below, because the main window takes the rows
    // handed over before it is made.
    provideWindows(data);

    frmmain main;
    attachReminders(main, data);
    // Without a window manager nothing maximises the window: it takes the screen's size itself.
    if (main.isMaximized())
        if (QScreen *screen = QGuiApplication::primaryScreen())
            main.setGeometry(screen->availableGeometry());
    main.show();
    // The message loop's result is the program's exit code.
    return app.exec();
}
