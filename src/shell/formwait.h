#pragma once
#include <QFrame>

// The wait window shown while a child window is created: green, sunken, a small
// animation of a computer being searched and "系统启动中…" in yellow Kai script.
class Formwait : public QFrame {
    Q_OBJECT
public:
    explicit Formwait(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_step = 0;
};
