#pragma once
#include <QString>

// What Qt itself draws (standard dialogs, button boxes, calendars, the print preview)
// reads Chinese whatever the machine's locale.
namespace l10n {

// Loads Qt's own Chinese translations from the given folder, or from Qt's translations
// path when it is empty, and makes Chinese (China) the default locale, so that calendars
// name their months and days in Chinese; every calendar starts the week on Monday.
// A missing or unreadable file is skipped. Returns how many translation files were loaded.
int install(const QString &folder = QString());

} // namespace l10n
