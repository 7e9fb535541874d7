#pragma once
#include "prompts.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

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

// A fresh server database made as makedb --server makes it, on the private server the
// test run starts (its maintenance database in VIZUVU_PG); dropped at the end.
class ServerDatabase {
public:
    ServerDatabase();
    ~ServerDatabase();
    static bool available() { return !qEnvironmentVariableIsEmpty("VIZUVU_PG"); }
    static QString maintenance() { return qEnvironmentVariable("VIZUVU_PG"); }
    QString uri() const { return m_uri; }
    // The same server with another user or database in the URI.
    static QString uriFor(const QString &user, const QString &database);
    // Runs SQL directly on the server database, outside the program's connections.
    void exec(const QString &sql) const;

private:
    QString m_name;
    QString m_uri;
};
