#pragma once
#include <QString>
#include <optional>

// The program's version record: the values the title bar, the about box and the
// schema upgrade read. Kept as build constants in this one place.
namespace version {

struct Record {
    QString productName;
    QString fileDescription;
    QString legalCopyright;
    QString fileVersion;
    QString productVersion;
    QString companyName;
    QString legalTradeMarks;
    QString internalName;
    QString originalFileName;
};

// The record of this build.
const Record &program();

// The first three characters of a file version: "6.7.0.4" gives "6.7".
QString versionValue(const QString &fileVersion);

// The maker's web address: the application title, the status bar and the about box show it.
inline constexpr const char *MakerAddress = "vizuvu.example";
// The address as a link to open.
inline QString makerUrl() { return QStringLiteral("http://") + QLatin1String(MakerAddress); }

// "vizuvu" followed by the maker's address in parentheses; caption of every plain message box.
QString applicationTitle();

} // namespace version
