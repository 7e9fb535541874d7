#pragma once
#include "prompts.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QAbstractButton;

class QAction;
class QHeaderView;
class QMenu;
class QObject;
class QPushButton;
class QWidget;
class Connection;
class Dataset;

// Types text into a control as the user does, one key event per character (a drop-down's
// edit for an editable drop-down), over a selected old text.
void typeKeys(QWidget *control, const QString &text);

// The one wait for work behind a window: until every background job of owner (owner itself
// when it is one, and every job among its children, at any depth) has ended and delivered what
// it had: rows read behind a window, a query's sums, a check. False after timeout ms.
bool waitForJobs(QObject *owner, int timeout = 20000);

// The push button of a window (or any of its children) with the caption, or null.
QPushButton *button(QWidget *window, const QString &caption);

// Clicks a control with the left mouse button, as the user does; fails the test when it is null.
void click(QWidget *control);
// Clicks the window's push button with the caption; fails the test when there is none.
void click(QWidget *window, const QString &caption);

// Clicks the middle of a column's title in a header.
void clickSection(QHeaderView *header, int section);
// Clicks a column's title in a grid (anything with view() giving its table view).
template <class Grid>
void clickTitle(Grid *grid, int column)
{
    clickSection(grid->view()->horizontalHeader(), column);
}

// Counts the times the program was told to end, for the life of the counter.
struct EndCounter {
    int ends = 0;
    EndCounter();
    ~EndCounter();
};

// Opens a menu beside a window, goes down to an item with the keyboard and presses Enter, as a
// user does in an open menu. False when the item could not be reached or the menu stayed open.
bool chooseMenuItem(QMenu *menu, QAction *item, QWidget *beside);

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

// A fresh delivered database "cars.mdb" in a temporary folder that becomes the current directory,
// on a new user's desk (the settings file emptied).
// With VIZUVU_BACKEND=server the same database is also made on the private server and
// named in the folder's database.conf, so the program under test runs on the server.
class ServerDatabase;
class TestDatabase {
public:
    explicit TestDatabase(const QString &password = QString());
    ~TestDatabase();
    QString folder() const { return m_dir.path(); }
    QString path() const;
    // Runs SQL directly on the database the program uses, outside its connections.
    void exec(const QString &sql) const;

    static bool onServer() { return qEnvironmentVariable("VIZUVU_BACKEND") == QLatin1String("server"); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
    std::shared_ptr<ServerDatabase> m_server;
};

// A fresh server database made as makedb --server makes it, on the private server the
// test run starts (its maintenance database in VIZUVU_PG); dropped at the end.
class ServerDatabase {
public:
    explicit ServerDatabase(const QString &password = QString());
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

// Writes gendata's office sample to path (nothing may be there); empty on success, else
// what went wrong. Needs gendata beside the test program.
QString generateOffice(const QString &path);

// Gives a connection the program's connection string, on the file (an empty URI) or on a
// server database, whatever database.conf says.
void useDatabase(Connection &conn, const QString &serverUri);

// The rows a dataset holds, one text per row, field by field as a grid shows them.
QStringList rowsOf(Dataset &ds);

// A table's rows in stored order, hashed value by value (numbers by value, whatever type
// the engine keeps them as; the server's row identity left out), with the row count.
QByteArray tableDigest(Connection &conn, const QString &table, qint64 *rows = nullptr);

// Makes a file or folder refuse writes while it lives, for every user: root ignores the
// permission bits, so it is also made immutable there. holds() says whether it worked.
class ReadOnlyPath {
public:
    explicit ReadOnlyPath(const QString &path);
    ~ReadOnlyPath();
    ReadOnlyPath(const ReadOnlyPath &) = delete;
    ReadOnlyPath &operator=(const ReadOnlyPath &) = delete;
    bool holds() const;

private:
    QString m_path;
    int m_permissions = 0;
    bool m_immutable = false;
};

// Clicks a print button and answers its print preview by printing every page into the PDF
// file pdf. False when no preview came up.
bool printThroughPreview(QAbstractButton *button, const QString &pdf);
