#include "registerwindow.h"
#include "datagrid.h"
#include "dataset.h"
#include "datasource.h"
#include "gridexport.h"
#include "gridprint.h"
#include "prompts.h"

#include <QPushButton>

RegisterWindow::RegisterWindow(const QString &caption, DataSource *source, const QString &printTitle,
                               const QString &exportName, EditorFactory editor, QWidget *parent)
    : ListWindow(caption, parent), m_source(source), m_printTitle(printTitle), m_exportName(exportName),
      m_editor(std::move(editor))
{
    m_grid = addGrid(source);
    connect(addLeftButton(QStringLiteral("打印")), &QPushButton::clicked, this, &RegisterWindow::printList);
    connect(addLeftButton(QStringLiteral("保存成Excel")), &QPushButton::clicked, this, &RegisterWindow::exportList);
    connect(addRightButton(QStringLiteral("添加")), &QPushButton::clicked, this, &RegisterWindow::addRecord);
    connect(addRightButton(QStringLiteral("修改")), &QPushButton::clicked, this, &RegisterWindow::modifyRecord);
    connect(addRightButton(QStringLiteral("删除")), &QPushButton::clicked, this, &RegisterWindow::deleteRecord);
    connect(addRightButton(QStringLiteral("退出")), &QPushButton::clicked, this, &ListWindow::closeWindow);
    connect(m_grid, &DataGrid::doubleClicked, this, &RegisterWindow::modifyRecord);
}

void RegisterWindow::setCaptions(const Captions &captions)
{
    // Each button is found by the caption it was created with.
    const Captions standard;
    const QList<std::pair<QString, QString>> renames{
        {standard.print, captions.print},   {standard.exportList, captions.exportList},
        {standard.add, captions.add},       {standard.modify, captions.modify},
        {standard.remove, captions.remove}, {standard.exit, captions.exit}};
    const auto buttons = buttonBar()->findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        for (const auto &[from, to] : renames) {
            if (b->property("standardCaption").toString() == from
                || (!b->property("standardCaption").isValid() && b->text() == from)) {
                b->setProperty("standardCaption", from);
                b->setText(to);
                break;
            }
        }
    }
}

void RegisterWindow::printList()
{
    prompts::guarded([this] { PreviewGrid(*m_grid, m_printTitle); });
}

void RegisterWindow::exportList()
{
    prompts::guarded([this] { ExportGridToXls(*m_grid, m_exportName); });
}

void RegisterWindow::addRecord()
{
    prompts::guarded([this] {
        EditorDialog::open(*m_source->dataset(), EditorDialog::Mode::Add, [this] { return m_editor(window()); });
    });
}

void RegisterWindow::modifyRecord()
{
    prompts::guarded([this] {
        EditorDialog::open(*m_source->dataset(), EditorDialog::Mode::Edit, [this] { return m_editor(window()); });
    });
}

void RegisterWindow::deleteRecord()
{
    prompts::guarded([this] {
        if (prompts::ask(QStringLiteral("确认"), QStringLiteral("确定删除当前记录吗?"), prompts::Icon::Question,
                         prompts::Buttons::YesNo)
            == prompts::Answer::Yes)
            m_source->dataset()->remove();
    });
}
