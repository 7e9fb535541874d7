#pragma once
#include <QString>

// What Qt itself draws (standard dialogs, button boxes, calendars, the print preview)
// and the program's own messages read Chinese whatever the machine's locale. The program's
// messages keep their English source text in the code; the Chinese catalogue built from
// translations/vizuvu_zh_CN.ts is carried inside the program.
namespace l10n {

// Loads Qt's own Chinese translations from the given folder, or from Qt's translations
// path when it is empty, and makes Chinese (China) the default locale, so that calendars
// name their months and days in Chinese; every calendar starts the week on Monday.
// A missing or unreadable file is skipped. Returns how many of Qt's translation files were
// loaded; the program's own catalogue is loaded in any case.
int install(const QString &folder = QString());

// A message the system or the database library gives in English ("Permission denied",
// "database is locked"), in Chinese when the catalogue knows it, else as it is.
QString systemText(const QString &text);

} // namespace l10n
