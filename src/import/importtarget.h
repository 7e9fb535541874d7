#pragma once
#include "dataset.h"
#include "sheetreader.h"

#include <QList>
#include <QString>
#include <QStringList>

class Connection;
struct FeeKindInfo;
struct GridColumn;

// One column rows can be brought into: the table's field, the title the register shows
// (and its export writes), and other titles a hand-kept sheet may use for it.
struct ImportColumn {
    QString field;
    QString title;
    FieldKind kind = FieldKind::Text;
    int width = 0; // text: the most characters, 0 for no limit
    QStringList aliases;
    // Date/time columns: true where the column holds a time of day ("hh:mm"), false where
    // it holds a date only.
    bool timeOfDay = false;
};

// A table rows are brought into.
struct ImportTarget {
    QString title; // what the user is shown: "车辆登记", "驾驶人员", "燃料费用", ...
    QString table;
    QList<ImportColumn> columns;
    // Expenses: the plate column, which must be mapped and is checked against the vehicle register.
    QString plateColumn;

    int columnOf(const QString &field) const;
};

// A table as its register shows it: every field of the table, the register's columns first
// under the titles they show (which its export writes), then the fields the register does
// not show under their names. The fields' kinds and widths are the table's own.
ImportTarget describeTarget(Connection &connection, const QString &title, const QString &table,
                            const QList<GridColumn> &shown);
// An expense kind's target: the register's columns of the kind, with the editor's labels
// as further titles and the plate column required.
ImportTarget feeTarget(Connection &connection, const FeeKindInfo &kind);

// Which target column each sheet column goes into by its title (-1: ignored). Titles are
// compared without blanks, and a unit in brackets ("金额(元)") is left aside; each target
// column takes the first title that names it, a column the sheet shows before one it
// hides (hidden: per sheet column, as the reader reports it).
QList<int> mapTitles(const QStringList &titles, const ImportTarget &target, const QList<bool> &hidden = {});

// The index among the first rows of the row holding the titles: the first that names the
// most target columns (a merged title above the header names none).
int headerRow(const QList<sheets::Row> &rows, const ImportTarget &target);

// The texts of a row's cells, for titles and the preview.
QStringList cellTexts(const sheets::Row &row);
QString cellText(const QVariant &cell);
// A cell's text as a message or the preview quotes it: at most most characters, the rest
// left out with "…", so that a cell of megabytes never goes into a report or a window.
QString cellExcerpt(const QVariant &cell, int most = 40);
