#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QHeaderView;
class QMainWindow;
class QSplitter;
class QWidget;

// What the program remembers of its user's desk, in one INI file in the user's XDG
// config folder ($XDG_CONFIG_HOME/vizuvu/vizuvu.conf): the main window, the column
// widths and order of every grid per window, splitter positions, the last folders used.
// An installer or packager puts the addresses the program may contact into the same file
// name in a system config folder ($XDG_CONFIG_DIRS/vizuvu/vizuvu.conf); a user's own
// file may override them. A damaged file is set aside and the start goes on as on a new desk.
namespace settings {

// The user's file.
QString filePath();
// Writes what is pending and forgets what was read; the next access reads the file again
// (a new start, for tests).
void reload();
// Writes what was changed to the file now: the whole file or, on a failure (a full disk),
// nothing, the old file staying as it was. False when it could not be written.
bool sync();

QVariant value(const QString &key);
void setValue(const QString &key, const QVariant &value);

// The folder a file dialog for a purpose ("export", "backup") opens in: the last one used
// when it still exists, else the user's documents folder, never the program's data folder.
QString folder(const QString &purpose);
void setFolderFrom(const QString &purpose, const QString &chosenFile);

// An address the program may contact ("update", "feedback", "support"), as the user's
// file or an installer's file names it; empty when none is set.
QString address(const QString &name);
// The same as the installer's files alone name it: what a user's own file says does not count.
QString installedAddress(const QString &name);

// The name of the unit the program serves, which every printout carries: "unit" under
// [Office] in the user's file or, failing that, in an installer's file; empty when neither
// names it.
QString unitName();

// The main window's size, position and state; false when nothing usable was stored.
bool restoreMainWindow(QMainWindow *window);
void saveMainWindow(const QMainWindow *window);

// A grid's column widths and order, by column caption, under a key naming its window
// and grid. Columns that are not stored keep what the window gave them.
void restoreHeader(const QString &key, QHeaderView *header, const QStringList &captions);
void saveHeader(const QString &key, const QHeaderView *header, const QStringList &captions);

void restoreSplitter(const QString &key, QSplitter *splitter);
void saveSplitter(const QString &key, const QSplitter *splitter);

} // namespace settings
