/*
 * Describes the tables a sheet can be imported into and matches a sheet's header titles to their
 * columns. describeTarget reads a table's field layout and builds one ImportColumn per field,
 * using the register's caption as the title and other names as aliases. feeTarget adds an expense
 * kind's labels and names the plate column. mapTitles compares normalised titles in four passes,
 * and headerRow uses it to pick the title row. The cellText helpers turn reader cells into the
 * text that these comparisons and the preview use.
 */
#include "importtarget.h"
#include "connection.h"
#include "datagrid.h"
#include "datetime.h"
#include "feekinds.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Titles offices commonly give a column, by the field they mean.
const QList<std::pair<QString, QStringList>> &commonTitles()
{
    // Keyed by field name. describeTarget appends a field's list to its aliases only when the
    // field name equals the key exactly.
    static const QList<std::pair<QString, QStringList>> titles{
        {u"车牌号码"_s, {u"车牌"_s, u"车牌号"_s, u"车号"_s, u"牌照号"_s, u"号牌号码"_s}},
        {u"日期"_s, {u"时间"_s, u"费用日期"_s}},
        {u"驾驭员"_s, {u"驾驶员"_s, u"驾驶人"_s, u"司机"_s}},
        {u"驾驭证号"_s, {u"驾驶证号"_s, u"驾驶证"_s}},
        {u"身份证"_s, {u"身份证号"_s, u"身份证号码"_s}},
    };
    return titles;
}

// Title comparison key. A trailing bracketed unit in ASCII or full-width brackets is cut, then
// blanks, the ideographic space, asterisks and both kinds of colon are removed, and the rest is
// lowercased. For example, "金额(元)" becomes "金额" and " *车牌：" becomes "车牌".
QString normalised(const QString &title)
{
    static const QRegularExpression unit(uR"([(（][^)）]*[)）]\s*$)"_s);
    QString t = title;
    t.remove(unit);
    t.remove(QRegularExpression(uR"([\s\x{3000}*:：])"_s));
    return t.toLower();
}

} // namespace

// Matches field names case-insensitively and returns the first index, or -1. The add lambda in
// describeTarget relies on this to skip a field it has already added.
int ImportTarget::columnOf(const QString &field) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

ImportTarget describeTarget(Connection &connection, const QString &title, const QString &table,
                            const QList<GridColumn> &shown)
{
    ImportTarget target;
    target.title = title;
    target.table = table;
    // The table's fields as its own columns declare them; no row is read.
    Dataset ds(&connection, u"importtarget"_s);
    // The condition is false, so the dataset opens with the table's fields and no rows; only the
    // field metadata is used.
    ds.setSql(u"select * from %1 where 1 = 0"_s.arg(table));
    ds.open();
    auto add = [&](const Field &f, const QString &caption, const QString &format) {
        // Auto-number fields are never offered. A field already added from the shown columns is
        // not added a second time under its bare name.
        if (f.kind() == FieldKind::AutoNumber || target.columnOf(f.name()) >= 0)
            return;
        ImportColumn c{f.name(), caption, f.kind(), f.isText() ? f.width() : 0, {}};
        // The column's own display format takes precedence; the field's format is used when the
        // grid column gives none. Only an exact "hh:mm" marks a time of day.
        c.timeOfDay = f.kind() == FieldKind::DateTime && (format.isEmpty() ? f.displayFormat() : format) == u"hh:mm"_s;
        // Adding the field name as an alias lets a sheet titled by the raw field name still map in
        // the alias passes of mapTitles.
        if (caption != f.name())
            c.aliases << f.name();
        for (const auto &[field, titles] : commonTitles())
            if (field == f.name())
                c.aliases << titles;
        target.columns << c;
    };
    // The shown columns come first, so they keep the register's order and captions. Grid columns
    // without a field, or naming one the table lacks, are skipped.
    for (const GridColumn &column : shown)
        if (const Field *f = column.field.isEmpty() ? nullptr : ds.findField(column.field))
            add(*f, column.caption(), column.displayFormat);
    for (int i = 0; i < ds.fieldCount(); ++i)
        add(ds.field(i), ds.field(i).name(), {});
    return target;
}

// The plate column is fixed by field name. An editor label becomes an extra alias only when it
// differs from the title already shown and the field exists in the table.
ImportTarget feeTarget(Connection &connection, const FeeKindInfo &kind)
{
    ImportTarget target = describeTarget(connection, kind.title, kind.table, kind.registerColumns);
    target.plateColumn = u"车牌号码"_s;
    for (const FeeField &f : kind.fields) {
        const int c = target.columnOf(f.column);
        if (c >= 0 && f.label != target.columns[c].title)
            target.columns[c].aliases << f.label;
    }
    return target;
}

// Each target column is taken at most once and each sheet column maps to at most one target
// column, so earlier passes and earlier sheet columns win.
QList<int> mapTitles(const QStringList &titles, const ImportTarget &target, const QList<bool> &hidden)
{
    QList<int> mapping(titles.size(), -1);
    QList<bool> taken(target.columns.size(), false);
    // Exact titles first, then field names and common titles, so that an exported
    // "驾驶员" goes where the register shows it even when a sheet also has a "驾驭员";
    // in each, the sheet's shown columns before its hidden ones.
    for (int pass = 0; pass < 4; ++pass) {
        for (int s = 0; s < titles.size(); ++s) {
            // Even passes handle shown sheet columns and odd passes handle hidden ones. A sheet
            // column beyond the end of hidden counts as shown.
            if (mapping[s] >= 0 || (s < hidden.size() && hidden[s]) != bool(pass % 2))
                continue;
            const QString title = normalised(titles[s]);
            if (title.isEmpty())
                continue;
            for (int c = 0; c < target.columns.size(); ++c) {
                if (taken[c])
                    continue;
                const ImportColumn &col = target.columns[c];
                bool match = normalised(col.title) == title;
                // Passes 0–1 compare titles only, and passes 2–3 also compare aliases. An exact
                // title therefore claims its column before any alias can.
                if (pass >= 2)
                    for (const QString &alias : col.aliases)
                        match = match || normalised(alias) == title;
                if (match) {
                    mapping[s] = c;
                    taken[c] = true;
                    break;
                }
            }
        }
    }
    return mapping;
}

// Scans at most the first 20 rows. Because the comparison is strict, the earliest row wins a tie,
// and row 0 is returned when no row names any target column.
int headerRow(const QList<sheets::Row> &rows, const ImportTarget &target)
{
    int best = 0;
    int bestCount = 0;
    for (int r = 0; r < std::min<qsizetype>(rows.size(), 20); ++r) {
        const QList<int> mapping = mapTitles(cellTexts(rows[r]), target);
        const int count = int(std::count_if(mapping.begin(), mapping.end(), [](int c) { return c >= 0; }));
        if (count > bestCount) {
            best = r;
            bestCount = count;
        }
    }
    return best;
}

QString cellText(const QVariant &cell)
{
    switch (cell.typeId()) {
    case QMetaType::Double: return formatGeneral(cell.toDouble());
    case QMetaType::QDate: return cell.toDate().toString(u"yyyy-MM-dd"_s);
    case QMetaType::QDateTime: return cell.toDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    case QMetaType::QTime: return cell.toTime().toString(u"hh:mm:ss"_s);
    // Boolean cells become the yes or no word, so they compare and display as text.
    case QMetaType::Bool: return cell.toBool() ? u"是"_s : u"否"_s;
    default: return cell.toString();
    }
}

// Non-text cells are converted through cellText without truncation. Only strings longer than most
// are cut, and the ellipsis is added after the cut.
QString cellExcerpt(const QVariant &cell, int most)
{
    if (cell.typeId() == QMetaType::QString) {
        const QString text = cell.toString();
        if (text.size() > most) {
            // Not through the middle of a surrogate pair.
            const int cut = text[most - 1].isHighSurrogate() ? most - 1 : most;
            return text.left(cut) + u'…';
        }
        return text;
    }
    return cellText(cell);
}

// One text per cell, in the row's own order, so index s matches sheet column s in mapTitles.
QStringList cellTexts(const sheets::Row &row)
{
    QStringList texts;
    for (const QVariant &cell : row.cells)
        texts << cellText(cell);
    return texts;
}
