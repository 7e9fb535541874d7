#pragma once
#include <QString>
#include <functional>

// The one seam through which every message box, question and file dialog of the
// program passes, so that tests can answer them and read what was shown.
namespace prompts {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo };
enum class Answer { Ok, Cancel, Yes, No };

struct Message {
    QString caption;
    QString text;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    QString detail; // smaller, below the text: what the system said, for whoever helps
};

struct FileRequest {
    bool save = false;
    QString presetName; // no folder, no extension
    QString filter;     // "Description|*.ext", or several such pairs joined by "|"
    QString folder;     // the folder the dialog opens in; empty: Qt's choice
};

// A save dialog's answer where several file types are offered.
struct FileChoice {
    QString path; // empty: cancelled
    int type = 0; // the chosen pair of the filter, from 0
};

// Tests install a handler; without one the real dialogs are shown.
struct Handler {
    std::function<Answer(const Message &)> message;
    std::function<QString(const FileRequest &)> file; // empty text: cancelled
    // The type chosen with the path "file" returned; without it (or when it gives -1),
    // the type whose extension the path has, else the first.
    std::function<int(const FileRequest &, const QString &path)> fileType;
};
void setHandler(Handler *handler);

Answer show(const Message &message);

// A plain message box: the application title as caption, only OK.
void plain(const QString &text);

// The default error box for errors a window does not catch.
void error(const QString &text);

// A box with the caption and icon a window names.
Answer ask(const QString &caption, const QString &text, Icon icon, Buttons buttons);

// File dialogs; the filter is written "Description|*.ext". An empty result means cancelled.
QString saveFile(const QString &presetName, const QString &filter, const QString &folder = QString());
// A save dialog offering several types; the first is preselected.
FileChoice saveFileOfType(const QString &presetName, const QString &filter, const QString &folder = QString());
QString openFile(const QString &filter, const QString &folder = QString());

// Runs an action and shows any error it throws in the default error box.
// Returns false when the action failed.
bool guarded(const std::function<void()> &action);

} // namespace prompts
