/*
 * Holds a query's rows in memory, one column store per field, and writes single-row changes back
 * to the table the select reads. A read runs in three steps: prepareLoad builds a Load on the
 * dataset's own connection, Load::read fetches the rows on whatever connection it is given (in two
 * halves when a second one is passed), and finishLoad moves the result into the dataset; open
 * performs all three in a row. While a read started elsewhere is pending, m_pendingLoad is set,
 * and every access awaits it before touching the rows. Edits go into a buffer of QVariants; post
 * and remove match every column as it was read, and refuseStale handles a row that changed
 * meanwhile. Fields convert and format values by their kind, and sort reorders only m_order, never
 * the stored slots.
 */
#include "dataset.h"
#include "connection.h"
#include "datetime.h"
#include "dberror.h"
#include "job.h"
#include "sqltranslate.h"

#include <QCoreApplication>
#include <QCollator>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// The null of a number column; tests must use std::isnan, since NaN never equals itself.
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();
// Marked for translation only; the text is translated where refuseStale throws it.
constexpr const char *kRowNotLocated = QT_TRANSLATE_NOOP(
    "DbError",
    "Row cannot be located for updating. Some values may have been changed since it was last read.");

// Used only in the type mismatch message of prepareFields, to name both the declared and the
// actual kind.
QString kindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Text: return QStringLiteral("String");
    case FieldKind::Number: return QStringLiteral("Float");
    case FieldKind::Integer: return QStringLiteral("Integer");
    case FieldKind::DateTime: return QStringLiteral("DateTime");
    case FieldKind::AutoNumber: return QStringLiteral("AutoInc");
    case FieldKind::NotFixed: return QStringLiteral("Variant");
    }
    return {};
}

// The kind and width of a declared column type.
FieldKind kindOfDeclaredType(const QString &declared, bool autoIncrement, int &width)
{
    // Matches the first "(n)" in the type, e.g. "varchar(50)" gives width 50.
    static const QRegularExpression widthRe(QStringLiteral(R"(\(\s*(\d+)\s*\))"));
    const QString t = declared.trimmed().toLower();
    width = 0;
    // Checked in this order, so a counter is an AutoNumber even though its name also holds
    // "count"-like text, and "datetime" or "timestamp" become DateTime before the char/int tests
    // see them.
    if (autoIncrement || t == QLatin1String("counter"))
        return FieldKind::AutoNumber;
    if (t.startsWith(QLatin1String("variant"))) {
        // A variant column has no width in its declaration; it is given 255.
        width = 255;
        return FieldKind::NotFixed;
    }
    if (t.contains(QLatin1String("date")) || t.contains(QLatin1String("time")))
        return FieldKind::DateTime;
    if (t.contains(QLatin1String("char")) || t.contains(QLatin1String("text")) || t.contains(QLatin1String("memo"))
        || t.contains(QLatin1String("clob")) || t.isEmpty()) {
        if (const auto m = widthRe.match(t); m.hasMatch())
            width = m.captured(1).toInt();
        return FieldKind::Text;
    }
    // Anything left, such as "double" or "real", is a floating Number.
    if (t.contains(QLatin1String("int")) || t == QLatin1String("long") || t == QLatin1String("byte"))
        return FieldKind::Integer;
    return FieldKind::Number;
}

// 0 to n - 1: every field, for matching the whole row.
std::vector<int> everyIndex(size_t n)
{
    // Example: n = 3 gives {0, 1, 2}; post, remove and stillAsRead pass this to rowMatch so the
    // whole row is compared.
    std::vector<int> all(n);
    std::iota(all.begin(), all.end(), 0);
    return all;
}

bool storesText(FieldKind kind)
{
    // Decides the storage of a column: text ids for Text and NotFixed, doubles for every other
    // kind.
    return kind == FieldKind::Text || kind == FieldKind::NotFixed;
}

// The table a plain single-table select reads, and the text after its "select".
struct SelectShape {
    QString table;
    // Offset in the statement where the column list begins; prepareLoad inserts the rowid column
    // there. -1 when the statement is not a plain single-table select.
    int columnsStart = -1;
    QString tail; // "where ..." or "order by ..."
    bool ordered = false; // an order of its own, or a clause after which none may follow
};

SelectShape shapeOf(const QString &sql)
{
    // Accepts only one table, quoted or bare, followed by nothing, a where clause or an order by.
    // "from a, b", a join or an alias fail the match, and shape.table stays empty.
    static const QRegularExpression re(
        QStringLiteral(R"re(^\s*select\s+(.+?)\s+from\s+("[^"]+"|\[[^\]]+\]|[^\s,()"\[]+)\s*((?:where|order\s+by)\b.*)?$)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    SelectShape shape;
    const auto m = re.match(sql);
    if (!m.hasMatch())
        return shape;
    const QString columns = m.captured(1);
    // Function calls and aggregates, or distinct, make rows that are not table rows, so such a
    // select gets no rowid and cannot be written back.
    if (columns.contains(QLatin1Char('(')) || columns.trimmed().startsWith(QLatin1String("distinct"), Qt::CaseInsensitive))
        return shape;
    QString table = m.captured(2);
    // Example: "[Cars]" or "\"Cars\"" becomes Cars.
    if (table.startsWith(QLatin1Char('"')) || table.startsWith(QLatin1Char('[')))
        table = table.mid(1, table.size() - 2);
    shape.table = table;
    shape.columnsStart = m.capturedStart(1);
    shape.tail = m.captured(3);
    static const QRegularExpression ordering(QStringLiteral(R"re(\b(order\s+by|group\s+by|limit|union)\b)re"),
                                             QRegularExpression::CaseInsensitiveOption);
    // True when the tail holds an order by, group by, limit or union anywhere; prepareLoad then
    // appends no order by of its own.
    shape.ordered = m.captured(3).contains(ordering);
    return shape;
}

} // namespace

// ---------------------------------------------------------------- Field

bool Field::isNumeric() const
{
    // The three kinds stored as doubles that are not dates.
    return m_def.kind == FieldKind::Number || m_def.kind == FieldKind::Integer || m_def.kind == FieldKind::AutoNumber;
}

QVariant Field::value() const
{
    // Raw is the edit buffer while editing, else the stored value, both through currentValue.
    const QVariant raw = m_dataset->currentValue(m_index);
    // Text reads back exactly as held: blanks and empty text are values, only null is null.
    if (isText() && raw.typeId() == QMetaType::QString)
        return raw;
    // A value that no longer converts (text typed into a number column and not yet posted) is
    // returned as it is rather than throwing.
    try {
        return convert(raw);
    } catch (const DbError &) {
        return raw;
    }
}

bool Field::isNull() const
{
    const QVariant v = m_dataset->currentValue(m_index);
    // Unlike value(), an empty string counts as null here.
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

QString Field::asString() const
{
    // Plain form: general number format and the default date text, for reading and editing.
    return format(m_dataset->currentValue(m_index), false);
}

QString Field::displayText() const
{
    // Display form: the field's displayFormat applies to numbers and dates.
    return format(m_dataset->currentValue(m_index), true);
}

double Field::asFloat() const
{
    // A date comes back as its day number from days::fromDateTime.
    const QVariant v = value();
    if (v.typeId() == QMetaType::QDateTime)
        return days::fromDateTime(v.toDateTime());
    if (v.typeId() == QMetaType::QString) {
        double d = 0;
        // Blank text counts as 0 here, just as a null does.
        if (v.toString().trimmed().isEmpty())
            return 0;
        if (!parseNumber(v.toString(), d))
            throw DbError(QCoreApplication::translate("DbError", "'%1' is not a valid floating point value").arg(v.toString()));
        return d;
    }
    return v.isNull() ? 0.0 : v.toDouble();
}

void Field::setValue(const QVariant &v)
{
    // AutoNumber and computed fields are marked readOnly in prepareFields, and declared fields may
    // add to that.
    if (m_def.readOnly)
        throw DbError(QCoreApplication::translate("DbError", "Field '%1' cannot be modified").arg(m_def.name));
    m_dataset->setCurrentValue(m_index, v);
}

void Field::setText(const QString &text)
{
    // The text is converted first, so text that does not parse throws before the buffer or the
    // changed flag is touched.
    setValue(convert(text));
}

QVariant Field::convert(const QVariant &v) const
{
    // Null, invalid and blank text all convert to null for every kind; this is also what turns an
    // emptied text field back into null.
    if (!v.isValid() || v.isNull())
        return {};
    const bool isString = v.typeId() == QMetaType::QString;
    const QString text = isString ? v.toString() : QString();
    if (isString && text.trimmed().isEmpty())
        return {};

    switch (m_def.kind) {
    case FieldKind::Text:
    case FieldKind::NotFixed: {
        QString s;
        // Dates become the display text of their day number, doubles the general number format.
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            s = days::display(v.typeId() == QMetaType::QDate ? days::fromDate(v.toDate()) : days::fromDateTime(v.toDateTime()));
        else if (v.typeId() == QMetaType::Double)
            s = formatGeneral(v.toDouble());
        else
            s = v.toString();
        // Whole characters, as the table's CHECK counts them: a surrogate pair is one.
        if (m_def.width > 0 && s.size() > m_def.width && s.toUcs4().size() > m_def.width)
            throw DbError(QCoreApplication::translate("DbError", "'%1' is too long for field '%2' (at most %3 characters)")
                              .arg(s, m_def.name).arg(m_def.width));
        return s;
    }
    // Text is read with parseNumber; any other value must convert to a finite double, so NaN or
    // infinity is refused.
    case FieldKind::Number: {
        if (isString) {
            double d = 0;
            if (!parseNumber(text, d))
                throw DbError(QCoreApplication::translate("DbError", "'%1' is not a valid floating point value").arg(text));
            return d;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw DbError(QCoreApplication::translate("DbError", "'%1' is not a valid floating point value").arg(v.toString()));
        return d;
    }
    case FieldKind::Integer:
    case FieldKind::AutoNumber: {
        double d = 0;
        bool ok = false;
        if (isString)
            ok = parseNumber(text, d);
        else
            d = v.toDouble(&ok);
        // Fractions and magnitudes above 9.007199254740992e15 are refused: "4" gives 4, "3.5"
        // throws.
        if (!ok || d != std::floor(d) || std::fabs(d) > 9.007199254740992e15)
            throw DbError(QCoreApplication::translate("DbError", "'%1' is not a valid integer value").arg(v.toString()));
        // Stored as qlonglong; the column itself still holds a double.
        return qlonglong(d);
    }
    // A QDate becomes midnight of that day, a QTime a time of the day by its day fraction, and a
    // number is taken as a day count.
    case FieldKind::DateTime: {
        switch (v.typeId()) {
        case QMetaType::QDateTime: return v.toDateTime();
        case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0));
        case QMetaType::QTime: return days::toDateTime(days::fromTime(v.toTime()));
        case QMetaType::Double:
        case QMetaType::Int:
        case QMetaType::LongLong: return days::toDateTime(v.toDouble());
        default: break;
        }
        // Anything else is parsed as date text with days::parse.
        double d = 0;
        if (!days::parse(text, d))
            throw DbError(QCoreApplication::translate("DbError", "'%1' is not a valid date").arg(v.toString()));
        return days::toDateTime(d);
    }
    }
    // Reached only by a kind that is not handled above; the value is passed through unchanged.
    return v;
}

QString Field::format(const QVariant &raw, bool display) const
{
    // Text already held as a string is shown exactly, with no width check on display.
    if (isText() && raw.typeId() == QMetaType::QString)
        return raw.toString();
    QVariant v;
    try {
        v = convert(raw);
    } catch (const DbError &) {
        // A value that does not convert shows as its raw text rather than failing the grid.
        return raw.toString();
    }
    if (!v.isValid() || v.isNull())
        return {};
    switch (m_def.kind) {
    case FieldKind::Number:
        // A Number without a display request uses the general format, e.g. for an edit box.
        return display ? formatNumber(v.toDouble(), m_def.displayFormat) : formatGeneral(v.toDouble());
    case FieldKind::Integer:
    case FieldKind::AutoNumber:
        // Integer kinds use the display format only when one is set; otherwise they show plain
        // digits.
        return display && !m_def.displayFormat.isEmpty() ? formatNumber(v.toDouble(), m_def.displayFormat)
                                                         : QString::number(v.toLongLong());
    case FieldKind::DateTime:
        return days::display(days::fromDateTime(v.toDateTime()), display ? m_def.displayFormat : QString());
    default:
        return v.toString();
    }
}

// ---------------------------------------------------------------- Dataset

namespace {
// Past this many distinct values a column stops sharing strings (remarks and the like).
constexpr int kMostShared = 50000;
} // namespace

// Returns the id of a text. While sharing, equal texts get one pool entry and one id, found
// through index by their UTF-8 bytes. Once sharing stops, each call appends a new id, repeats
// included, whose text lives in chars between starts[k] and the next start. Id 0 stands for null
// throughout, as setId and isNullAt show.
quint32 Dataset::Column::intern(const char *utf8, int length)
{
    if (sharing) {
        const auto it = index.find(std::string_view(utf8, size_t(length)));
        if (it != index.end()) {
            ++hits;
            return it->second;
        }
    } else {
        // Past the pool: decoded straight into the run of texts.
        const quint32 id = idCount();
        const size_t begin = chars.size();
        starts.push_back(quint32(begin));
        // Room for length units is always enough, since UTF-8 never takes fewer bytes than UTF-16
        // takes units; the run is cut back after decoding. Example: "汽车" is 6 bytes and ends as 2
        // units.
        chars.resize(begin + size_t(length)); // UTF-16 never needs more units than UTF-8 bytes
        // Stateless: each text is decoded on its own, with nothing carried over from the one
        // before.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QChar *const first = reinterpret_cast<QChar *>(chars.data() + begin);
        const QChar *const end = decoder.appendToBuffer(first, QByteArrayView(utf8, length));
        chars.resize(begin + size_t(end - first));
        return id;
    }
    const quint32 id = quint32(pool.size());
    // An empty text stays an empty text, not a null.
    pool.push_back(length == 0 ? QString::fromLatin1("", 0) : QString::fromUtf8(utf8, length));
    index.emplace(std::string(utf8, size_t(length)), id);
    // Mostly distinct values (remarks, numbers of documents) are not worth sharing.
    const qsizetype distinct = qsizetype(index.size());
    // Sharing stops at kMostShared distinct texts, or at exactly 2048 distinct ones when fewer
    // lookups than that have found a repeat. Example: 2048 distinct texts after 1000 repeats gives
    // 1000 < 2048, so the column stops sharing and frees its index. The pool keeps its entries,
    // and later ids follow them.
    if (distinct >= kMostShared || (distinct == 2048 && hits < distinct)) {
        sharing = false;
        index = {};
    }
    return id;
}

quint32 Dataset::Column::intern(const QString &text)
{
    // Goes through UTF-8 so the index keys are the same bytes as those read from a statement.
    const QByteArray utf8 = text.toUtf8();
    return intern(utf8.constData(), int(utf8.size()));
}

QString Dataset::Column::textOf(quint32 id) const
{
    // Ids below the pool size are pool entries; higher ones are runs in chars. Example: with a
    // pool of 10 entries, starts {0, 3} and 5 chars, id 10 is chars[0..3) and id 11 is
    // chars[3..5).
    if (id < pool.size())
        return pool[id];
    const size_t k = id - pool.size();
    const size_t begin = starts[k], end = k + 1 < starts.size() ? starts[k + 1] : chars.size();
    // Never null: an empty text is a value.
    static const char16_t none = 0;
    // With no chars at all, the text points at a static zero, so an empty run still gives a
    // QString that is not null.
    const char16_t *const base = chars.empty() ? &none : chars.data();
    return QString(reinterpret_cast<const QChar *>(base + begin), qsizetype(end - begin));
}

// Called after a read: trims spare capacity, then replaces a column whose values are all null with
// a bare count.
void Dataset::Column::shrink()
{
    pool.shrink_to_fit();
    chars.shrink_to_fit();
    starts.shrink_to_fit();
    if (allNull)
        return;
    const bool none = text ? std::all_of(ids.begin(), ids.end(), [](quint32 v) { return v == 0; })
                           : std::all_of(numbers.begin(), numbers.end(), [](double v) { return std::isnan(v); });
    // A column with no rows keeps its empty vector, and nulls stays 0.
    if (!none || (ids.empty() && numbers.empty()))
        return;
    // From here on, allNull with nulls = n stands for n null values; setNumber, setId, pushNull
    // and popBack all honour it.
    nulls = text ? ids.size() : numbers.size();
    allNull = true;
    std::vector<double>().swap(numbers);
    std::vector<quint32>().swap(ids);
}

// Precondition: slot is below the row count. In the all-null form, writing null changes nothing,
// while a real value first rebuilds a vector of nulls as long as the count.
void Dataset::Column::setNumber(int slot, double value)
{
    if (allNull) {
        if (std::isnan(value))
            return;
        numbers.assign(nulls, kNull);
        allNull = false;
        nulls = 0;
    }
    numbers[slot] = value;
}

// The same for text: id 0 is null and needs no vector.
void Dataset::Column::setId(int slot, quint32 value)
{
    if (allNull) {
        if (value == 0)
            return;
        ids.assign(nulls, 0);
        allNull = false;
        nulls = 0;
    }
    ids[slot] = value;
}

// Adds one null row to the column; addSlot calls it for every column.
void Dataset::Column::pushNull()
{
    if (allNull)
        ++nulls;
    else if (text)
        ids.push_back(0);
    else
        numbers.push_back(kNull);
}

// Undoes the last pushNull; cancel uses it when the dropped row is the last slot.
void Dataset::Column::popBack()
{
    if (allNull)
        --nulls;
    else if (text)
        ids.pop_back();
    else
        numbers.pop_back();
}

Dataset::Dataset(Connection *connection, const QString &name, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    setObjectName(name);
}

Dataset::~Dataset() = default;

void Dataset::setSql(const QString &sql)
{
    // Parameters are cleared as well, so setParam must come after setSql.
    close(); // also waits for rows still being read
    m_sql = sql;
    m_isTable = false;
    m_params.clear();
}

void Dataset::setTable(const QString &table)
{
    close();
    // m_isTable makes close keep the table name, which it clears for a select.
    m_isTable = true;
    m_table = table;
    m_sql = QStringLiteral("select * from ") + sqltranslate::quoteIdentifier(table);
}

void Dataset::setParam(const QString &name, const QVariant &value)
{
    // ":id" and "id" name the same parameter.
    m_params.insert(name.startsWith(QLatin1Char(':')) ? name.mid(1) : name, value);
}

void Dataset::requireOpen() const
{
    // A dataset still being read waits for its rows here, rather than throwing as closed.
    if (m_pendingLoad)
        awaitLoad();
    if (m_state == State::Inactive)
        throw DbError(QCoreApplication::translate("DbError", "Cannot perform this operation on a closed dataset"));
}

void Dataset::awaitLoad() const
{
    // The awaiting clears the hook itself; a copy keeps the running function alive.
    const std::function<void()> await = m_pendingLoad;
    // The call may reset m_pendingLoad while it runs, so it runs through a copy, and the member is
    // cleared only afterwards.
    await();
    const_cast<Dataset *>(this)->m_pendingLoad = nullptr;
}

void Dataset::open()
{
    // Opening while a read is pending waits for it, and an open dataset returns without reading
    // again.
    if (m_pendingLoad)
        awaitLoad();
    if (isOpen())
        return;
    if (m_sql.trimmed().isEmpty())
        throw DbError(QCoreApplication::translate("DbError", "Command text was not set for the command object."));
    // Prepared and read on the dataset's own connection; a failed read throws its message and
    // leaves the dataset closed.
    const std::unique_ptr<Load> load = prepareLoad();
    if (!load->read(m_connection->handle()))
        throw DbError(load->error());
    finishLoad(*load);
}

void Dataset::close()
{
    if (m_pendingLoad)
        awaitLoad();
    // Closing a closed dataset emits nothing.
    if (m_state == State::Inactive)
        return;
    m_fields.clear();
    m_columns.clear();
    m_rowids.clear();
    m_order.clear();
    m_buffer.clear();
    m_changed.clear();
    m_insertSlot = -1;
    m_current = -1;
    m_eof = m_bof = true;
    m_sort.clear();
    m_readMark.clear();
    // A select's table comes from its statement and is found again by prepareLoad; a setTable name
    // must survive.
    if (!m_isTable)
        m_table.clear();
    setState(State::Inactive);
    // reset, then closed, so views drop their rows before listeners learn of the state.
    emit reset();
    emit closed();
}

bool Dataset::holdsRowsAsOf(const QByteArray &mark) const
{
    // Rows ordered here since lost the order they were read in.
    return !m_pendingLoad && m_state == State::Browse && m_sort.isEmpty() && !mark.isEmpty() && mark == m_readMark;
}

void Dataset::refresh()
{
    // A full reread: close awaits any pending read and drops edits without posting them.
    close();
    open();
}

void Dataset::execute()
{
    // Runs the statement on the connection with the bound parameters and keeps no rows; the
    // dataset's state does not change.
    m_connection->execute(m_sql, m_params);
}

namespace {

// "order by C" or "order by C asc" and nothing else: the one column the rows may be ordered
// by in memory. Empty for anything else.
QString plainAscendingOrder(const QString &tail)
{
    // Examples: "order by Date" and "order by [Date] asc;" give Date; "order by a, b" or "order by
    // a desc" give nothing.
    static const QRegularExpression re(
        QStringLiteral(R"re(^order\s+by\s+("[^"]+"|\[[^\]]+\]|[^\s,()"\[\]]+)(?:\s+asc)?\s*;?\s*$)re"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(tail.trimmed());
    if (!m.hasMatch())
        return {};
    QString column = m.captured(1);
    if (column.startsWith(QLatin1Char('"')) || column.startsWith(QLatin1Char('[')))
        column = column.mid(1, column.size() - 2);
    return column;
}

// Stands for the middle row identity in the statements of a table's halves.
const QString kMiddle = QStringLiteral("9223372036854775806");

// Rows read in the order of their row identity keep that order among equal keys, as the
// column's index holds them; nulls come first, as in SQL.
struct RowOrder {
    // Keys are indexed by slot, and slots are numbered in the order the rows were read (by rowid).
    // NaN sorts before any number; two NaNs, or two equal keys, keep slot order, so the order is
    // strict and deterministic.
    const std::vector<double> &keys;
    bool operator()(int a, int b) const
    {
        const double x = keys[a], y = keys[b];
        const bool xn = std::isnan(x), yn = std::isnan(y);
        if (xn || yn)
            return xn != yn ? xn : a < b;
        return x < y || (x == y && a < b);
    }
};

} // namespace

// Builds everything a read needs while touching the dataset only briefly: the final statement
// text, the field layout, the first row of a computed select, and the faster ways to read a whole
// table. The dataset's own fields and columns are moved into the Load and left empty.
std::unique_ptr<Dataset::Load> Dataset::prepareLoad()
{
    auto load = std::make_unique<Load>();
    load->m_dataset = this;
    load->m_params = m_params;
    // Taken before any row is read: a write committed meanwhile makes the next mark differ.
    load->m_mark = m_connection->changeMark();
    // The row identity goes in before translation, so the engine's dialect can order by it too.
    const QString source = m_sql;
    const SelectShape shape = shapeOf(source);
    QString text = source;
    // Only a plain single-table select gets a rowid; any other statement yields rows that post and
    // remove cannot find again.
    load->m_withRowid = !shape.table.isEmpty();
    if (load->m_withRowid) {
        // Taken from the statement, so post, remove and rereadRow write to the table the select
        // reads.
        m_table = shape.table;
        // The table's quoted name and ".rowid, " go in front of the column list, so result column
        // 0 is always the rowid, which prepareFields skips and readRows stores.
        text = source.left(shape.columnsStart) + sqltranslate::quoteIdentifier(shape.table)
               + QStringLiteral(".rowid, ") + source.mid(shape.columnsStart);
        // Without an order of its own a select returns the table's order, never that of
        // an index that happens to cover its columns.
        if (!shape.ordered)
            text += QStringLiteral(" order by ") + sqltranslate::quoteIdentifier(shape.table) + QStringLiteral(".rowid");
    } else {
        // Without a table, a later post or remove has no table to write to.
        m_table.clear();
    }
    db::Backend *const db = m_connection->handle();
    load->m_text = m_connection->translateQuery(text);
    load->m_table = m_table;

    // Prepared here, on the dataset's own connection: a missing table or column fails now.
    {
        auto st = std::make_unique<Statement>(db, load->m_text);
        // Binding here makes a missing parameter or column fail in the window's own call, not
        // later on a reading thread.
        for (auto it = m_params.begin(); it != m_params.end(); ++it)
            st->bind(it.key(), it.value());
        // A computed column takes its kind from the first row; a read on this connection
        // goes on from there rather than running the statement (a grouping, say) twice.
        bool computed = false;
        db::Origin origin;
        for (int c = 0; c < st->columnCount(); ++c)
            computed = computed || !st->columnOrigin(c, origin);
        // The first row is fetched now so prepareFields can see the value types; readRows later
        // continues from this row instead of running the statement again.
        if (computed)
            load->m_firstHasRow = st->step();
        // Fills m_fields, m_columns and m_resultColumns of the dataset for a moment; they move
        // into the load just below.
        prepareFields(*st, load->m_withRowid);
        if (computed) {
            load->m_firstDb = db;
            // Kept with the connection it ran on: readRows continues it only on that connection,
            // unless it holds its rows apart from it.
            load->m_first = std::move(st);
        }
    }
    // From here the dataset holds no fields until finishLoad, so it still counts as closed.
    load->m_fields = std::move(m_fields);
    load->m_rows.columns = std::move(m_columns);
    load->m_resultColumns = std::move(m_resultColumns);
    m_fields.clear();
    m_columns.clear();
    m_resultColumns.clear();

    // A whole table ordered by one number or date column reads faster in table order and
    // sorted here than through the column's index, which seeks the table once per row.
    // Ties keep the index's order (row identity); nulls come first as in SQL.
    const QString column = shape.table.isEmpty() ? QString() : plainAscendingOrder(shape.tail);
    if (!column.isEmpty()) {
        for (size_t i = 0; i < load->m_fields.size(); ++i) {
            const Field &f = *load->m_fields[i];
            // Only a column of this table stored as numbers qualifies; text columns keep the SQL
            // order.
            if (!f.m_origin.isEmpty() && f.m_origin.compare(column, Qt::CaseInsensitive) == 0
                && !load->m_rows.columns[i].text) {
                load->m_orderField = int(i);
                const int orderBy = text.lastIndexOf(QRegularExpression(QStringLiteral("\\border\\s+by\\b"),
                                                                        QRegularExpression::CaseInsensitiveOption));
                // Example: "select … from fees order by feedate" is also kept as the same select
                // ordered by the fees rowid; read() reads that and sorts in memory by the feedate
                // field.
                load->m_unordered = m_connection->translateQuery(
                    text.left(orderBy).trimmed() + QStringLiteral(" order by ") + sqltranslate::quoteIdentifier(shape.table)
                    + QStringLiteral(".rowid"));
                break;
            }
        }
    }
    // A whole table: its rows are counted first, so the columns are sized once (no copying
    // while they grow, no room left over).
    if (!shape.table.isEmpty() && (shape.tail.isEmpty() || !column.isEmpty())) {
        const QString table = sqltranslate::quoteIdentifier(shape.table);
        load->m_countSql = QStringLiteral("select count(*) from ") + table;
        // Read in table order, it can also be read in two halves of its row identities.
        if (!load->m_first) {
            const QString rowid = table + QStringLiteral(".rowid");
            const int orderBy = text.lastIndexOf(
                QRegularExpression(QStringLiteral("\\border\\s+by\\b"), QRegularExpression::CaseInsensitiveOption));
            // The select without any order by, with the rowid column still in it.
            const QString all = (orderBy < 0 ? text : text.left(orderBy)).trimmed();
            load->m_rangeSql = m_connection->translateQuery(QStringLiteral("select min(%1), max(%1) from %2").arg(rowid, table));
            // kMiddle is replaced in readHalves by the actual middle rowid; the lower half takes
            // rowids up to it, the upper half those above, each in rowid order.
            load->m_halfSql[0] = m_connection->translateQuery(all + QStringLiteral(" where %1 <= %2 order by %1").arg(rowid, kMiddle));
            load->m_halfSql[1] = m_connection->translateQuery(all + QStringLiteral(" where %1 > %2 order by %1").arg(rowid, kMiddle));
        }
    }
    return load;
}

// Picks one of three ways. In halves, when a second connection is given and the load allows it.
// Read in rowid order and sorted here, when an order field was found. Otherwise, or when one of
// these met text in the order column (false with no error), the statement as written.
bool Dataset::Load::read(db::Backend *db, const std::atomic<bool> *cancel, db::Backend *second)
{
    m_error.clear();
    bool ok = false;
    if (second && readsInHalves()) {
        ok = readHalves(db, second, cancel);
    } else if (m_orderField >= 0) {
        ok = readRows(db, m_unordered, cancel, m_rows);
        if (ok)
            orderRows(m_rows);
    }
    // A value SQLite orders otherwise than a number (text in a date column): SQL orders them.
    if (!ok && m_error.isEmpty()) {
        // Clearing the order field also stops readRows from checking column types, so the SQL
        // order stands.
        m_orderField = -1;
        ok = readRows(db, m_text, cancel, m_rows);
    }
    // Only after success; a failed load keeps its columns as they are.
    if (ok)
        for (Column &col : m_rows.columns)
            col.shrink();
    return ok;
}

// The lower half on this thread, the upper one on the second connection meanwhile, each
// ordered where it was read; then the upper half's rows follow the lower's, so the slots
// stay in the order of the row identities.
bool Dataset::Load::readHalves(db::Backend *db, db::Backend *second, const std::atomic<bool> *cancel)
{
    // Stay 0 for an empty table, which gives a middle of 0; both halves then read nothing.
    qint64 first = 0, last = 0;
    size_t expected = 0;
    try {
        // An empty table has no range: both halves then read nothing.
        Statement range(db, m_rangeSql);
        if (range.step() && range.columnType(0) != db::ColumnType::Null) {
            first = range.columnInt64(0);
            last = range.columnInt64(1);
        }
        Statement count(db, m_countSql);
        if (count.step())
            expected = size_t(count.columnInt64(0));
    } catch (const DbError &e) {
        m_error = e.message();
        return false;
    }
    // Written into the statements, not bound: without parameters the server streams the rows.
    const QString middle = QString::number(first + (last - first) / 2);
    const QString lowerSql = QString(m_halfSql[0]).replace(kMiddle, middle);
    const QString upperSql = QString(m_halfSql[1]).replace(kMiddle, middle);
    Part upper;
    // The upper part gets columns of the same storage kinds and nothing else; readRows resets them
    // anyway.
    for (const Column &col : m_rows.columns) {
        upper.columns.emplace_back();
        upper.columns.back().text = col.text;
    }
    bool upperRead = false, lowerRead = false;
    // Each side writes only its own part and flag, so the two lambdas share no state while they
    // run.
    Job::alongside(
        [&] {
            // The upper part reserves half the count plus a sixteenth as slack: 1600 rows expected
            // give room for 900. The lower half reserves room for all rows, since the upper half
            // is appended to it.
            upperRead = readRows(second, upperSql, cancel, upper, expected / 2 + expected / 16);
            if (upperRead)
                orderRows(upper);
        },
        [&] {
            lowerRead = readRows(db, lowerSql, cancel, m_rows, expected);
            if (lowerRead)
                orderRows(m_rows);
        });
    if (!lowerRead || !upperRead) {
        // Either half's failure, or none when a half met text in the order column.
        m_error = m_rows.error.isEmpty() ? upper.error : m_rows.error;
        return false;
    }
    // Only after both halves succeed; on failure, m_rows keeps the lower half and the caller gets
    // false.
    appendPart(upper);
    return true;
}

// Moves the upper half's rows after the lower half's, so slots keep rowid order. Numbers are
// appended as they are; text ids are mapped into this column's ids, because the two halves
// numbered their texts on their own.
void Dataset::Load::appendPart(Part &upper)
{
    const int base = int(m_rows.rowids.size());
    m_rows.rowids.insert(m_rows.rowids.end(), upper.rowids.begin(), upper.rowids.end());
    // Each source vector is freed as soon as it is copied, so both halves are never held twice at
    // once.
    upper.rowids = {};
    for (size_t i = 0; i < m_rows.columns.size(); ++i) {
        Column &to = m_rows.columns[i];
        Column &from = upper.columns[i];
        if (!to.text) {
            to.numbers.insert(to.numbers.end(), from.numbers.begin(), from.numbers.end());
            from = Column();
            continue;
        }
        // The upper half's texts into this column's pool or run; its ids follow.
        const quint32 ids = from.idCount(), pooled = quint32(from.pool.size());
        // idOf[0] stays 0, and the loop starts at 1, so nulls stay null.
        std::vector<quint32> idOf(ids, 0);
        quint32 id = 1;
        for (; id < pooled; ++id)
            idOf[id] = to.intern(from.pool[id]);
        if (!to.sharing && id < ids) {
            // Run after run: the texts move over as they are.
            const quint32 offset = quint32(to.chars.size()), firstId = to.idCount();
            // Example: with 1000 chars in the target, source starts {0, 4} become 1000 and 1004,
            // and the ids follow on from the target's id count.
            to.chars.insert(to.chars.end(), from.chars.begin(), from.chars.end());
            for (quint32 k = 0; k < from.starts.size(); ++k) {
                to.starts.push_back(from.starts[k] + offset);
                idOf[pooled + k] = firstId + k;
            }
        } else {
            // A target still sharing, or a source with no run, interns each remaining text one by
            // one.
            for (; id < ids; ++id)
                idOf[id] = to.intern(from.textOf(id));
        }
        for (quint32 fromId : from.ids)
            to.ids.push_back(idOf[fromId]);
        from = Column();
    }
    for (int &slot : upper.order)
        slot += base;
    if (m_orderField < 0) {
        // Without an order field, both orders are rowid order, and every upper rowid is larger, so
        // appending keeps the whole order.
        m_rows.order.insert(m_rows.order.end(), upper.order.begin(), upper.order.end());
        return;
    }
    // Both halves are ordered: merged into one order.
    std::vector<int> order;
    order.reserve(m_rows.order.size() + upper.order.size());
    // Both halves are sorted with the same RowOrder, and on equal keys lower slots come first,
    // which keeps rowid order among ties.
    std::merge(m_rows.order.begin(), m_rows.order.end(), upper.order.begin(), upper.order.end(), std::back_inserter(order),
               RowOrder{m_rows.columns[m_orderField].numbers});
    m_rows.order = std::move(order);
}

// False with an empty error when the order column holds a value that is not a number.
bool Dataset::Load::readRows(db::Backend *db, const QString &text, const std::atomic<bool> *cancel, Part &into,
                             size_t expected)
{
    // The part is reset, so a failed or cancelled read leaves no mix of old and new rows; each
    // column keeps only its storage kind.
    into.error.clear();
    into.rowids.clear();
    into.order.clear();
    for (Column &col : into.columns) {
        const bool text = col.text;
        col = Column();
        col.text = text;
    }
    // The whole read (or the lower half) goes into m_rows; only that uses the first statement and
    // sets m_error.
    const bool whole = &into == &m_rows;
    try {
        std::unique_ptr<Statement> own;
        // The first statement goes on from its first row on its own connection, or on any
        // when it holds its rows apart from the connection.
        const bool started = whole && m_first && (m_firstDb == db || m_first->holdsRows()) && text == m_text;
        if (!started) {
            own = std::make_unique<Statement>(db, text);
            for (auto it = m_params.begin(); it != m_params.end(); ++it)
                own->bind(it.key(), it.value());
            // The fresh statement gets the same parameters as the prepared one.
            own->stream();
        }
        Statement &st = started ? *m_first : *own;
        // A count is run only when no size was given and the load is for a whole table.
        if (!expected && !m_countSql.isEmpty()) {
            Statement count(db, m_countSql);
            if (count.step())
                expected = size_t(count.columnInt64(0));
        }
        if (expected) {
            into.rowids.reserve(expected);
            into.order.reserve(expected);
            for (Column &col : into.columns) {
                if (col.text)
                    col.ids.reserve(expected);
                else
                    col.numbers.reserve(expected);
            }
        }
        // The result column of the order field; each row of it is checked for text, because the
        // in-memory order compares numbers only.
        const int orderColumn = m_orderField >= 0 ? m_resultColumns[m_orderField] : -1;
        bool hasRow = started ? m_firstHasRow : st.step();
        for (; hasRow; hasRow = st.step()) {
            if (orderColumn >= 0) {
                const db::ColumnType type = st.columnType(orderColumn);
                // A false return with no error; read() then falls back to the SQL order.
                if (type == db::ColumnType::Text || type == db::ColumnType::Blob)
                    return false;
            }
            const int slot = int(into.rowids.size());
            // The rowid sits in result column 0 when prepareLoad added it; otherwise -1, which no
            // post or remove can find.
            into.rowids.push_back(m_withRowid ? st.columnInt64(0) : -1);
            // A null is pushed first so the slot exists; storeValues then overwrites it with setId
            // or setNumber.
            for (Column &col : into.columns) {
                if (col.text)
                    col.ids.push_back(0);
                else
                    col.numbers.push_back(kNull);
            }
            Dataset::storeValues(into.columns, m_fields, m_resultColumns, slot, st);
            into.order.push_back(slot);
            // Polled at slots 0, 4096, 8192 and so on; the flag is only a signal, so a relaxed
            // load is enough. A cancel keeps the rows read so far, but the read reports failure.
            if (cancel && (slot & 4095) == 0 && cancel->load(std::memory_order_relaxed)) {
                into.error = QCoreApplication::translate("DbError", "Operation cancelled");
                break;
            }
        }
    } catch (const DbError &e) {
        into.error = e.message();
    }
    if (whole) {
        // The first statement serves one read only, whether it was used or not.
        m_first.reset();
        m_error = into.error;
    }
    return into.error.isEmpty();
}

Dataset::Load::Load() = default;
Dataset::Load::~Load() = default;

// Sorted in place: no second list of the rows while the last of the register's lists is read.
void Dataset::Load::orderRows(Part &part) const
{
    // With no order field the read order (rowid or SQL) stands.
    if (m_orderField >= 0)
        std::sort(part.order.begin(), part.order.end(), RowOrder{part.columns[m_orderField].numbers});
}

// Moves the results out of the load and leaves it empty: one finishLoad per load. Clearing the
// hook first means the signals below see a dataset that is not pending.
void Dataset::finishLoad(Load &load)
{
    m_pendingLoad = nullptr;
    // The mark taken at prepareLoad time; holdsRowsAsOf compares against it.
    m_readMark = load.m_mark;
    m_table = load.m_table;
    m_fields = std::move(load.m_fields);
    m_columns = std::move(load.m_rows.columns);
    m_resultColumns = std::move(load.m_resultColumns);
    m_rowids = std::move(load.m_rows.rowids);
    m_order = std::move(load.m_rows.order);
    showOpened();
}

void Dataset::showOpened()
{
    // The first row is current, or -1 when there are none.
    m_current = m_order.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_order.empty();
    setState(State::Browse);
    // reset, opened, then currentChanged and fieldChanged(nullptr), so views rebuild before bound
    // controls read the first row.
    emit reset();
    emit opened();
    emit currentChanged(m_current);
    emit fieldChanged(nullptr);
}

void Dataset::prepareFields(Statement &st, bool withRowid)
{
    const int count = st.columnCount();
    std::vector<std::unique_ptr<Field>> found;
    // Column 0 is the rowid when one was added; hidden columns never become fields.
    for (int c = withRowid ? 1 : 0; c < count; ++c) {
        if (st.columnHidden(c))
            continue;
        auto f = std::make_unique<Field>();
        f->m_dataset = this;
        f->m_def.name = st.columnName(c);
        db::Origin origin;
        if (st.columnOrigin(c, origin)) {
            int width = 0;
            // A table column's kind and width come from its declared type; only AutoNumber is
            // read-only from that.
            f->m_def.kind = kindOfDeclaredType(origin.declaredType, origin.autoIncrement, width);
            f->m_def.width = width;
            f->m_autoNumber = f->m_def.kind == FieldKind::AutoNumber;
            f->m_def.readOnly = f->m_autoNumber;
            // m_origin is set only for columns of the dataset's own table, so a column of any
            // other table is never written or matched.
            if (!m_table.isEmpty() && origin.table.compare(m_table, Qt::CaseInsensitive) == 0)
                f->m_origin = origin.column;
        } else {
            // A computed column: its kind follows the first row's value.
            f->m_def.kind = st.columnType(c) == db::ColumnType::Text ? FieldKind::Text : FieldKind::Number;
            f->m_def.readOnly = true;
        }
        f->m_index = c; // result column for now
        found.push_back(std::move(f));
    }

    m_fields.clear();
    // Without declared fields, every result column becomes a field in result order.
    if (m_declared.empty()) {
        m_fields = std::move(found);
    } else {
        for (const FieldDef &def : m_declared) {
            auto it = std::find_if(found.begin(), found.end(), [&](const auto &f) {
                // Moved fields leave null entries, so the same name declared twice fails as not
                // found.
                return f && f->m_def.name.compare(def.name, Qt::CaseInsensitive) == 0;
            });
            if (it == found.end())
                throw DbError(QStringLiteral("%1: Field '%2' not found").arg(name(), def.name));
            Field &f = **it;
            // A declared width of 0 skips the width check; a declared field whose kind differs
            // from the result fails the open.
            if (f.m_def.kind != def.kind || (def.width > 0 && f.m_def.width != def.width))
                throw DbError(QStringLiteral("%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                                  .arg(name(), def.name, kindName(def.kind), kindName(f.m_def.kind)));
            f.m_def.displayFormat = def.displayFormat;
            // Declared fields can only add read-only, never lift it.
            f.m_def.readOnly = f.m_def.readOnly || def.readOnly;
            m_fields.push_back(std::move(*it));
        }
    }
    m_columns.assign(m_fields.size(), Column());
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_columns[i].text = storesText(m_fields[i]->m_def.kind);
    // Remember the result column of each field, then number the fields.
    m_resultColumns.clear();
    // Example: with the rowid in result column 0, the field "name" from result column 2 becomes
    // field 1 with m_resultColumns[1] = 2.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        m_resultColumns.push_back(m_fields[i]->m_index);
        m_fields[i]->m_index = int(i);
    }
}

void Dataset::storeRow(int slot, Statement &st)
{
    // Writes one statement row into the dataset's own columns, at a slot that must already exist.
    storeValues(m_columns, m_fields, m_resultColumns, slot, st);
}

// Reads only what it is given: loads on another thread call it too.
void Dataset::storeValues(std::vector<Column> &columns, const std::vector<std::unique_ptr<Field>> &fields,
                          const std::vector<int> &resultColumns, int slot, const Statement &st)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        const int c = resultColumns[i];
        Column &col = columns[i];
        const db::ColumnType type = st.columnType(c);
        // Text columns take numbers as text too: an integer as its digits, a float in the general
        // number format.
        if (col.text) {
            quint32 out = 0;
            switch (type) {
            case db::ColumnType::Null: break;
            case db::ColumnType::Integer: out = col.intern(QString::number(st.columnInt64(c))); break;
            case db::ColumnType::Float: out = col.intern(formatGeneral(st.columnDouble(c))); break;
            default: {
                // The raw UTF-8 bytes go straight to intern, with no QString in between while text
                // is shared.
                const std::string_view text = st.columnUtf8(c);
                out = col.intern(text.data(), int(text.size()));
            }
            }
            col.setId(slot, out);
        } else {
            double out = kNull;
            switch (type) {
            case db::ColumnType::Null: break;
            case db::ColumnType::Integer:
            case db::ColumnType::Float: out = st.columnDouble(c); break;
            default: {
                const QString t = st.columnText(c);
                // Text in a number column is parsed as a date or a number by field kind; text that
                // fails to parse is stored as null, e.g. "abc" is null and "12.5" is 12.5.
                if (fields[i]->m_def.kind == FieldKind::DateTime ? !days::parse(t, out) : !parseNumber(t, out))
                    out = kNull;
            }
            }
            col.setNumber(slot, out);
        }
    }
}

int Dataset::addSlot()
{
    // A new slot is added at the end of storage with rowid -1 and nulls everywhere; post sets the
    // rowid.
    const int slot = int(m_rowids.size());
    m_rowids.push_back(-1);
    for (Column &col : m_columns)
        col.pushNull();
    return slot;
}

QVariant Dataset::stored(int slot, int fieldIndex) const
{
    // Empty text comes back as an empty string, while id 0, a null QString, comes back as an
    // invalid QVariant.
    const Column &col = m_columns[fieldIndex];
    if (col.text) {
        const QString &s = col.textAt(slot);
        return s.isNull() ? QVariant() : QVariant(s);
    }
    const double d = col.number(slot);
    if (std::isnan(d))
        return {};
    // The number is turned into the field's type: a QDateTime for dates, a qlonglong for integer
    // kinds, a double otherwise.
    switch (m_fields[fieldIndex]->m_def.kind) {
    case FieldKind::DateTime: return days::toDateTime(d);
    case FieldKind::Integer:
    case FieldKind::AutoNumber: return qlonglong(d);
    default: return d;
    }
}

void Dataset::refuseStale(int position, bool deleting)
{
    // Another desk changed or deleted the row since this copy read it, and the file may have
    // handed its identity to a new row. The copy keeps the row only while the table still holds
    // it exactly as read; it never takes on whatever now stands under that identity, so no
    // later edit can land on another record.
    bool asRead = true;
    try {
        // Checks the slot's read values against the table; a check that fails to run leaves asRead
        // true.
        asRead = stillAsRead(m_order[position]);
    } catch (const DbError &) {
        // Unreadable just now: the copy stays as it was, the refusal is what counts.
    }
    if (asRead) {
        emit rowChanged(position);
    } else {
        // Only the position leaves m_order; the slot's values stay in storage.
        m_order.erase(m_order.begin() + position);
        emit rowRemoved(position);
        m_eof = m_bof = m_order.empty();
        // Current moves to the same position, or to the new last row; it is -1 when none are left.
        setCurrent(std::min(position, int(m_order.size()) - 1));
    }
    emit fieldChanged(nullptr);
    // Always thrown, whether or not the row was kept: the caller's post or delete did not happen.
    DbError refusal(QCoreApplication::translate("DbError", kRowNotLocated), DbError::Kind::Conflict);
    if (deleting)
        refusal.setDeleting();
    throw refusal;
}

bool Dataset::stillAsRead(int slot) const
{
    // One row is found only if its rowid and every matched column still hold the read values.
    const std::vector<int> all = everyIndex(m_fields.size());
    Statement st(m_connection->handle(), QStringLiteral("select 1 from %1 where %2")
                                             .arg(sqltranslate::quoteIdentifier(m_table), rowMatch(all)));
    bindRowMatch(st, 1, slot, all);
    return st.step();
}

bool Dataset::rereadRow(int slot)
{
    QStringList columns;
    std::vector<int> resultColumns(m_fields.size());
    // Result column 0 is the rowid, so fields take result columns 1 to n in order.
    int next = 1;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i]->m_origin.isEmpty()) {
            columns << QStringLiteral("NULL");
        } else {
            columns << sqltranslate::quoteIdentifier(m_fields[i]->m_origin);
        }
        resultColumns[i] = next++;
    }
    Statement st(m_connection->handle(), QStringLiteral("select rowid, %1 from %2 where rowid=?")
                                             .arg(columns.join(QStringLiteral(", ")), sqltranslate::quoteIdentifier(m_table)));
    // Bound as the slot's rowid; an insert slot has it only after post sets it.
    st.bind(1, m_rowids[slot]);
    const bool found = st.step();
    // Not found leaves the slot as it was and returns false.
    if (found)
        storeValues(m_columns, m_fields, resultColumns, slot, st);
    return found;
}

int Dataset::recordCount() const
{
    // Counts positions, not slots: a removed row's slot stays in storage.
    return int(m_order.size());
}

Field &Dataset::field(int index) const
{
    // Out of range throws rather than returning null, unlike findField.
    if (index < 0 || index >= int(m_fields.size()))
        throw DbError(QStringLiteral("%1: Field index out of range").arg(name()));
    return *m_fields[index];
}

Field *Dataset::findField(const QString &fieldName) const
{
    // The first field whose name matches, ignoring case.
    for (const auto &f : m_fields)
        if (f->m_def.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field &Dataset::fieldByName(const QString &fieldName) const
{
    if (Field *f = findField(fieldName))
        return *f;
    throw DbError(QStringLiteral("%1: Field '%2' not found").arg(name(), fieldName));
}

bool Dataset::isModified() const
{
    // False in Browse, where m_changed is empty.
    return std::find(m_changed.begin(), m_changed.end(), true) != m_changed.end();
}

void Dataset::setState(State state)
{
    // Emits only on a real change.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void Dataset::setCurrent(int position)
{
    // The position is stored even while controls are disabled; only the signals wait for
    // enableControls.
    m_current = position;
    if (m_disabled)
        return;
    emit currentChanged(position);
    emit fieldChanged(nullptr);
}

void Dataset::enableControls()
{
    // Each call lowers the count once; at zero the current row is announced once, and a call at
    // zero does nothing.
    if (m_disabled > 0 && --m_disabled == 0) {
        emit currentChanged(m_current);
        emit fieldChanged(nullptr);
    }
}

void Dataset::checkBrowseMode()
{
    // A closed dataset waits for a pending read here, or throws.
    if (m_state == State::Inactive)
        requireOpen();
    if (!isEditing())
        return;
    // Lets bound controls push their text into the buffer before the choice between post and
    // cancel.
    emit updateRecord();
    // An unchanged new row is cancelled, so moving away from an untouched insert drops it.
    if (isModified())
        post();
    else
        cancel();
}

void Dataset::first()
{
    requireOpen();
    checkBrowseMode();
    // Current is the first row or -1; bof is set even on an empty dataset.
    setCurrent(m_order.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_order.empty();
}

void Dataset::last()
{
    requireOpen();
    checkBrowseMode();
    setCurrent(int(m_order.size()) - 1);
    // On an empty dataset current becomes -1 and both flags are set.
    m_eof = true;
    m_bof = m_order.empty();
}

void Dataset::next()
{
    requireOpen();
    checkBrowseMode();
    m_bof = false;
    // At the last row current stays, and only eof is set.
    if (m_current + 1 < int(m_order.size())) {
        setCurrent(m_current + 1);
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void Dataset::prior()
{
    requireOpen();
    checkBrowseMode();
    m_eof = false;
    // At the first row current stays, and only bof is set.
    if (m_current > 0) {
        setCurrent(m_current - 1);
        m_bof = false;
    } else {
        m_bof = true;
    }
}

void Dataset::moveTo(int position)
{
    requireOpen();
    // A position out of range, or the current one, is ignored without leaving edit mode.
    if (position < 0 || position >= int(m_order.size()) || position == m_current)
        return;
    // Leaving an untouched new row drops it: the rows after it move up by one.
    const bool dropsRow = m_state == State::Insert && !isModified() && m_current < position;
    checkBrowseMode();
    // Example: an untouched new row at position 2 and a move to 5: cancel removes row 2, so the
    // target row is now at 4. Browse afterwards confirms the row was cancelled rather than posted.
    if (dropsRow && m_state == State::Browse)
        --position;
    m_bof = m_eof = false;
    setCurrent(position);
}

QVariant Dataset::currentValue(int fieldIndex) const
{
    // No current row reads as null.
    if (m_current < 0 || m_current >= int(m_order.size()))
        return {};
    // While editing, the buffer is returned unconverted; Field::value converts it.
    if (isEditing())
        return m_buffer[fieldIndex];
    return stored(m_order[m_current], fieldIndex);
}

void Dataset::setCurrentValue(int fieldIndex, const QVariant &value)
{
    // The value goes into the buffer unconverted; post converts it and throws there.
    if (!isEditing())
        throw DbError(QCoreApplication::translate("DbError", "Dataset not in edit or insert mode"));
    m_buffer[fieldIndex] = value;
    m_changed[fieldIndex] = true;
    // rowChanged goes to views, fieldChanged with the field to bound controls.
    emit rowChanged(m_current);
    emit fieldChanged(m_fields[fieldIndex].get());
}

QVariant Dataset::valueAt(int position, int fieldIndex) const
{
    if (position < 0 || position >= int(m_order.size()) || fieldIndex < 0 || fieldIndex >= int(m_fields.size()))
        return {};
    // The row being edited is read through the field, i.e. converted from the buffer.
    if (position == m_current && isEditing())
        return m_fields[fieldIndex]->value();
    return stored(m_order[position], fieldIndex);
}

bool Dataset::isNullAt(int position, int fieldIndex) const
{
    if (position < 0 || position >= int(m_order.size()) || fieldIndex < 0 || fieldIndex >= int(m_fields.size()))
        return true;
    // For the edited row, empty text in the buffer converts to null.
    if (position == m_current && isEditing()) {
        const QVariant v = m_fields[fieldIndex]->value();
        return !v.isValid() || v.isNull();
    }
    const Column &col = m_columns[fieldIndex];
    const int slot = m_order[position];
    // Stored empty text has an id other than 0, so here it is not null, unlike Field::isNull.
    return col.text ? col.id(slot) == 0 : std::isnan(col.number(slot));
}

double Dataset::numberAt(int position, int fieldIndex) const
{
    if (position < 0 || position >= int(m_order.size()) || fieldIndex < 0 || fieldIndex >= int(m_fields.size()))
        return kNull;
    const Column &col = m_columns[fieldIndex];
    // Text columns give no number, even when their text looks like one.
    if (col.text)
        return kNull;
    if (position == m_current && isEditing()) {
        const QVariant v = m_fields[fieldIndex]->value();
        if (v.typeId() == QMetaType::QDateTime)
            return days::fromDateTime(v.toDateTime());
        bool ok = false;
        const double d = v.toDouble(&ok);
        // A buffer value that does not convert, or is null, is NaN.
        return ok && v.isValid() && !v.isNull() ? d : kNull;
    }
    return col.number(m_order[position]);
}

QString Dataset::displayAt(int position, int fieldIndex) const
{
    if (position < 0 || position >= int(m_order.size()) || fieldIndex < 0 || fieldIndex >= int(m_fields.size()))
        return {};
    const Field &f = *m_fields[fieldIndex];
    // The edited row is formatted from the buffer through the field.
    if (position == m_current && isEditing())
        return f.format(m_buffer[fieldIndex], true);
    // Straight from the stored column: grids and exports call this for every cell.
    const int slot = m_order[position];
    const Column &col = m_columns[fieldIndex];
    // Stored text is shown as it is; a null shows as an empty string.
    if (col.text)
        return col.textAt(slot);
    const double d = col.number(slot);
    if (std::isnan(d))
        return {};
    switch (f.kind()) {
    case FieldKind::DateTime:
        return days::display(d, f.displayFormat());
    case FieldKind::Integer:
    case FieldKind::AutoNumber:
        return f.displayFormat().isEmpty() ? QString::number(qint64(d)) : formatNumber(d, f.displayFormat());
    default:
        // A Number always goes through formatNumber, with the field's display format, which may be
        // empty.
        return formatNumber(d, f.displayFormat());
    }
}

void Dataset::append()
{
    requireOpen();
    checkBrowseMode();
    // Any pending edit is settled first, then the new row goes after the last one.
    addRow(int(m_order.size()));
}

void Dataset::insert()
{
    requireOpen();
    checkBrowseMode();
    // The new row takes the current row's place; with no current row it goes first.
    addRow(std::max(m_current, 0));
}

void Dataset::addRow(int position)
{
    const int slot = addSlot();
    // The slot is new and last in storage, while its position may lie anywhere in m_order.
    m_order.insert(m_order.begin() + position, slot);
    m_insertSlot = slot;
    m_buffer.assign(m_fields.size(), QVariant());
    m_changed.assign(m_fields.size(), false);
    m_current = position;
    setState(State::Insert);
    // rowInserted comes before currentChanged, so views hold the row before they move to it.
    emit rowInserted(position);
    m_eof = m_bof = false;
    setCurrent(position);
}

void Dataset::edit()
{
    requireOpen();
    // Editing twice keeps the buffer and its changes.
    if (isEditing())
        return;
    if (m_order.empty()) {
        // Editing an empty dataset starts a new row.
        append();
        return;
    }
    if (readOnly())
        throw DbError(QCoreApplication::translate("DbError", "Cannot modify a read-only dataset."));
    m_buffer.assign(m_fields.size(), QVariant());
    // The buffer starts as the stored values, so unchanged fields post back as read.
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_buffer[i] = stored(m_order[m_current], int(i));
    m_changed.assign(m_fields.size(), false);
    setState(State::Edit);
}

void Dataset::post()
{
    if (!isEditing())
        throw DbError(QCoreApplication::translate("DbError", "Dataset not in edit or insert mode"));
    emit updateRecord();
    std::vector<QVariant> values(m_fields.size());
    // Changed values are converted before anything is written, so a bad value throws while the row
    // is still in edit mode.
    for (size_t i = 0; i < m_fields.size(); ++i)
        values[i] = m_changed[i] ? m_fields[i]->convert(m_buffer[i]) : m_buffer[i];
    if (readOnly())
        throw DbError(QCoreApplication::translate("DbError", "Cannot modify a read-only dataset."));

    const int slot = m_order[m_current];
    const QString table = sqltranslate::quoteIdentifier(m_table);
    if (m_state == State::Insert) {
        QStringList names, marks;
        std::vector<int> bound;
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const Field &f = *m_fields[i];
            // Fields without an origin, AutoNumber, read-only ones and null values are left out,
            // so the table's defaults fill them. Example: only name set gives "insert into t
            // (name) values (?)".
            if (f.m_origin.isEmpty() || f.m_autoNumber || f.m_def.readOnly || !values[i].isValid())
                continue;
            names << sqltranslate::quoteIdentifier(f.m_origin);
            marks << QStringLiteral("?");
            bound.push_back(int(i));
        }
        // With nothing to set, the row is inserted with defaults only.
        const QString sql = names.isEmpty()
                                ? QStringLiteral("insert into %1 default values").arg(table)
                                : QStringLiteral("insert into %1 (%2) values (%3)")
                                      .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        Statement st(m_connection->handle(), sql);
        for (size_t b = 0; b < bound.size(); ++b)
            st.bind(int(b) + 1, values[bound[b]]);
        st.step();
        // The new row's identity lets rereadRow, post and remove find it later.
        m_rowids[slot] = m_connection->lastInsertRowid();
        m_insertSlot = -1;
    } else {
        QStringList sets;
        std::vector<int> bound;
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const Field &f = *m_fields[i];
            // Only changed, writable table columns are set.
            if (!m_changed[i] || f.m_origin.isEmpty() || f.m_def.readOnly)
                continue;
            sets << sqltranslate::quoteIdentifier(f.m_origin) + QStringLiteral("=?");
            bound.push_back(int(i));
        }
        if (!sets.isEmpty()) {
            // Another desk may have changed the row, or deleted it and had its identity
            // handed to a new row (the file reuses a deleted row's id): every column must
            // still hold what this copy read, or nothing is written.
            const std::vector<int> all = everyIndex(m_fields.size());
            // Example: "update t set price=? where rowid=? and name is ? and price is ?", with the
            // new price bound first and the read values after.
            Statement st(m_connection->handle(), QStringLiteral("update %1 set %2 where %3")
                                                     .arg(table, sets.join(QStringLiteral(", ")), rowMatch(all)));
            int b = 1;
            for (int i : bound)
                st.bind(b++, values[i]);
            bindRowMatch(st, b, slot, all);
            st.step();
            // No row changed: the row is no longer as read. The edit is dropped and refuseStale
            // throws, so the lines below do not run.
            if (m_connection->changes() == 0) {
                m_buffer.clear();
                m_changed.clear();
                setState(State::Browse);
                refuseStale(m_current, false);
            }
        }
    }
    // Reads back what the table now holds, defaults and conversions included; an update with
    // nothing to set still reads the row again.
    rereadRow(slot);
    m_buffer.clear();
    m_changed.clear();
    setState(State::Browse);
    emit rowChanged(m_current);
    emit fieldChanged(nullptr);
}

QString Dataset::rowMatch(const std::vector<int> &fields) const
{
    // "is" matches null to null; the server spells it out.
    const QString same = m_connection->dialect() == db::Dialect::PostgreSQL ? QStringLiteral(" is not distinct from ?")
                                                                            : QStringLiteral(" is ?");
    // Example for fields name and price: "rowid=? and name is ? and price is ?". Fields without an
    // origin, or listed in m_recomputed, are not compared.
    QString where = QStringLiteral("rowid=?");
    for (int i : fields)
        if (matched(i))
            where += QStringLiteral(" and ") + sqltranslate::quoteIdentifier(m_fields[i]->m_origin) + same;
    return where;
}

bool Dataset::matched(int fieldIndex) const
{
    const QString &origin = m_fields[fieldIndex]->m_origin;
    // Columns in m_recomputed are left out of the match.
    return !origin.isEmpty() && !m_recomputed.contains(origin, Qt::CaseInsensitive);
}

void Dataset::bindRowMatch(Statement &st, int first, int slot, const std::vector<int> &fields) const
{
    // Binds in the same order rowMatch writes its placeholders: the rowid, then each matched
    // field. first is the 1-based index after any set values.
    st.bind(first++, m_rowids[slot]);
    for (int i : fields) {
        if (!matched(i))
            continue;
        // The values exactly as read, not through a conversion: null binds as null.
        const Column &col = m_columns[i];
        // Empty text binds as empty text, and only id 0 binds as null.
        if (col.text) {
            const QString &text = col.textAt(slot);
            st.bind(first++, text.isNull() ? QVariant() : QVariant(text));
        } else {
            const double d = col.number(slot);
            st.bind(first++, std::isnan(d) ? QVariant() : QVariant(d));
        }
    }
}

void Dataset::cancel()
{
    // An insert leaves m_order; the storage is cut back only when its slot is the last, and
    // otherwise stays unused.
    if (m_state == State::Insert) {
        const int position = m_current;
        m_order.erase(m_order.begin() + position);
        if (m_insertSlot == int(m_rowids.size()) - 1) {
            m_rowids.pop_back();
            for (Column &col : m_columns)
                col.popBack();
        }
        m_insertSlot = -1;
        m_buffer.clear();
        m_changed.clear();
        // Current moves to the same position or the new last row, -1 when none are left; the state
        // is Browse before rowRemoved is sent.
        m_current = std::min(position, int(m_order.size()) - 1);
        setState(State::Browse);
        emit rowRemoved(position);
        setCurrent(m_current);
        m_eof = m_bof = m_order.empty();
    } else if (m_state == State::Edit) {
        // Edit: the buffer is dropped and the stored values show again. In Browse, cancel does
        // nothing.
        m_buffer.clear();
        m_changed.clear();
        setState(State::Browse);
        emit rowChanged(m_current);
        emit fieldChanged(nullptr);
    }
}

void Dataset::remove()
{
    requireOpen();
    if (m_state == State::Insert) {
        // Removing an unposted row only cancels it; nothing reaches the table.
        cancel();
        return;
    }
    if (m_order.empty() || m_current < 0)
        throw DbError(QCoreApplication::translate("DbError", "Cannot perform this operation on an empty dataset"));
    if (readOnly())
        throw DbError(QCoreApplication::translate("DbError", "Cannot modify a read-only dataset."));
    // Pending changes are dropped, not posted, before the delete.
    if (m_state == State::Edit)
        cancel();
    const int position = m_current;
    // Only the row as it was read is deleted: every column must still hold what this copy read.
    const std::vector<int> all = everyIndex(m_fields.size());
    Statement st(m_connection->handle(), QStringLiteral("delete from %1 where %2")
                                             .arg(sqltranslate::quoteIdentifier(m_table), rowMatch(all)));
    // Matched against the row as stored, since the edit was cancelled.
    bindRowMatch(st, 1, m_order[position], all);
    try {
        // A database refusal is marked as a delete and rethrown unchanged.
        st.step();
    } catch (DbError &e) {
        // Refused for another desk or the database: the user is told nothing was deleted.
        e.setDeleting();
        throw;
    }
    // No row deleted means the row changed since it was read; refuseStale throws.
    if (m_connection->changes() == 0)
        refuseStale(position, true);
    // Only the position goes; the slot's values stay in storage.
    m_order.erase(m_order.begin() + position);
    emit rowRemoved(position);
    m_eof = m_bof = m_order.empty();
    setCurrent(std::min(position, int(m_order.size()) - 1));
}

void Dataset::sort(const QString &order)
{
    requireOpen();
    checkBrowseMode();
    struct Key {
        int field;
        bool descending;
    };
    std::vector<Key> keys;
    // Example: "Name, [Date] DESC" gives Name ascending and Date descending. The suffix needs its
    // leading space, and an unknown name throws through fieldByName.
    for (const QString &part : order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString item = part.trimmed();
        bool descending = false;
        if (item.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
            descending = true;
            item.chop(5);
        } else if (item.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive)) {
            item.chop(4);
        }
        item = item.trimmed();
        if (item.startsWith(QLatin1Char('[')) && item.endsWith(QLatin1Char(']')))
            item = item.mid(1, item.size() - 2);
        keys.push_back({fieldByName(item).index(), descending});
    }

    // The current row is remembered by slot, so it can be found again after sorting.
    const int currentSlot = m_current >= 0 ? m_order[m_current] : -1;
    // Text keys compare by rank: the distinct strings are ordered once, the rows by number.
    std::vector<std::vector<quint32>> ranks(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        const Column &col = m_columns[keys[k].field];
        if (!col.text)
            continue;
        // Chinese text in the order a Chinese reader expects (pinyin), letters ignoring case,
        // runs of digits by their value (prices and loads are typed as text: 6吨 before 10吨).
        static thread_local QCollator collator = [] {
            QCollator c(QLocale(QLocale::Chinese, QLocale::China));
            c.setCaseSensitivity(Qt::CaseInsensitive);
            c.setNumericMode(true);
            return c;
        }();
        std::vector<QCollatorSortKey> sortKeys;
        const quint32 ids = col.idCount();
        sortKeys.reserve(ids);
        // A key is built for every id, null's included, once per distinct text rather than once
        // per row.
        for (quint32 id = 0; id < ids; ++id)
            sortKeys.push_back(collator.sortKey(col.textOf(id)));
        std::vector<quint32> byText(ids);
        for (quint32 i = 0; i < byText.size(); ++i)
            byText[i] = i;
        auto order = [&](quint32 a, quint32 b) {
            // Null (id 0) comes before every text.
            const bool an = a == 0, bn = b == 0;
            if (an || bn)
                return an == bn ? 0 : (an ? -1 : 1);
            return sortKeys[a].compare(sortKeys[b]);
        };
        std::sort(byText.begin(), byText.end(), [&](quint32 a, quint32 b) { return order(a, b) < 0; });
        std::vector<quint32> &rank = ranks[k];
        rank.assign(ids, 0);
        quint32 r = 0;
        for (size_t i = 0; i < byText.size(); ++i) {
            // Texts the collator finds equal share a rank, so "Abc" and "abc" sort as one key and
            // later keys decide.
            if (i > 0 && order(byText[i - 1], byText[i]) != 0)
                ++r;
            rank[byText[i]] = r;
        }
    }
    auto compare = [this, &keys, &ranks](int a, int b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const Column &col = m_columns[keys[k].field];
            int c = 0;
            if (col.text) {
                // The text key compares ranks of the row's ids, with no collation per comparison.
                const quint32 x = ranks[k][col.id(a)];
                const quint32 y = ranks[k][col.id(b)];
                c = x < y ? -1 : (x > y ? 1 : 0);
            } else {
                const double x = col.number(a);
                const double y = col.number(b);
                const bool xn = std::isnan(x), yn = std::isnan(y);
                if (xn || yn)
                    c = xn == yn ? 0 : (xn ? -1 : 1);
                else
                    c = x < y ? -1 : (x > y ? 1 : 0);
            }
            if (c != 0)
                return keys[k].descending ? c > 0 : c < 0;
        }
        // Full ties keep slot order, i.e. read order, whatever order the rows had before.
        return a < b;
    };
    std::sort(m_order.begin(), m_order.end(), compare);
    // A sort order set here makes holdsRowsAsOf false until the next read.
    m_sort = order;
    if (currentSlot >= 0)
        m_current = int(std::find(m_order.begin(), m_order.end(), currentSlot) - m_order.begin());
    // reset, then currentChanged and fieldChanged, so views rebuild before controls read the
    // current row.
    emit reset();
    setCurrent(m_current);
}
