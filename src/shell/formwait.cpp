/*
 * A frameless, always-on-top green panel, centred on the primary screen, that deletes itself when
 * closed. A 120 ms timer advances m_step and asks for a repaint. paintEvent draws a small screen
 * with a magnifier circling over it, then the text to its right.
 */
#include "formwait.h"
#include "fonts.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>

Formwait::Formwait(QWidget *parent) : QFrame(parent, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(266, 83);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x00, 0x80, 0x00));
    setPalette(p);
    setAutoFillBackground(true);
    // Without a primary screen the window keeps its default position.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    startTimer(120);
}

void Formwait::timerEvent(QTimerEvent *)
{
    ++m_step;
    update();
}

void Formwait::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The computer: a screen on a stand.
    p.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
    p.setBrush(QColor(0x20, 0x40, 0x60));
    p.drawRect(8, 6, 22, 16);
    p.setBrush(QColor(0xC0, 0xC0, 0xC0));
    p.drawRect(15, 23, 8, 3);
    // The magnifier circling over it.
    const double angle = m_step * 0.6;
    // The path is an ellipse with radii 7 and 5 around (19, 14), the centre of the drawn screen.
    const QPointF centre(19 + 7 * std::cos(angle), 14 + 5 * std::sin(angle));
    p.setPen(QPen(QColor(0xFF, 0xFF, 0x80), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 4, 4);
    p.drawLine(centre + QPointF(3, 3), centre + QPointF(7, 7));
    // The text.
    p.setFont(kaiFont(32));
    p.setPen(QColor(0xFF, 0xFF, 0x00));
    // The 30 px on the left are left free for the drawing.
    p.drawText(rect().adjusted(30, 18, -4, -4), Qt::AlignCenter, QStringLiteral("系统启动中…"));
}
