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

} // namespace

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
