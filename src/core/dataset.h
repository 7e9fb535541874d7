#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace db {
class Backend;
}

class Connection;
class Dataset;

// The kinds a column can have, taken from its declared type.
enum class FieldKind { Text, Number, Integer, DateTime, AutoNumber, NotFixed };

// A field the dataset must expose, for datasets with a declared field list.
struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::Text;
    int width = 0; // text: the most characters, 0 for no limit
    QString displayFormat;
    bool readOnly = false;
};

// One column of a dataset, read and written on its current row.
class Field {
public:
    QString name() const { return m_def.name; }
    FieldKind kind() const { return m_def.kind; }
    int width() const { return m_def.width; }
    int index() const { return m_index; }
    bool readOnly() const { return m_def.readOnly; }
    bool isNumeric() const;
    bool isText() const { return m_def.kind == FieldKind::Text || m_def.kind == FieldKind::NotFixed; }
    QString displayFormat() const { return m_def.displayFormat; }
    void setDisplayFormat(const QString &format) { m_def.displayFormat = format; }
    Dataset *dataset() const { return m_dataset; }

    QVariant value() const;            // null for an empty column
    bool isNull() const;
    QString asString() const;          // empty for null
    QString displayText() const;       // with the display format applied
    double asFloat() const;            // 0 for null
    void setValue(const QVariant &v);  // kept as given; checked when the row is posted
    void setText(const QString &text); // converted now: throws DbError on text the column cannot take
    void clear() { setValue(QVariant()); }

    // Converts a value to this field's kind, throwing the conversion message on failure.
    QVariant convert(const QVariant &v) const;
    // The display text of a stored value.
    QString format(const QVariant &v, bool display) const;

private:
    friend class Dataset;
    Dataset *m_dataset = nullptr;
    FieldDef m_def;
    int m_index = 0;
    QString m_origin; // column in the dataset's table; empty for computed columns
    bool m_autoNumber = false;
};

// A client-side copy of the rows of a query or a whole table, with a current row
// and the browse / insert / edit states. Rows go back to the table one at a time by
// post and delete, identified by the table's row identity.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Insert, Edit };

    Dataset(Connection *connection, const QString &name, QObject *parent = nullptr);
    ~Dataset() override;

    QString name() const { return objectName(); }
    Connection *connection() const { return m_connection; }

    // Query datasets: close, clear the text, add the new statement.
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }
    // Table datasets: the whole table.
    void setTable(const QString &table);
    QString tableName() const { return m_table; }
    // Datasets with a declared field list expose exactly these fields.
    void setDeclaredFields(const std::vector<FieldDef> &fields) { m_declared = fields; }
    // Columns the program recomputes on its own from the others (the days left until a date):
    // another desk rewriting them does not make this copy's rows stale.
    void setRecomputedColumns(const QStringList &columns) { m_recomputed = columns; }

    void setParam(const QString &name, const QVariant &value);
    void clearParams() { m_params.clear(); }
    QVariant param(const QString &name) const { return m_params.value(name); }

    void open();
    void close();
    // A dataset whose rows are still being read elsewhere counts as closed.
    bool isOpen() const { return m_state != State::Inactive; }
    void execute(); // a statement that returns no rows
    void refresh(); // close and open again, same text and parameters

    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Insert || m_state == State::Edit; }
    bool isModified() const;
    bool readOnly() const { return m_table.isEmpty(); }

    int recordCount() const;
    int recNo() const { return m_current + 1; } // 1-based position, 0 when empty
    bool isEmpty() const { return recordCount() == 0; }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void next();
    void prior();
    void last();
    void moveTo(int position); // 0-based position in the current order

    int fieldCount() const { return int(m_fields.size()); }
    Field &field(int index) const;
    Field &fieldByName(const QString &name) const; // ignores case; throws when absent
    Field *findField(const QString &name) const;

    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void remove(); // deletes the current row
    void checkBrowseMode(); // posts a modified row, cancels an untouched one

    // Orders the rows held by "field[ DESC][, field2 ...]"; empty for the order they came in.
    void sort(const QString &order);
    QString sortOrder() const { return m_sort; }

    // Any row by position, for grids and exports; the current row shows its edits.
    QVariant valueAt(int position, int fieldIndex) const;
    QString displayAt(int position, int fieldIndex) const;
    // Cheap reads for every cell of a grid or an export.
    bool isNullAt(int position, int fieldIndex) const;
    double numberAt(int position, int fieldIndex) const; // NaN for null or text

    // Opens the dataset over rows the program computed itself: read-only, no table behind
    // it, values converted to the fields' kinds (dates as QDate or QDateTime).
    void openRows(const std::vector<FieldDef> &fields, const std::vector<QVariantList> &rows);
    // The row identity in its table of a row (0-based position in the current order); -1
    // for rows that have none.
    qint64 rowIdentity(int position) const;

    // While disabled, moving the current row sends no signals (long walks over the rows).
    void disableControls() { ++m_disabled; }
    void enableControls();

    // Opening in two halves, for reading the rows on another thread. prepareLoad() runs on
    // the dataset's own thread and connection and fails as open() would on a missing table or
    // column; Load::read() may then run on any thread with its own connection to the same
    // file; finishLoad() makes the rows the dataset's, as open() does.
    class Load;
    std::unique_ptr<Load> prepareLoad();
    void finishLoad(Load &load);
    // While set, every operation that acts on the dataset (open, close, set SQL, moving,
    // editing, sorting) first calls it; it must finish or give up the pending load.
    void setPendingLoad(std::function<void()> await) { m_pendingLoad = std::move(await); }
    // True when the rows held are those the statement gives now: read whole, in their reading
    // order, unchanged here, and
    // nothing committed to the database since (mark: the connection's change mark of now).
    // A window that would read the same statement again may show them instead.
    bool holdsRowsAsOf(const QByteArray &mark) const;
    bool loadPending() const { return bool(m_pendingLoad); }
    // Waits for rows still being read; returns at once when none are.
    void awaitPendingLoad()
    {
        if (m_pendingLoad)
            awaitLoad();
    }

signals:
    void opened();
    void closed();
    void reset();                  // rows or order replaced wholesale
    void rowInserted(int position);
    void rowRemoved(int position);
    void rowChanged(int position);
    void currentChanged(int position);
    void stateChanged(Dataset::State state);
    void fieldChanged(Field *field);       // a value of the current row changed
    void updateRecord();                   // before post: bound controls hand over their text

private:
    friend class Field;
    // The rows are held column by column: numbers (dates and whole numbers too) as
    // doubles with NaN for null, text as numbers into a pool where repeated values
    // (plates, names) share one string. Once a column's values turn out mostly distinct
    // (odometer readings, remarks), its further texts are kept one after another in
    // UTF-16 instead, without a string object each.
    struct Column {
        bool text = false;
        std::vector<double> numbers;
        std::vector<quint32> ids;          // 0 is null; below pool.size() a pooled string, then one in chars
        std::vector<QString> pool{QString()};
        std::vector<char16_t> chars;       // the texts past the pool, one after another
        std::vector<quint32> starts;       // where each of them begins in chars
        // UTF-8 text -> pool index, for repeated values; looked up without copying the text.
        struct Utf8Hash {
            using is_transparent = void;
            size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
        };
        std::unordered_map<std::string, quint32, Utf8Hash, std::equal_to<>> index;
        bool sharing = true;
        qsizetype hits = 0;
        // A column whose every value is null keeps nothing per row once read (a repair's unused
        // part columns): nulls counts its rows until a value is written.
        bool allNull = false;
        size_t nulls = 0;
        double number(int slot) const { return allNull ? std::numeric_limits<double>::quiet_NaN() : numbers[slot]; }
        quint32 id(int slot) const { return allNull ? 0 : ids[slot]; }
        void setNumber(int slot, double value); // NaN for null
        void setId(int slot, quint32 value);
        void pushNull();
        void popBack();
        QString textAt(int slot) const { return textOf(id(slot)); }
        QString textOf(quint32 id) const;
        quint32 idCount() const { return quint32(pool.size() + starts.size()); }
        quint32 intern(const char *utf8, int length);
        quint32 intern(const QString &text);
        void shrink(); // once read: no room left over, nothing kept for a column of nulls
    };

    void awaitLoad() const;
    void prepareFields(class Statement &st, bool withRowid);
    QVariant stored(int slot, int fieldIndex) const;
    void storeRow(int slot, class Statement &st);
    static void storeValues(std::vector<Column> &columns, const std::vector<std::unique_ptr<Field>> &fields,
                            const std::vector<int> &resultColumns, int slot, const class Statement &st);
    int addSlot();
    void addRow(int position); // a new empty row in insert state
    bool rereadRow(int slot); // false when the row is gone
    // After a write matched no row: drops the row from the copy unless the table still holds it
    // exactly as read, and throws the conflict.
    [[noreturn]] void refuseStale(int position, bool deleting);
    bool stillAsRead(int slot) const;
    // "rowid=? and column is ? ...": the stored row still as this copy read it.
    QString rowMatch(const std::vector<int> &fields) const;
    void bindRowMatch(class Statement &st, int first, int slot, const std::vector<int> &fields) const;
    bool matched(int fieldIndex) const; // a column of the table that the match compares
    void setState(State state);
    // Browse state on the first of the rows just read, with the signals of an opening.
    void showOpened();
    void setCurrent(int position);
    void requireOpen() const;
    void requireBrowseRow() const;
    QVariant currentValue(int fieldIndex) const;
    void setCurrentValue(int fieldIndex, const QVariant &value);

    Connection *m_connection;
    QString m_sql;
    QString m_table;
    bool m_isTable = false;
    std::vector<FieldDef> m_declared;
    QStringList m_recomputed;
    QVariantMap m_params;

    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<Column> m_columns;
    std::vector<qint64> m_rowids;
    std::vector<int> m_order; // position -> storage slot
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = State::Inactive;
    QString m_sort;
    int m_disabled = 0;

    std::vector<QVariant> m_buffer; // the edited row
    std::vector<bool> m_changed;
    int m_insertSlot = -1;
    std::vector<int> m_resultColumns; // result column of each field while reading
    std::function<void()> m_pendingLoad;
    QByteArray m_readMark; // the connection's change mark taken before the rows were read
};

// The rows of one opening on their way into a dataset.
class Dataset::Load {
public:
    Load();
    ~Load();
    // Reads every row through db; false on failure (error() says why) or when cancel was set.
    // Given a second connection to the same database, a whole table is read in two halves of
    // its row identities at once, the upper one through that connection on a thread of its own.
    bool read(db::Backend *db, const std::atomic<bool> *cancel = nullptr, db::Backend *second = nullptr);
    bool readsInHalves() const { return !m_halfSql[0].isEmpty(); }
    QString error() const { return m_error; }
    Dataset *dataset() const { return m_dataset; }

private:
    friend class Dataset;
    // Rows as read: the whole statement, or one half of a table.
    struct Part {
        std::vector<Column> columns;
        std::vector<qint64> rowids;
        std::vector<int> order;
        QString error;
    };
    bool readRows(db::Backend *db, const QString &text, const std::atomic<bool> *cancel, Part &into,
                  size_t expected = 0);
    bool readHalves(db::Backend *db, db::Backend *second, const std::atomic<bool> *cancel);
    void appendPart(Part &upper);
    void orderRows(Part &part) const;

    Dataset *m_dataset = nullptr;
    QString m_text;      // the statement, with the row identity in front
    QString m_unordered; // the same in table order, when the rows are ordered here instead
    QString m_countSql;  // counts the rows beforehand, for whole tables
    // A whole table in halves: the range of its row identities, and the statement in table
    // order with a mark for the middle identity: "<=" it (lower half) and ">" (upper half).
    QString m_rangeSql;
    QString m_halfSql[2];
    std::unique_ptr<class Statement> m_first; // already on its first row (computed columns)
    db::Backend *m_firstDb = nullptr;
    bool m_firstHasRow = false;
    int m_orderField = -1;
    QVariantMap m_params;
    QByteArray m_mark;
    bool m_withRowid = false;
    QString m_table;
    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<int> m_resultColumns;
    Part m_rows;
    QString m_error;
};
