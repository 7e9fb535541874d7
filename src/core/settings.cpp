#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMainWindow>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <unistd.h>
#include <memory>

namespace settings {
namespace {

const QString FileName = QStringLiteral("vizuvu/vizuvu.conf");

// The file is INI as QSettings writes it, through a format of the program's own only so
// that a write which did not reach the disk is noticed: the written bytes are flushed and
// synced before QSettings renames the new file over the old, and a failure keeps the old.
// QSettings' INI reading and writing go through a scratch file of their own: the real file
// is held by the QSettings that calls these.
QTemporaryFile *scratchFile(QTemporaryFile &scratch)
{
    scratch.setFileTemplate(QDir::temp().filePath(QStringLiteral("vizuvu-conf-XXXXXX")));
    return scratch.open() ? &scratch : nullptr;
}

bool readIni(QIODevice &device, QSettings::SettingsMap &map)
{
    QTemporaryFile scratch;
    if (!scratchFile(scratch))
        return false;
    const QByteArray bytes = device.readAll();
    if (scratch.write(bytes) != bytes.size() || !scratch.flush())
        return false;
    scratch.close();
    const QSettings ini(scratch.fileName(), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return false;
    for (const QString &key : ini.allKeys())
        map.insert(key, ini.value(key));
    return true;
}

bool writeIni(QIODevice &device, const QSettings::SettingsMap &map)
{
    auto *file = qobject_cast<QFileDevice *>(&device);
    if (!file)
        return false;
    QByteArray bytes;
    {
        // QSettings' own INI writing, into a scratch file that is read back.
        QTemporaryFile scratch;
        if (!scratchFile(scratch))
            return false;
        scratch.close();
        {
            QSettings ini(scratch.fileName(), QSettings::IniFormat);
            for (auto it = map.begin(); it != map.end(); ++it)
                ini.setValue(it.key(), it.value());
            ini.sync();
            if (ini.status() != QSettings::NoError)
                return false;
        }
        QFile written(scratch.fileName());
        if (!written.open(QIODevice::ReadOnly))
            return false;
        bytes = written.readAll();
        // The scratch copy is checked as the real one will be: complete, or nothing is written.
        if (bytes.isEmpty() != map.isEmpty())
            return false;
    }
    return file->write(bytes) == bytes.size() && file->flush() && ::fsync(file->handle()) == 0;
}

QSettings::Format format()
{
    static const QSettings::Format f = QSettings::registerFormat(QStringLiteral("conf"), readIni, writeIni);
    return f;
}

std::unique_ptr<QSettings> &store()
{
    // Written and closed with the application, while Qt's own settings machinery is still
    // there (the INI writing above needs it); never by the process's exit handlers.
    static auto *s = new std::unique_ptr<QSettings>;
    static const bool closing = [] {
        if (QCoreApplication::instance())
            qAddPostRoutine([] { s->reset(); });
        return true;
    }();
    Q_UNUSED(closing);
    return *s;
}

// The user's file, opened once per start. A file QSettings cannot read (garbage, a binary,
// another program's format) is renamed aside, so that the desk starts as a new user's and
// what is remembered from now on can be written.
QSettings &user()
{
    std::unique_ptr<QSettings> &s = store();
    if (!s) {
        const QString path = filePath();
        s = std::make_unique<QSettings>(path, format());
        if (s->status() != QSettings::NoError) {
            s.reset();
            QFile::remove(path + QStringLiteral(".damaged"));
            if (!QFile::rename(path, path + QStringLiteral(".damaged")))
                QFile::remove(path);
            s = std::make_unique<QSettings>(path, format());
        }
    }
    return *s;
}

// A value is written only when it differs from the one kept: every write rewrites the whole
// file and waits for the disk, which closing a window whose layout did not change should not.
void put(const QString &key, const QVariant &v)
{
    QSettings &s = user();
    if (s.contains(key) && s.value(key) == v)
        return;
    s.setValue(key, v);
}

QList<int> intList(const QVariant &v, int count)
{
    QList<int> out;
    const QStringList parts = v.toStringList();
    if (parts.size() != count)
        return {};
    for (const QString &p : parts) {
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!ok)
            return {};
        out << n;
    }
    return out;
}

QStringList textList(const QList<int> &values)
{
    QStringList out;
    for (int v : values)
        out << QString::number(v);
    return out;
}

QString clean(QString key)
{
    // QSettings treats "/" and "\" as group separators.
    key.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return key;
}

} // namespace

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + FileName;
}

void reload()
{
    store().reset();
}

bool sync()
{
    if (!store())
        return true;
    store()->sync();
    return store()->status() == QSettings::NoError;
}

QVariant value(const QString &key)
{
    return user().value(key);
}

void setValue(const QString &key, const QVariant &v)
{
    put(key, v);
}

QString folder(const QString &purpose)
{
    const QString last = user().value(QStringLiteral("Folders/") + purpose).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void setFolderFrom(const QString &purpose, const QString &chosenFile)
{
    if (chosenFile.isEmpty())
        return;
    put(QStringLiteral("Folders/") + purpose, QFileInfo(chosenFile).absolutePath());
}

namespace {

// A key as the installer's files give it, nearest first; the user's own file is never one of them.
QString installedValue(const QString &key)
{
    for (const QString &path : QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation, FileName)) {
        if (QFileInfo(path) == QFileInfo(filePath()))
            continue;
        QSettings installed(path, QSettings::IniFormat);
        const QString v = installed.value(key).toString().trimmed();
        if (installed.status() == QSettings::NoError && !v.isEmpty())
            return v;
    }
    return {};
}

// A key as the user's file gives it, else as the installer's files do.
QString ownOrInstalled(const QString &key)
{
    const QString own = user().value(key).toString().trimmed();
    return own.isEmpty() ? installedValue(key) : own;
}

} // namespace

QString address(const QString &name)
{
    return ownOrInstalled(QStringLiteral("Addresses/") + name);
}

QString installedAddress(const QString &name)
{
    return installedValue(QStringLiteral("Addresses/") + name);
}

QString unitName()
{
    return ownOrInstalled(QStringLiteral("Office/unit"));
}

bool restoreMainWindow(QMainWindow *window)
{
    const QByteArray geometry = user().value(QStringLiteral("MainWindow/geometry")).toByteArray();
    const QByteArray state = user().value(QStringLiteral("MainWindow/state")).toByteArray();
    if (geometry.isEmpty() || !window->restoreGeometry(geometry))
        return false;
    if (!state.isEmpty())
        window->restoreState(state);
    return true;
}

void saveMainWindow(const QMainWindow *window)
{
    put(QStringLiteral("MainWindow/geometry"), window->saveGeometry());
    put(QStringLiteral("MainWindow/state"), window->saveState());
}

void restoreHeader(const QString &key, QHeaderView *header, const QStringList &captions)
{
    const QString group = QStringLiteral("Grids/") + clean(key);
    const QStringList order = user().value(group + QStringLiteral("/columns")).toStringList();
    const QList<int> widths = intList(user().value(group + QStringLiteral("/widths")), int(order.size()));
    if (order.isEmpty() || widths.isEmpty())
        return;
    int visual = 0;
    for (int i = 0; i < order.size(); ++i) {
        const int logical = int(captions.indexOf(order[i]));
        if (logical < 0 || logical >= header->count())
            continue;
        if (widths[i] > 0 && widths[i] <= 4000)
            header->resizeSection(logical, widths[i]);
        // A header whose sections stay in place keeps its order.
        const int from = header->visualIndex(logical);
        if (header->sectionsMovable() && from != visual && visual < header->count())
            header->moveSection(from, visual);
        ++visual;
    }
}

void saveHeader(const QString &key, const QHeaderView *header, const QStringList &captions)
{
    QStringList order;
    QList<int> widths;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= captions.size())
            continue;
        order << captions[logical];
        widths << header->sectionSize(logical);
    }
    const QString group = QStringLiteral("Grids/") + clean(key);
    put(group + QStringLiteral("/columns"), order);
    put(group + QStringLiteral("/widths"), textList(widths));
}

void restoreSplitter(const QString &key, QSplitter *splitter)
{
    const QList<int> sizes = intList(user().value(QStringLiteral("Splitters/") + clean(key)), splitter->count());
    if (sizes.isEmpty())
        return;
    for (int s : sizes)
        if (s < 0)
            return;
    splitter->setSizes(sizes);
}

void saveSplitter(const QString &key, const QSplitter *splitter)
{
    put(QStringLiteral("Splitters/") + clean(key), textList(splitter->sizes()));
}

} // namespace settings
