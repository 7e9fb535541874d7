#pragma once
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

// "在线反馈": the maker's feedback page in a browser filling a maximised child window.
class frmAdvice : public QWidget {
    Q_OBJECT
public:
    explicit frmAdvice(QWidget *parent = nullptr);

    // The page every showing navigates to (the settings' "feedback" address; empty when
    // none is set); tests point it at a local file.
    static QUrl &address();
    // The browser module is beside the program, and Chromium would not end the whole program:
    // it does when it starts as root with its sandbox on. Asked without loading the module.
    static bool browserCanRun();
    // Before the application object is made: the browser shares the drawing contexts, or
    // its engine ends the program when the page first shows. Linked in, the engine asked for
    // this itself; loaded with the page, it comes too late to.
    static void beforeApplication();

    QWidget *browser; // the page's view from the browser module; null when it cannot be loaded
    QPushButton *closeButton;
    QLabel *notice; // shown instead of the page when no address is set or no browser loads

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
