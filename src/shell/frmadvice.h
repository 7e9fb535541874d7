#pragma once
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;
class QWebEngineView;

// "在线反馈": the maker's feedback page in a browser filling a maximised child window.
class frmAdvice : public QWidget {
    Q_OBJECT
public:
    explicit frmAdvice(QWidget *parent = nullptr);

    // The page every showing navigates to (the settings' "feedback" address; empty when
    // none is set); tests point it at a local file.
    static QUrl &address();
    // Chromium ends the whole program when it starts as root with its sandbox on.
    static bool browserCanRun();

    QWebEngineView *browser;
    QPushButton *closeButton;
    QLabel *notice; // shown instead of the page when no address is set

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
