#pragma once
#include "editordialog.h"
#include "listwindow.h"

#include <functional>

class DataGrid;
class DataSource;

// A register screen over a shared dataset: "打印" and "保存成Excel" at the left,
// "添加", "修改", "删除", "退出" at the right; a double click does what "修改" does.
// Adding and modifying go through the register's editor dialog.
class RegisterWindow : public ListWindow {
    Q_OBJECT
public:
    using EditorFactory = std::function<EditorDialog *(QWidget *parent)>;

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

    DataGrid *grid() const { return m_grid; }
    void printList();
    void exportList();
    void addRecord();
    void modifyRecord();
    void deleteRecord();

private:
    DataSource *m_source;
    QString m_printTitle;
    QString m_exportName;
    EditorFactory m_editor;
    DataGrid *m_grid;
};
