#pragma once
#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <optional>

#include "upgrader.h"
#include "userstore.h"
#include "version.h"

class QLabel;
class QMdiArea;
class QMenu;
class QMdiSubWindow;
class QTabBar;
class QToolButton;
class frmlogin;
class frmLogo;

// How a menu item or toolbar entry opens its window.
enum class Opening { Tabbed, TabbedToFront, QuickTabbed, Untabbed, Modal, ModalPlaced };

// Where an item shows: in a menu of the menu bar, on the main part of a toolbar button, or
// in a toolbar button's drop-down. name is the menu's or the button's caption.
struct Place {
    enum Kind { Menu, Button, DropDown };
    Kind kind = Menu;
    QString name;
};

// A window the main window opens: its form name, caption and opening kind; and the item
// that opens it, with its places. The window registry (src/windows.cpp) installs one for
// every item; an item without a window is a command of the main window itself
// ("在线升级", "退出系统") or stays disabled.
struct ChildWindow {
    QString form;
    QString caption;
    Opening opening = Opening::Tabbed;
    std::function<QWidget *(QWidget *parent)> create; // empty: not available
    QString item;
    QList<Place> places;
    QChar key; // the item's key in its menus, "(&D)"
};

// A button of the toolbar, left to right: its caption and picture.
struct ToolbarButton {
    QString caption;
    int icon; // a QStyle::StandardPixmap
};

// The program-wide reference of every child window, by form name: filled by the
// opener, emptied when the window is destroyed.
QPointer<QWidget> &childReference(const QString &form);

// What tests change of the main window.
struct MainWindowOptions {
    bool startDialogs = true;         // splash and login on the first showing
    int splashMs = 3000;
    std::function<QDateTime()> clock; // the time the status bar shows
    std::optional<version::Record> record = version::program();
    UpgradeSettings upgrade;
};

// The main window: MDI frame with menus, toolbar, tab strip and status bar.
class frmmain : public QMainWindow {
    Q_OBJECT
public:
    using Options = MainWindowOptions;

    explicit frmmain(const Options &options = Options());
    ~frmmain() override;

    // The items of the menus and the toolbar, in their order, and the toolbar's buttons,
    // from which every main window made afterwards builds its menus and toolbar.
    static void install(const QList<ChildWindow> &items, const QList<ToolbarButton> &toolbar);
    // The windows the menu items and toolbar entries open, by item caption.
    static QHash<QString, ChildWindow> &windows();
    // Makes an item's window available; items without one are disabled.
    static void provide(const QString &item, std::function<QWidget *(QWidget *parent)> create);

    // Runs a menu item or toolbar entry.
    void choose(const QString &item);
    // Opens a window the way its opening kind says. Returns the window (or null).
    QWidget *open(const ChildWindow &window);
    // Opens an item's window and brings it in front: how one window opens another.
    // Returns the window (null for a modal one, or when it cannot be opened).
    QWidget *openItem(const QString &item);
    // A menu of the menu bar by its caption; made at the bar's end when there is none.
    QMenu *menu(const QString &caption);

    QAction *action(const QString &item) const { return m_actions.value(item); }
    QToolButton *toolButton(const QString &caption) const { return m_buttons.value(caption); }
    QMdiArea *mdiArea() const { return m_mdi; }
    QTabBar *tabBar() const { return m_tabs; }
    QLabel *versionPanel() const { return m_versionPanel; }
    QLabel *clockPanel() const { return m_clockPanel; }
    QLabel *supportPanel() const { return m_supportPanel; }
    QLabel *userPanel() const { return m_userPanel; }
    // Who logged in: shown in the status bar; only an administrator may open "用户管理" and "数据恢复".
    void setUser(const LoginUser &user);
    LoginUser user() const { return m_user; }
    QString installedVersion() const { return m_installedVersion; }
    const std::optional<version::Record> &record() const { return m_options.record; }
    Upgrader *upgrader() const { return m_upgrader; }

    // The clock text for a moment: "当前时间：2010年04月13日03时34分02秒".
    static QString clockText(const QDateTime &moment);
    void tick();

    void closeActiveChild();   // "关闭当前窗口"
    void cascadeChildren();    // "恢复所有窗口"
    void askExit();            // "退出系统"
    void runStartDialogs();    // splash, then login

    QWidget *tabWindow(int index) const;

signals:
    // The login dialog closed on a successful login.
    void loggedIn();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    QAction *item(const QString &caption);
    static QStringList &itemOrder();
    static QList<ToolbarButton> &toolbarButtons();
    void addTab(QWidget *form);
    // Creates a child with the drawing locked, maximised, shown and tabbed.
    QWidget *openTabbed(const std::function<QMdiSubWindow *()> &makeChild, bool withWaitWindow);
    QMdiSubWindow *frameOf(QWidget *form) const;

    Options m_options;
    QMdiArea *m_mdi;
    QTabBar *m_tabs;
    QToolButton *m_tabClose;
    QLabel *m_versionPanel;
    QLabel *m_clockPanel;
    QLabel *m_supportPanel;
    QLabel *m_userPanel;
    LoginUser m_user;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QToolButton *> m_buttons;
    QString m_installedVersion;
    bool m_shown = false;
    bool m_tabSync = false;
    frmLogo *m_logo = nullptr;
    frmlogin *m_login = nullptr;
    Upgrader *m_upgrader = nullptr;
};
