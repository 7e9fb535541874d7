#pragma once
#include "prompts.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

class QWidget;

// Types text into a control as the user does, one key event per character (a drop-down's
// edit for an editable drop-down), over a selected old text.
void typeKeys(QWidget *control, const QString &text);

// Answers every message box, question and file dialog of the program and keeps what was shown.
class PromptLog : public prompts::Handler {
public:
    PromptLog();
    ~PromptLog();

    QList<prompts::Message> shown;
    QList<prompts::FileRequest> fileRequests;
    QList<prompts::Answer> answers; // taken in order; OK / Yes when none is left
    QStringList files;              // paths the file dialogs return, in order; cancelled when none is left
    QList<int> fileTypes;           // types the save dialogs return, in order; by extension when none is left

    QStringList texts() const;
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    void clear() { shown.clear(); fileRequests.clear(); }
};

// A fresh delivered database "cars.mdb" in a temporary folder that becomes the current directory.
class TestDatabase {
public:
    explicit TestDatabase(const QString &password = QString());
    ~TestDatabase();
    QString folder() const { return m_dir.path(); }
    QString path() const;
    // Runs SQL directly on the file, outside the program's connections.
    void exec(const QString &sql) const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
