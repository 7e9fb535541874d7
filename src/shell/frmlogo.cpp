/*
 * Paints the splash picture in code and shows it in a frameless dialog that closes itself. picture
 * draws a 520×300 pixmap in layers: a sky gradient, a road with a dashed centre line, a car built
 * from a path and polygons, and the product name and version taken from version::program(). The
 * constructor sizes the dialog to that pixmap and centres it on the primary screen. Each show
 * starts a single-shot timer of m_duration milliseconds that closes the dialog, which ends an
 * exec.
 */
#include "frmlogo.h"
#include "version.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

// Every coordinate assumes the 520×300 size; each layer is painted over the one before it.
QPixmap frmLogo::picture()
{
    QPixmap pixmap(520, 300);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(0x1E, 0x4F, 0x8C));
    sky.setColorAt(0.7, QColor(0x6F, 0xA8, 0xDC));
    sky.setColorAt(1, QColor(0xDD, 0xEE, 0xFF));
    p.fillRect(pixmap.rect(), sky);
    // The road.
    p.fillRect(QRect(0, 250, 520, 50), QColor(0x44, 0x4A, 0x52));
    p.setPen(QPen(QColor(0xF5, 0xD0, 0x40), 4, Qt::DashLine));
    p.drawLine(0, 275, 520, 275);
    // A simple car.
    QPainterPath body;
    body.moveTo(150, 245);
    body.lineTo(150, 215);
    body.quadTo(160, 200, 200, 198);
    body.lineTo(230, 172);
    body.quadTo(240, 165, 300, 165);
    body.lineTo(330, 198);
    body.quadTo(370, 200, 375, 215);
    body.lineTo(375, 245);
    body.closeSubpath();
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2));
    p.setBrush(QColor(0xF0, 0xF0, 0xF0));
    p.drawPath(body);
    p.setBrush(QColor(0x9C, 0xC8, 0xF0));
    p.drawPolygon(QPolygon({QPoint(238, 195), QPoint(250, 176), QPoint(280, 176), QPoint(280, 195)}));
    p.drawPolygon(QPolygon({QPoint(288, 195), QPoint(288, 176), QPoint(302, 176), QPoint(318, 195)}));
    p.setBrush(QColor(0x22, 0x22, 0x22));
    p.drawEllipse(QPoint(200, 246), 17, 17);
    p.drawEllipse(QPoint(330, 246), 17, 17);
    p.setBrush(QColor(0xAA, 0xAA, 0xAA));
    p.drawEllipse(QPoint(200, 246), 7, 7);
    p.drawEllipse(QPoint(330, 246), 7, 7);
    // The product name.
    QFont title = p.font();
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    // The name and the version are each centred in a full-width band, at y 40 and y 92.
    p.drawText(QRect(0, 40, 520, 50), Qt::AlignCenter, version::program().productName);
    QFont small = p.font();
    small.setPixelSize(16);
    small.setBold(false);
    p.setFont(small);
    p.drawText(QRect(0, 92, 520, 30), Qt::AlignCenter,
               QStringLiteral("V%1").arg(version::versionValue(version::program().fileVersion)));
    return pixmap;
}

frmLogo::frmLogo(int durationMs, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_duration(durationMs)
{
    const QPixmap pixmap = picture();
    setFixedSize(pixmap.size());
    auto *background = new QLabel(this);
    background->setPixmap(pixmap);
    // The picture label covers the whole fixed-size dialog.
    background->setGeometry(rect());
    m_status = new QLabel(this);
    m_status->setAttribute(Qt::WA_TranslucentBackground);
    // A transparent status strip sits 24 pixels above the bottom edge and starts empty; the close
    // button is created hidden.
    m_status->setGeometry(10, height() - 24, width() - 20, 20);
    m_status->clear();
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->hide();
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void frmLogo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The delay counts from each show, not from construction; the timer belongs to the dialog, so
    // it does not fire after the dialog is gone.
    QTimer::singleShot(m_duration, this, &QDialog::close);
}
