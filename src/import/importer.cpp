/*
 * Turns sheet rows into typed database values, checks them and writes them into a target table.
 * begin maps sheet columns to target columns. add then converts each row through importValue and
 * records the problems found in its cells. finish adds notes about totals and compares the rows
 * with the database: unknown plates, vehicles that are already registered and rows equal to stored
 * ones. write refuses to insert anything while any row has an error, and it repeats the database
 * comparison inside its transaction before inserting. Problems are kept sorted by sheet row for
 * report.
 */
#include "importer.h"
#include "connection.h"
#include "datetime.h"
#include "dberror.h"
#include "sqltranslate.h"
#include "feekinds.h"

#include <QRegularExpression>
#include <QSet>
#include <unordered_set>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The largest date a sheet's date number can stand for: 9999-12-31.
constexpr double kLastSerial = 2958465.999;

ImportProblem problem(ImportProblem::Kind kind, const QString &text)
{
    ImportProblem p;
    p.kind = kind;
    p.text = text;
    return p;
}

// Full-width letters, digits and signs ("京Ｄ１２３", "１２３．４５") as their half-width
// forms, the full-width space as a blank.
QString halfWidth(QString text)
{
    // Example: '１' is U+FF11, and subtracting 0xFEE0 gives U+0031, which is '1'.
    for (QChar &c : text) {
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(char16_t(c.unicode() - 0xFEE0));
        else if (c.unicode() == 0x3000)
            c = u' ';
    }
    return text;
}

// A number as offices type it: "￥1,234.50", "1 234", "12.5元", "１２３．４５".
bool numberOfText(QString text, double &value)
{
    // Commas are dropped only when they group thousands exactly, so '1,234.50' becomes 1234.50;
    // '1,23' keeps its comma and is left to parseNumber.
    static const QRegularExpression grouped(uR"(^[+-]?\d{1,3}(,\d{3})+(\.\d*)?$)"_s);
    text = halfWidth(text).trimmed();
    // Blanks inside the text are removed as well, so '1 234' reads as 1234.
    text.remove(u'￥').remove(u'¥').remove(u'元').remove(u' ').remove(QChar(0x3000));
    if (grouped.match(text).hasMatch())
        text.remove(u',');
    // Infinities and NaN are refused even if parseNumber accepts them.
    return !text.isEmpty() && parseNumber(text, value) && std::isfinite(value);
}

// A date typed as the eight digits of year, month and day: 20250306.
bool dateOfDigits(qint64 digits, double &value)
{
    // The range limits the year to 1000..9999 before QDate refuses impossible dates such as
    // 20250230.
    if (digits < 10000101 || digits > 99991231)
        return false;
    // 20250306 splits into 2025, 3 and 6.
    const QDate date(int(digits / 10000), int(digits / 100 % 100), int(digits % 100));
    if (!date.isValid())
        return false;
    value = days::fromDate(date);
    return true;
}

// A date as text: the forms a date field accepts, "2010年4月13日", "20100413", or a sheet's
// date number.
bool dateOfText(QString text, double &value)
{
    text = halfWidth(text).trimmed();
    // '2010年4月13日' becomes '2010-4-13' before it goes to days::parse.
    if (text.contains(u'年')) {
        text.replace(u'年', u'-').replace(u'月', u'-');
        text.remove(u'日');
    }
    if (days::parse(text, value))
        return true;
    static const QRegularExpression eight(uR"(^\d{8}$)"_s);
    // Eight digits are tried before the serial form; as a serial, 20250306 would lie far beyond
    // kLastSerial and be refused.
    if (eight.match(text).hasMatch())
        return dateOfDigits(text.toLongLong(), value);
    double serial = 0;
    static const QRegularExpression plain(uR"(^\d+(\.\d+)?$)"_s);
    // A plain number from 1 to kLastSerial is taken as the day count as it stands; 0 is refused
    // here, while importValue's numeric branch accepts it.
    if (plain.match(text).hasMatch() && parseNumber(text, serial) && serial >= 1 && serial <= kLastSerial) {
        value = serial;
        return true;
    }
    return false;
}

// A 64-bit digest of a row's values in the mapped columns, equal for equal rows: numbers
// (and dates) by their bits, texts by their characters, null apart from both.
quint64 keyOf(const std::vector<QVariant> &values)
{
    // Each byte is mixed in by xor and then a multiplication. A tag before each value keeps a
    // null, the number 1 and the text '1' apart, and a text's length after it keeps ['ab','c']
    // apart from ['a','bc'].
    quint64 h = 14695981039346656037ull;
    auto mix = [&h](const void *data, size_t n) {
        const auto *p = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    };
    for (const QVariant &v : values) {
        char tag = 0;
        if (v.isNull() || !v.isValid()) {
            mix(&tag, 1);
        } else if (v.typeId() == QMetaType::Double) {
            tag = 1;
            double d = v.toDouble();
            if (d == 0)
                d = 0; // -0 and 0 are the same amount
            mix(&tag, 1);
            mix(&d, sizeof d);
        } else {
            tag = 2;
            const QString text = v.toString();
            mix(&tag, 1);
            // The raw UTF-16 code units are hashed, so keys are only comparable within one
            // process; markStored builds and compares them in one call.
            mix(text.constData(), size_t(text.size()) * sizeof(QChar));
            const qsizetype n = text.size();
            mix(&n, sizeof n);
        }
    }
    return h;
}

// Field names in the order of columns, which is also the order of the insert parameters and of
// each Checked row's values.
QString columnList(const ImportTarget &target, const std::vector<int> &columns)
{
    QStringList names;
    for (int c : columns)
        names << target.columns[c].field;
    return names.join(u", "_s);
}

} // namespace

// Converts one cell into the value stored for column, and throws an ImportProblem when the column
// cannot hold it. Empty and blank cells become null for every kind. dateShift is added only to
// numeric date serials, not to dates given as text or as date types.
QVariant importValue(const QVariant &cell, const ImportColumn &column, double dateShift)
{
    if (!cell.isValid() || cell.isNull())
        return {};
    const bool isText = cell.typeId() == QMetaType::QString;
    if (isText && cell.toString().trimmed().isEmpty())
        return {};
    switch (column.kind) {
    case FieldKind::Number:
    case FieldKind::Integer:
    case FieldKind::AutoNumber: {
        double d = 0;
        bool ok = false;
        if (isText)
            ok = numberOfText(cell.toString(), d);
        else if (cell.typeId() == QMetaType::Double)
            d = cell.toDouble(), ok = std::isfinite(d);
        if (!ok)
            throw problem(ImportProblem::Kind::Value, u"“%1”不是数字"_s.arg(cellExcerpt(cell)));
        // Integer and AutoNumber columns need whole numbers: '12.5' is reported, while '12.0' goes
        // in as 12.
        if (column.kind != FieldKind::Number && d != std::floor(d))
            throw problem(ImportProblem::Kind::Value, u"“%1”不是整数"_s.arg(cellExcerpt(cell)));
        return d;
    }
    case FieldKind::DateTime: {
        double d = 0;
        bool ok = true;
        switch (cell.typeId()) {
        case QMetaType::QDate: d = days::fromDate(cell.toDate()); break;
        case QMetaType::QDateTime: d = days::fromDateTime(cell.toDateTime()); break;
        case QMetaType::QTime: d = days::fromTime(cell.toTime()); break;
        case QMetaType::Double:
            d = cell.toDouble();
            // A serial in range takes dateShift. A whole number from 10000000 to 99999999 lies out
            // of range, so it is tried as year, month and day digits instead: 20250306 reads as
            // 2025-03-06.
            ok = d >= 0 && d <= kLastSerial;
            if (ok)
                d += dateShift;
            else if (d >= 1e7 && d < 1e8 && d == std::floor(d)) // eight digits: 20250306
                ok = dateOfDigits(qint64(d), d);
            break;
        case QMetaType::QString: ok = dateOfText(cell.toString(), d); break;
        default: ok = false;
        }
        // A date cell of year 1 or 20000 is read as faithfully as any: only 1899-12-30 to 9999-12-31 go in.
        ok = ok && std::isfinite(d) && d >= 0 && d <= kLastSerial;
        if (!ok)
            throw problem(ImportProblem::Kind::Value, u"“%1”不是日期"_s.arg(cellExcerpt(cell)));
        // A column holds either a date or a time of day, never both.
        return column.timeOfDay ? days::timeOf(d) : days::dateOf(d);
    }
    case FieldKind::Text:
    case FieldKind::NotFixed:
        break;
    }
    QString text;
    switch (cell.typeId()) {
    case QMetaType::QString: text = cell.toString(); break;
    // Date cells in a text column are stored in their display form, not as a serial.
    case QMetaType::QDate: text = days::display(days::fromDate(cell.toDate())); break;
    case QMetaType::QDateTime: text = days::display(days::fromDateTime(cell.toDateTime())); break;
    case QMetaType::QTime: text = days::display(days::fromTime(cell.toTime())); break;
    default: text = cellText(cell);
    }
    // A plate as it is registered: without blanks around it, in half-width letters and digits.
    if (column.field == u"车牌号码"_s) {
        text = halfWidth(text).trimmed();
        // A plate made only of blanks becomes null, which add then reports as missing.
        if (text.isEmpty())
            return {};
    }
    // Whole characters, as the table counts them: a surrogate pair is one.
    if (column.width > 0 && text.size() > column.width && text.toUcs4().size() > column.width)
        throw problem(ImportProblem::Kind::TooLong,
                      u"文字有 %1 个字，超过本列最多可容纳的 %2 个字"_s.arg(text.toUcs4().size()).arg(column.width));
    return text;
}

Importer::Importer(Connection &connection, ImportTarget target) : m_connection(connection), m_target(std::move(target)) {}

namespace {

const QString kVehicles = u"车辆登记"_s;
const QString kPlate = u"车牌号码"_s;

// A field the target lacks is shown by its raw name.
QString titles(const ImportTarget &target, const QStringList &fields, const QString &separator)
{
    QStringList names;
    for (const QString &field : fields) {
        const int c = target.columnOf(field);
        names << u"“%1”"_s.arg(c >= 0 ? target.columns[c].title : field);
    }
    return names.join(separator);
}

// How a total follows from its terms, for the report: "“洗车次数”×“单价金额”", "“金额1”至“工时费”之和".
QString ruleText(const ImportTarget &target, const FeeTotal &rule)
{
    // A sum is described by its first and last term only, so rule.terms must not be empty.
    if (rule.rule == FeeTotalRule::Product)
        return titles(target, rule.terms, u"×"_s);
    return u"%1至%2之和"_s.arg(titles(target, {rule.terms.first()}, {}), titles(target, {rule.terms.last()}, {}));
}

} // namespace

// Expenses whose total follows from other columns (repairs: the parts' amounts and the
// labour; washes and parking: count times unit price): when the sheet has no total column it
// is computed for every row as the editor computes it; when it has one, rows that disagree
// with their parts are reported.
void Importer::prepareTotal()
{
    // Every total field is reset first, because begin runs again for each check and a target
    // without a rule must keep nothing from the previous one.
    m_rule = nullptr;
    m_terms.clear();
    m_total = -1;
    m_totalComputed = false;
    m_totalsFilled = 0;
    // Only targets with a plate column are looked up as expense kinds; all others get no rule.
    const FeeKindInfo *kind = m_target.plateColumn.isEmpty() ? nullptr : findFeeKind(m_target.table);
    if (!kind || kind->totalOfParts().rule == FeeTotalRule::None)
        return;
    const FeeTotal &rule = kind->totalOfParts();
    const int result = m_target.columnOf(rule.result);
    if (result < 0)
        return;
    // position maps a target column index to its slot in m_columns, or returns -1 when the sheet
    // does not map that column.
    auto position = [this](int column) {
        const auto it = std::find(m_columns.begin(), m_columns.end(), column);
        return it == m_columns.end() ? -1 : int(it - m_columns.begin());
    };
    bool anyTerm = false;
    for (const QString &term : rule.terms) {
        const int c = m_target.columnOf(term);
        m_terms.push_back(c < 0 ? -1 : position(c));
        anyTerm = anyTerm || m_terms.back() >= 0;
    }
    // With no mapped term nothing can be computed, so any total in the sheet goes in unchecked.
    if (!anyTerm)
        return;
    m_rule = &rule;
    m_total = position(result);
    // An unmapped total is appended as an extra slot with source -1; add skips that slot and
    // applyTotal fills it. Example: if the sheet maps only 洗车次数 and 单价金额, the total becomes each
    // row's third value.
    if (m_total < 0) {
        m_total = int(m_columns.size());
        m_columns.push_back(result);
        m_sources.push_back(-1);
        m_totalComputed = true;
    }
}

void Importer::applyTotal(Checked &row)
{
    // Rows with conversion errors are skipped, because their values may be incomplete.
    if (!m_rule || row.error)
        return;
    QList<std::optional<double>> terms;
    bool anyTerm = false, allTerms = true;
    for (int t : m_terms) {
        const QVariant &v = t >= 0 ? row.values[size_t(t)] : QVariant();
        terms << (v.isNull() ? std::nullopt : std::optional<double>(v.toDouble()));
        anyTerm = anyTerm || !v.isNull();
        allTerms = allTerms && !v.isNull();
    }
    const double computed = feeTotalOf(m_rule->rule, terms);
    QVariant &total = row.values[size_t(m_total)];
    // There are three cases. A computed column is always overwritten. An empty total is filled
    // when any term is present, and it is counted for the note. A given total is compared only
    // when a product has all its factors or a sum has at least one part.
    if (m_totalComputed) {
        total = computed;
    } else if (total.isNull()) {
        if (anyTerm) {
            total = computed;
            ++m_totalsFilled;
        }
    } else if (m_rule->rule == FeeTotalRule::Product ? allTerms : anyTerm) {
        const double given = total.toDouble();
        // Differences up to 0.005 pass, so 12.50 against a computed 12.504 is accepted. A mismatch
        // is only a warning: the sheet's number is kept and the row can still be written.
        if (std::abs(given - computed) > 0.005) {
            const ImportColumn &column = m_target.columns[m_columns[size_t(m_total)]];
            ImportProblem p = problem(ImportProblem::Kind::Mismatch,
                                      u"表中为 %1，按%2算出为 %3，两者不符（按表中的数导入）"_s.arg(
                                          formatGeneral(given), ruleText(m_target, *m_rule), formatGeneral(computed)));
            p.row = row.number;
            p.column = column.title;
            m_problems << p;
            row.mismatch = true;
        }
    }
}

// Runs begin, then add for each row, then finish. progress is asked at rows 0, 4096, 8192 and so
// on, and a false answer throws ImportCancelled, leaving the rows added so far in the Importer.
void Importer::check(const QList<sheets::Row> &rows, const QList<int> &mapping, const ImportProgress &progress,
                     db::Backend *through)
{
    begin(mapping);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (progress && r % 4096 == 0 && !progress(r, rows.size()))
            throw ImportCancelled();
        add(rows[r]);
    }
    finish(progress, through);
}

void Importer::begin(const QList<int> &mapping)
{
    // Clearing here makes each check start over, so a remapped sheet drops the previous rows,
    // problems and notes.
    m_columns.clear();
    m_sources.clear();
    m_rows.clear();
    m_problems.clear();
    m_notes.clear();
    m_plate = -1;
    m_vehicle = -1;
    for (int s = 0; s < mapping.size(); ++s) {
        const int c = mapping[s];
        // Sheet columns mapped to a negative or out-of-range target are skipped and not imported.
        if (c < 0 || c >= m_target.columns.size())
            continue;
        // Each target column may receive only one sheet column.
        if (std::find(m_columns.begin(), m_columns.end(), c) != m_columns.end())
            throw DbError(u"“%1”列被指定了两次。"_s.arg(m_target.columns[c].title));
        if (m_target.columns[c].field == m_target.plateColumn)
            m_plate = int(m_columns.size());
        // m_vehicle is set only when importing into the vehicle register itself, so plates that
        // are already registered can be found. m_plate marks the plate of rows that must match a
        // registered vehicle.
        if (m_target.table == kVehicles && m_target.columns[c].field == kPlate)
            m_vehicle = int(m_columns.size());
        m_columns.push_back(c);
        m_sources.push_back(s);
    }
    if (m_columns.empty())
        throw DbError(u"没有一列对应到“%1”的列，不能导入。"_s.arg(m_target.title));
    // A target that needs a plate refuses a mapping without one, before any row is read.
    if (!m_target.plateColumn.isEmpty() && m_plate < 0) {
        const int c = m_target.columnOf(m_target.plateColumn);
        throw DbError(u"没有指定“%1”列，不能导入。"_s.arg(c >= 0 ? m_target.columns[c].title : m_target.plateColumn));
    }
    // This must run after m_columns is complete, because it may append the computed total's slot.
    prepareTotal();
}

void Importer::add(const sheets::Row &row)
{
    Checked checked;
    checked.number = row.number;
    checked.values.resize(m_columns.size());
    bool any = false;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_sources[i] < 0)
            continue; // computed below
        const ImportColumn &column = m_target.columns[m_columns[i]];
        // Rows shorter than the mapping give an invalid cell, which importValue turns into null.
        const QVariant cell = m_sources[i] < row.cells.size() ? row.cells[m_sources[i]] : QVariant();
        try {
            checked.values[i] = importValue(cell, column, m_dateShift);
        } catch (ImportProblem &p) {
            p.row = row.number;
            p.column = column.title;
            m_problems << p;
            checked.error = true;
        }
        // Emptiness is judged on the raw cells, so a row whose only content failed to convert
        // still counts and keeps its error.
        any = any || (cell.isValid() && !cellText(cell).trimmed().isEmpty());
    }
    if (!any)
        return; // an empty row, or one with cells only in ignored columns
    // The missing plate is reported only when the row has no other error, so a row with a bad cell
    // is reported once.
    if (m_plate >= 0 && checked.values[size_t(m_plate)].isNull() && !checked.error) {
        ImportProblem p = problem(ImportProblem::Kind::Missing, u"没有车牌号码"_s);
        p.row = row.number;
        p.column = m_target.columns[m_columns[size_t(m_plate)]].title;
        m_problems << p;
        checked.error = true;
    }
    // applyTotal runs after the plate check, so it also skips rows marked for a missing plate.
    applyTotal(checked);
    m_rows.push_back(std::move(checked));
}

void Importer::finish(const ImportProgress &progress, db::Backend *through)
{
    if (m_rule) {
        const ImportColumn &total = m_target.columns[m_columns[size_t(m_total)]];
        const QString how = ruleText(m_target, *m_rule);
        if (m_totalComputed)
            m_notes << u"表中没有“%1”列：每行的%1按%2算出。"_s.arg(total.title, how);
        else if (m_totalsFilled)
            m_notes << u"%1 行的“%2”是空的：已按%3算出。"_s.arg(m_totalsFilled).arg(total.title, how);
    }

    // progress(0, 0) marks the database phase, and a false answer cancels before any query runs.
    if (progress && !progress(0, 0))
        throw ImportCancelled();
    // When through is given, it replaces the Importer's own connection for these queries.
    const Stored stored = markStored(through ? through : m_connection.handle());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Checked &row = m_rows[i];
        row.unknownPlate = stored.unknown[i];
        row.duplicate = stored.duplicate[i];
        row.registered = stored.registered[i];
        if (row.unknownPlate) {
            ImportProblem p = problem(ImportProblem::Kind::UnknownPlate,
                                      u"车牌号码“%1”不在车辆登记中"_s.arg(cellExcerpt(row.values[size_t(m_plate)])));
            p.row = row.number;
            p.column = m_target.columns[m_columns[size_t(m_plate)]].title;
            m_problems << p;
        }
        // registered is set only when m_vehicle is set, so the plate is read from that slot.
        if (row.registered) {
            const QString plate = row.values[size_t(m_vehicle)].toString();
            ImportProblem p = problem(ImportProblem::Kind::Registered,
                                      stored.registered[i] == InSheet
                                          ? u"车牌号码“%1”在表中前面的行里已经有了"_s.arg(plate)
                                          : u"车牌号码“%1”已在车辆登记中"_s.arg(plate));
            p.row = row.number;
            p.column = m_target.columns[m_columns[size_t(m_vehicle)]].title;
            m_problems << p;
        }
        if (row.duplicate) {
            ImportProblem p = problem(ImportProblem::Kind::Duplicate, u"与已有的一行完全相同，可能重复"_s);
            p.row = row.number;
            m_problems << p;
        }
    }
    // stable_sort keeps one row's problems in the order they were found: conversion, missing plate
    // and mismatch, then unknown plate, registered and duplicate.
    std::stable_sort(m_problems.begin(), m_problems.end(),
                     [](const ImportProblem &a, const ImportProblem &b) { return a.row < b.row; });
}

// Which rows name a plate the register lacks, which equal a stored row, and which bring a
// vehicle whose plate is registered already or comes earlier in the sheet, as the database
// holds them now.
Importer::Stored Importer::markStored(db::Backend *db) const
{
    Stored marks;
    marks.unknown.assign(m_rows.size(), false);
    marks.duplicate.assign(m_rows.size(), false);
    marks.registered.assign(m_rows.size(), NotRegistered);
    if (m_plate >= 0 || m_vehicle >= 0) {
        QSet<QString> plates, sheet;
        // All registered plates are read once into a set, and each row is then matched in memory.
        Statement st(db, sqltranslate::translate(u"select 车牌号码 from 车辆登记"_s, db->dialect()).sql);
        while (st.step())
            plates.insert(st.columnText(0));
        for (size_t i = 0; i < m_rows.size(); ++i) {
            // Rows with errors keep every mark false; they are never written anyway.
            if (m_rows[i].error)
                continue;
            if (m_plate >= 0) {
                const QVariant &plate = m_rows[i].values[size_t(m_plate)];
                marks.unknown[i] = !plate.isNull() && !plates.contains(plate.toString());
            }
            if (m_vehicle >= 0) {
                const QVariant &plate = m_rows[i].values[size_t(m_vehicle)];
                if (plate.isNull())
                    continue;
                const QString text = plate.toString();
                if (plates.contains(text))
                    marks.registered[i] = InRegister;
                else if (sheet.contains(text))
                    marks.registered[i] = InSheet;
                // The plate is inserted after the tests, so the first row of a plate is tested
                // only against the register. Example: rows 3 and 7 carry the same new plate, so
                // row 3 stays NotRegistered and row 7 becomes InSheet.
                sheet.insert(text); // a second row of the same vehicle
            }
        }
    }

    std::unordered_set<quint64> stored;
    // Reads the mapped columns of every stored row. Text kinds are read as text and all other
    // kinds as doubles, matching the tags keyOf gives the values of checked rows.
    Statement st(db, sqltranslate::translate(u"select %1 from %2"_s.arg(columnList(m_target, m_columns), m_target.table),
                                             db->dialect()).sql);
    std::vector<QVariant> values(m_columns.size());
    while (st.step()) {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const FieldKind kind = m_target.columns[m_columns[i]].kind;
            if (st.columnType(int(i)) == db::ColumnType::Null)
                values[i] = QVariant();
            else if (kind == FieldKind::Text || kind == FieldKind::NotFixed)
                values[i] = st.columnText(int(i));
            else
                values[i] = st.columnDouble(int(i));
        }
        // Only the 64-bit keys are kept, not the rows themselves.
        stored.insert(keyOf(values));
    }
    for (size_t i = 0; i < m_rows.size(); ++i)
        marks.duplicate[i] = !m_rows[i].error && stored.count(keyOf(m_rows[i].values)) > 0;
    return marks;
}

int Importer::errorRows() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const Checked &r) { return r.error; }));
}

int Importer::unknownPlateRows() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const Checked &r) { return r.unknownPlate; }));
}

int Importer::duplicateRows() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const Checked &r) { return r.duplicate; }));
}

int Importer::registeredRows() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const Checked &r) { return r.registered; }));
}

int Importer::mismatchRows() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const Checked &r) { return r.mismatch; }));
}

// A row is written unless it has an error or carries a mark whose option is off; a mismatch never
// keeps it out.
bool Importer::writes(const Checked &row, const ImportOptions &options) const
{
    return !row.error && (options.unknownPlates || !row.unknownPlate) && (options.duplicates || !row.duplicate)
        && (options.registeredPlates || !row.registered);
}

// Uses the marks from the check; write may still stop when the database has changed since.
int Importer::rowsToWrite(const ImportOptions &options) const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [&](const Checked &r) { return writes(r, options); }));
}

int Importer::write(const ImportOptions &options, const ImportProgress &progress, db::Backend *through)
{
    db::Backend *db = through ? through : m_connection.handle();
    // m_columns is empty until a check has got through begin, because begin throws when nothing is
    // mapped.
    if (m_columns.empty())
        throw DbError(u"请先检查要导入的数据。"_s);
    if (const int errors = errorRows())
        throw DbError(u"有 %1 行数据有错误，没有导入任何一行。请改正后重新导入。"_s.arg(errors));

    // Parameters are numbered :p1, :p2 and so on in m_columns order, matching each row's values.
    QStringList marks;
    for (size_t i = 0; i < m_columns.size(); ++i)
        marks << u":p%1"_s.arg(i + 1);
    const QString sql = u"insert into %1 (%2) values (%3)"_s.arg(m_target.table, columnList(m_target, m_columns),
                                                                 marks.join(u", "_s));
    int written = 0;
    // The new comparison and the inserts run inside db->inTransaction, and the messages thrown
    // here tell the user that no row was imported.
    db->inTransaction([&] {
        // Another desk may have written since the check: the rows left out stay left out.
        const Stored stored = markStored(db);
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const Checked &row = m_rows[i];
            if (!writes(row, options))
                continue;
            // If a row the check let through would now be left out, the whole import stops instead
            // of dropping that row without a word.
            if ((stored.unknown[i] && !options.unknownPlates) || (stored.duplicate[i] && !options.duplicates)
                || (stored.registered[i] && !options.registeredPlates))
                throw DbError(u"检查之后其他用户修改了数据（第 %1 行）。没有导入任何一行，请重新检查后再导入。"_s
                                  .arg(row.number));
        }
        Statement st(db, sqltranslate::translate(sql, db->dialect()).sql);
        const qsizetype total = qsizetype(m_rows.size());
        for (qsizetype r = 0; r < total; ++r) {
            if (progress && r % 4096 == 0 && !progress(r, total))
                throw ImportCancelled();
            const Checked &row = m_rows[size_t(r)];
            if (!writes(row, options))
                continue;
            for (size_t i = 0; i < row.values.size(); ++i)
                st.bind(int(i) + 1, row.values[i]);
            // Stepping to the end runs the insert; reset keeps the prepared statement so the next
            // row can be bound to it.
            while (st.step()) {
            }
            st.reset();
            ++written;
        }
        if (progress)
            progress(total, total);
    });
    // Counts the rows inserted, which matches rowsToWrite for the same options.
    return written;
}

QString Importer::report() const
{
    QStringList lines;
    for (const ImportProblem &p : m_problems) {
        // Problems without a column, such as duplicates, use the shorter form.
        const QString line = p.column.isEmpty() ? u"第 %1 行：%2"_s.arg(p.row).arg(p.text)
                                                : u"第 %1 行，%2：%3"_s.arg(p.row).arg(p.column, p.text);
        // Mismatches carry a warning prefix because those rows are still written.
        lines << (p.kind == ImportProblem::Kind::Mismatch ? u"警告："_s + line : line);
    }
    return lines.join(u'\n');
}
