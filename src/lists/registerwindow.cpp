/*
 * Builds register screens and runs their buttons. The full constructor makes one page over the
 * given source, with print and export at the left and the edit buttons at the right; the protected
 * constructor leaves pages and left buttons to a subclass. Pages live in m_pages by index. Each
 * action first settles its page, which waits for a pending load of the grid's dataset, and then
 * runs inside prompts::guarded.
 */
#include "registerwindow.h"
#include "datagrid.h"
#include "dataset.h"
#include "datasource.h"
#include "gridexport.h"
#include "gridprint.h"
#include "prompts.h"

#include <QPushButton>

RegisterWindow::RegisterWindow(const QString &caption, QWidget *parent) : ListWindow(caption, parent) {}

RegisterWindow::RegisterWindow(const QString &caption, DataSource *source, const QString &printTitle,
                               const QString &exportName, EditorFactory editor, QWidget *parent)
    : ListWindow(caption, parent)
{
    Page page;
    page.grid = addGrid(source);
    page.printTitle = printTitle;
    page.exportName = exportName;
    page.editor = std::move(editor);
    addPage(page);
    connect(addLeftButton(QStringLiteral("打印")), &QPushButton::clicked, this, &RegisterWindow::printList);
    connect(addLeftButton(QStringLiteral("保存成Excel")), &QPushButton::clicked, this, &RegisterWindow::exportList);
    addEditButtons();
}

void RegisterWindow::addPage(const Page &page)
{
    // Pages are only ever appended, so the index taken before the append stays the page's position
    // in m_pages.
    const int index = int(m_pages.size());
    m_pages.append(page);
    // The index is captured by value, so a double click on this grid always modifies this grid's
    // page, whichever page is active.
    connect(page.grid, &DataGrid::doubleClicked, this, [this, index] { modifyPage(index); });
}

void RegisterWindow::addEditButtons()
{
    connect(addRightButton(QStringLiteral("添加")), &QPushButton::clicked, this, &RegisterWindow::addRecord);
    connect(addRightButton(QStringLiteral("修改")), &QPushButton::clicked, this, &RegisterWindow::modifyRecord);
    connect(addRightButton(QStringLiteral("删除")), &QPushButton::clicked, this, &RegisterWindow::deleteRecord);
    connect(addRightButton(QStringLiteral("退出")), &QPushButton::clicked, this, &ListWindow::closeWindow);
}

DataGrid *RegisterWindow::grid() const
{
    // QList::value gives a default Page, whose grid is null, when activePage() is out of range.
    return m_pages.value(activePage()).grid;
}

void RegisterWindow::setCaptions(const Captions &captions)
{
    // Each button is found by the caption it was created with.
    const Captions standard;
    const QList<std::pair<QString, QString>> renames{
        {standard.print, captions.print},   {standard.exportList, captions.exportList},
        {standard.add, captions.add},       {standard.modify, captions.modify},
        {standard.remove, captions.remove}, {standard.exit, captions.exit}};
    // Only buttons inside the button bar are renamed.
    const auto buttons = buttonBar()->findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        for (const auto &[from, to] : renames) {
            // The first rename stores the button's original caption in "standardCaption", so a
            // later call still finds the button after its text has changed. A button without that
            // property is matched by its current text.
            if (b->property("standardCaption").toString() == from
                || (!b->property("standardCaption").isValid() && b->text() == from)) {
                b->setProperty("standardCaption", from);
                b->setText(to);
                break;
            }
        }
    }
}

const RegisterWindow::Page &RegisterWindow::settledPage(int index)
{
    const Page &page = m_pages[index];
    // A grid without a dataset is returned at once, without waiting.
    if (Dataset *dataset = page.grid->dataset())
        dataset->awaitPendingLoad();
    return page;
}

void RegisterWindow::printList()
{
    const Page &page = settledPage(activePage());
    prompts::guarded([&] { PreviewGrid(*page.grid, page.printTitle); });
}

void RegisterWindow::exportList()
{
    const Page &page = settledPage(activePage());
    prompts::guarded([&] { ExportGridToXls(*page.grid, page.exportName); });
}

void RegisterWindow::addRecord()
{
    const Page &page = settledPage(activePage());
    Dataset &dataset = *page.grid->dataset();
    prompts::guarded([&] {
        EditorDialog::open(
            dataset, EditorDialog::Mode::Add, [&] { return page.editor(window()); },
            page.presets ? std::function<void()>([&] { page.presets(dataset); }) : std::function<void()>(),
            page.newRow);
    });
}

void RegisterWindow::modifyRecord()
{
    modifyPage(activePage());
}

void RegisterWindow::modifyPage(int index)
{
    const Page &page = settledPage(index);
    prompts::guarded([&] {
        EditorDialog::open(*page.grid->dataset(), EditorDialog::Mode::Edit, [&] { return page.editor(window()); });
    });
}

void RegisterWindow::deleteRecord()
{
    // The row is removed only after a Yes; No leaves the dataset as it is.
    Dataset &dataset = *settledPage(activePage()).grid->dataset();
    prompts::guarded([&] {
        if (prompts::ask(QStringLiteral("确认"), QStringLiteral("确定删除当前记录吗?"), prompts::Icon::Question,
                         prompts::Buttons::YesNo)
            == prompts::Answer::Yes)
            dataset.remove();
    });
}
