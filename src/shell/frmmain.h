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
class QMdiSubWindow;
class QTabBar;
class QToolButton;
class frmlogin;
class frmLogo;

// How a menu item or toolbar entry opens its window.
enum class Opening { Tabbed, TabbedToFront, QuickTabbed, Untabbed, Modal, ModalPlaced };

// A window the main window opens: its form name, caption and opening kind.
struct ChildWindow {
    QString form;
    QString caption;
    Opening opening;
    std::function<QWidget *(QWidget *parent)> create; // empty: not available yet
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

    // The windows the menu items and toolbar entries open, by item caption.
    static QHash<QString, ChildWindow> &windows();
    // Makes an item's window available; items without one are disabled.
    static void provide(const QString &item, std::function<QWidget *(QWidget *parent)> create);

    // Runs a menu item or toolbar entry.
    void choose(const QString &item);
    // Opens a window the way its opening kind says. Returns the window (or null).
    QWidget *open(const ChildWindow &window);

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
