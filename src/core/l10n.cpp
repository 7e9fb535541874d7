#include "l10n.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace l10n {
namespace {

// Qt's Chinese locale starts the week on Sunday; the office's calendars start on Monday.
// Every calendar is caught once, before it is first shown.
class MondayFirst : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish)
            if (auto *calendar = qobject_cast<QCalendarWidget *>(watched))
                calendar->setFirstDayOfWeek(Qt::Monday);
        return false;
    }
};

// The texts of the system and of SQLite a user can meet in a message, so that the
// catalogue holds them.
[[maybe_unused]] const char *const SystemTexts[] = {
    QT_TRANSLATE_NOOP("SystemText", "Permission denied"),
    QT_TRANSLATE_NOOP("SystemText", "No such file or directory"),
    QT_TRANSLATE_NOOP("SystemText", "No space left on device"),
    QT_TRANSLATE_NOOP("SystemText", "Read-only file system"),
    QT_TRANSLATE_NOOP("SystemText", "Is a directory"),
    QT_TRANSLATE_NOOP("SystemText", "Not a directory"),
    QT_TRANSLATE_NOOP("SystemText", "Disk quota exceeded"),
    QT_TRANSLATE_NOOP("SystemText", "File name too long"),
    QT_TRANSLATE_NOOP("SystemText", "Input/output error"),
    QT_TRANSLATE_NOOP("SystemText", "Unknown error"),
    QT_TRANSLATE_NOOP("SystemText", "database is locked"),
    QT_TRANSLATE_NOOP("SystemText", "attempt to write a readonly database"),
    QT_TRANSLATE_NOOP("SystemText", "disk I/O error"),
    QT_TRANSLATE_NOOP("SystemText", "database disk image is malformed"),
    QT_TRANSLATE_NOOP("SystemText", "file is not a database"),
    QT_TRANSLATE_NOOP("SystemText", "unable to open database file"),
    QT_TRANSLATE_NOOP("SystemText", "database or disk is full"),
    QT_TRANSLATE_NOOP("SystemText", "UNIQUE constraint failed"),
    QT_TRANSLATE_NOOP("SystemText", "NOT NULL constraint failed"),
    QT_TRANSLATE_NOOP("SystemText", "CHECK constraint failed"),
};

} // namespace

QString systemText(const QString &text)
{
    const QString whole = QCoreApplication::translate("SystemText", text.toUtf8().constData());
    if (whole != text)
        return whole;
    // SQLite names what failed after a colon: "UNIQUE constraint failed: 车辆登记.车牌号码".
    const qsizetype colon = text.indexOf(QLatin1String(": "));
    if (colon <= 0)
        return text;
    const QString head = text.left(colon);
    const QString translated = QCoreApplication::translate("SystemText", head.toUtf8().constData());
    return translated == head ? text : translated + QStringLiteral("：") + text.mid(colon + 2);
}

int install(const QString &folder)
{
    const QString path = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    static QPointer<MondayFirst> mondayFirst;
    if (!mondayFirst) {
        mondayFirst = new MondayFirst(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(mondayFirst);
    }
    static QPointer<QTranslator> own;
    if (!own) {
        own = new QTranslator(QCoreApplication::instance());
        if (!own->load(QStringLiteral(":/i18n/vizuvu_zh_CN.qm")) || !QCoreApplication::installTranslator(own))
            delete own;
    }
    int loaded = 0;
    // qtbase holds the widgets, standard dialogs and print support; the web view of the
    // feedback page has its own.
    for (const char *catalogue : {"qtbase", "qtwebengine"}) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(chinese, QString::fromLatin1(catalogue), QStringLiteral("_"), path)
            && QCoreApplication::installTranslator(translator)) {
            ++loaded;
            continue;
        }
        delete translator;
    }
    return loaded;
}

} // namespace l10n
