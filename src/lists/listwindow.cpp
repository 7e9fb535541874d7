#include "listwindow.h"
#include "datagrid.h"

#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

ListWindow::ListWindow(const QString &caption, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    m_area = new QVBoxLayout;
    m_area->setContentsMargins(0, 0, 0, 0);
    m_bar = new QWidget(this);
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(6, 4, 6, 4);
    m_left = new QHBoxLayout;
    m_right = new QHBoxLayout;
    bar->addLayout(m_left);
    bar->addStretch();
    bar->addLayout(m_right);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(m_area, 1);
    layout->addWidget(m_bar);
}

DataGrid *ListWindow::addGrid(DataSource *source)
{
    auto *grid = new DataGrid(source, this);
    m_area->addWidget(grid, 1);
    return grid;
}

QPushButton *ListWindow::addLeftButton(const QString &caption)
{
    auto *b = new QPushButton(caption, m_bar);
    b->setMinimumWidth(90);
    m_left->addWidget(b);
    return b;
}

QPushButton *ListWindow::addRightButton(const QString &caption)
{
    auto *b = new QPushButton(caption, m_bar);
    b->setMinimumWidth(80);
    m_right->addWidget(b);
    return b;
}

void ListWindow::closeWindow()
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->close();
    else
        close();
}
