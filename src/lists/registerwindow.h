#pragma once
#include "editordialog.h"
#include "listwindow.h"

#include <functional>

class Dataset;
class DataGrid;
class DataSource;

// A register screen over a shared dataset: "打印" and "保存成Excel" at the left,
// "添加", "修改", "删除", "退出" at the right; a double click does what "修改" does.
// Adding and modifying go through the register's editor dialog.
// A register may hold several pages (one grid each, e.g. on tabs): the buttons act on
// the active page, and a double click on a grid modifies that grid's own page.
class RegisterWindow : public ListWindow {
    Q_OBJECT
public:
    using EditorFactory = std::function<EditorDialog *(QWidget *parent)>;

    // One list of the register with what its buttons need.
    struct Page {
        DataGrid *grid = nullptr;
        QString printTitle;
        QString exportName;
        EditorFactory editor;
        EditorDialog::NewRow newRow = EditorDialog::NewRow::Append;
        // Filled into the new row of "添加" before the editor shows.
        std::function<void(Dataset &)> presets;
    };

    RegisterWindow(const QString &caption, DataSource *source, const QString &printTitle, const QString &exportName,
                   EditorFactory editor, QWidget *parent = nullptr);

    // Registers that name their buttons differently ("直接打印", "保存Excel", "增加", ...).
    struct Captions {
        QString print = QStringLiteral("打印");
        QString exportList = QStringLiteral("保存成Excel");
        QString add = QStringLiteral("添加");
        QString modify = QStringLiteral("修改");
        QString remove = QStringLiteral("删除");
        QString exit = QStringLiteral("退出");
    };
    void setCaptions(const Captions &captions);
    // Where "添加" puts the new row: appended at the end, or inserted at the current row.
    void setNewRow(EditorDialog::NewRow newRow)
    {
        for (Page &page : m_pages)
            page.newRow = newRow;
    }

    // The active page's grid.
    DataGrid *grid() const;
    void printList();
    void exportList();
    void addRecord();
    void modifyRecord();
    void deleteRecord();

protected:
    // A register whose subclass adds its pages and its left buttons.
    explicit RegisterWindow(const QString &caption, QWidget *parent = nullptr);
    void addPage(const Page &page);
    // "添加", "修改", "删除", "退出" at the right end.
    void addEditButtons();
    // The page the buttons act on; the first unless a subclass says otherwise.
    virtual int activePage() const { return 0; }
    const QList<Page> &pages() const { return m_pages; }

private:
    void modifyPage(int index);
    // The page, once its rows are all there: an action on a list still being read waits.
    const Page &settledPage(int index);

    QList<Page> m_pages;
};
