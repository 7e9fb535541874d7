#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The splash window: borderless, centred, sized to its picture, closing itself after a while.
class frmLogo : public QDialog {
    Q_OBJECT
public:
    explicit frmLogo(int durationMs = 3000, QWidget *parent = nullptr);
    static QPixmap picture();

protected:
    void showEvent(QShowEvent *event) override;

private:
    int m_duration;
    QLabel *m_status;
    QPushButton *m_close;
};
