/*
 * Shows every message box and file dialog, or hands the request to the handler tests install. When
 * no handler is set, or it lacks the needed callback, a real Qt dialog is built instead. Filters
 * arrive as "Description|*.ext" pairs and are turned into Qt's "Description (*.ext)" entries. Each
 * file dialog is fitted with the same proxy model and column layout. guarded turns a thrown
 * exception into the default error box. The handler is shared state: setHandler must come before
 * the calls it should answer.
 */
#include "prompts.h"
#include "dberror.h"
#include "version.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <algorithm>

namespace prompts {
namespace {

// Null means the real dialogs; the pointer is stored, never deleted, so the caller's Handler must
// outlive its installation.
Handler *g_handler = nullptr;

// Even parts are descriptions and odd parts their patterns: "A|*.a|B|*.b" gives "A (*.a)" and "B
// (*.b)".
QStringList qtFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Stopping at i + 1 drops a last part that has no pattern; a filter of only "A" gives an empty
    // list.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // A description that already names its pattern ("Excel 2007 工作簿(*.xlsx)") is not given it twice.
        if (parts[i].endsWith(QLatin1Char('(') + parts[i + 1] + QLatin1Char(')')))
            out << parts[i];
        else
            out << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    }
    return out;
}

// The file list's size and date in the program's own (Chinese) forms: the file system
// model writes them in the machine's locale ("13 Dec", "KiB") whatever the program's.
class FileColumns : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Only the display text of the size and date columns is rewritten, and only when the source is
    // a QFileSystemModel; all other data passes through.
    QVariant data(const QModelIndex &index, int role) const override
    {
        // QFileSystemModel's own column order: name 0, size 1, type 2, date modified 3.
        constexpr int size = 1, modified = 3;
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != size && index.column() != modified))
            return QSortFilterProxyModel::data(index, role);
        // The index belongs to the proxy, so it is mapped to the source model before asking for
        // the file.
        const QFileInfo info = files->fileInfo(mapToSource(index));
        if (index.column() == modified)
            return QLocale().toString(info.lastModified(), QStringLiteral("yyyy-MM-dd HH:mm"));
        // Folders show no size; files show a size counted in powers of 1024 with one decimal.
        return info.isDir() ? QString() : QLocale().formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
    }
};

// Every file dialog of the program: Qt's own (a desktop's native dialog would follow the
// machine's locale), its columns in the program's forms and wide enough for them.
void dress(QFileDialog &dialog)
{
    // Set first: a proxy model and the named tree view below exist only in Qt's own dialog, not a
    // native one.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog owns the proxy and deletes it with itself.
    dialog.setProxyModel(new FileColumns(&dialog));
    dialog.setViewMode(QFileDialog::Detail);
    // Only enlarges: a dialog already bigger than 860 by 500 keeps its size.
    dialog.resize(std::max(dialog.width(), 860), std::max(dialog.height(), 500));
    // If the view is not found under this object name, the columns keep Qt's default widths.
    if (auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // The name column takes whatever width the other columns leave.
        tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

QString qtFilter(const QString &filter)
{
    // "数据库备份文件(*.cars)|*.cars" becomes "数据库备份文件(*.cars) (*.cars)".
    return qtFilters(filter).join(QStringLiteral(";;"));
}


} // namespace

// Replaces any earlier handler; nullptr brings back the real dialogs.
void setHandler(Handler *handler)
{
    g_handler = handler;
}

// A handler's message callback answers alone, so a test sees the Message exactly as the caller
// built it.
Answer show(const Message &message)
{
    if (g_handler && g_handler->message)
        return g_handler->message(message);

    // The parent may be null when no window is active; the box is then shown without a parent.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(message.caption);
    box.setText(message.text);
    if (!message.detail.isEmpty())
        box.setInformativeText(message.detail);
    switch (message.icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::None: break;
    }
    switch (message.buttons) {
    // Only one button, so the answer is Ok however the box is closed.
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return Answer::Ok;
    // Cancel also comes back when the box is closed with Escape or its close button.
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
        return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
    case Buttons::YesNo:
        // Qt's own captions, translated at start.
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    // Reached only for a Buttons value outside the enum.
    return Answer::Cancel;
}

void plain(const QString &text)
{
    show({version::applicationTitle(), text, Icon::None, Buttons::Ok, {}});
}

void error(const QString &text)
{
    show({version::applicationTitle(), text, Icon::Error, Buttons::Ok, {}});
}

Answer ask(const QString &caption, const QString &text, Icon icon, Buttons buttons)
{
    return show({caption, text, icon, buttons, {}});
}

// A handler gets a request with save set to true and answers with the path, or empty for
// cancelled.
QString saveFile(const QString &presetName, const QString &filter, const QString &folder)
{
    if (g_handler && g_handler->file)
        return g_handler->file({true, presetName, filter, folder});
    QFileDialog dialog(QApplication::activeWindow(), QString(), folder);
    dress(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(qtFilter(filter));
    // The dialog asks nothing when the file exists; any overwrite question is left to the caller.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(presetName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// Unlike saveFile, the answer also carries which filter pair was chosen.
FileChoice saveFileOfType(const QString &presetName, const QString &filter, const QString &folder)
{
    const FileRequest request{true, presetName, filter, folder};
    if (g_handler && g_handler->file) {
        FileChoice choice{g_handler->file(request), 0};
        if (choice.path.isEmpty())
            return {};
        // The handler's fileType callback names the type; -1, or no callback, falls back to the
        // extension test below.
        choice.type = g_handler->fileType ? g_handler->fileType(request, choice.path) : -1;
        if (choice.type < 0) {
            choice.type = 0;
            const QStringList parts = filter.split(QLatin1Char('|'));
            // With "A|*.a|B|*.b" and a path "x.B", part 3 gives ".b", which matches without regard
            // to case, so the type is 3 / 2 = 1; a later match overwrites an earlier one, and no
            // match keeps 0.
            for (int i = 1; i < parts.size(); i += 2)
                if (choice.path.endsWith(parts[i].mid(1), Qt::CaseInsensitive))
                    choice.type = i / 2;
        }
        return choice;
    }
    const QStringList filters = qtFilters(filter);
    QFileDialog dialog(QApplication::activeWindow(), QString(), folder);
    dress(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(presetName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // The filter is looked up in the same list given to the dialog; if it is not found, indexOf's
    // -1 is clamped to 0.
    return {dialog.selectedFiles().first(), int(std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())))};
}

QString openFile(const QString &filter, const QString &folder)
{
    if (g_handler && g_handler->file)
        return g_handler->file({false, QString(), filter, folder});
    QFileDialog dialog(QApplication::activeWindow(), QString(), folder);
    dress(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only a file that already exists can be accepted.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(qtFilter(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// A DbError shows its refusal text when it has one, else its message; any other std::exception
// shows its what() text read in the local 8-bit encoding. Exceptions of other types are not caught
// here.
bool guarded(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const DbError &e) {
        // A write refused because of another desk or the database says so in the program's words.
        const QString refusal = e.refusalText();
        error(refusal.isEmpty() ? e.message() : refusal);
    } catch (const std::exception &e) {
        error(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace prompts
