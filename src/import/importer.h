#pragma once
#include "importtarget.h"
#include "job.h"
#include "sheetreader.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <vector>

class Connection;
namespace db {
class Backend;
}
struct FeeTotal;

// What checking found in one sheet row.
struct ImportProblem {
    enum class Kind {
        Value,        // a cell the column's kind cannot take
        TooLong,      // text longer than the column holds
        Missing,      // a required cell is empty
        UnknownPlate, // the plate is not in the vehicle register
        Duplicate,    // equals a stored row in every mapped column
        Registered,   // a vehicle whose plate is already registered (or earlier in the sheet)
        Mismatch,     // a warning: the row's total differs from what its parts give
    };
    Kind kind = Kind::Value;
    int row = 0; // the sheet's row number
    QString column;
    QString text; // for the user
};

// What the user chose for the rows checking reported.
struct ImportOptions {
    bool unknownPlates = false; // import rows whose plate is not registered
    bool duplicates = false;    // import rows that equal a stored row
    bool registeredPlates = false; // import vehicles whose plate is already registered
};

// Called now and then with the rows done and the rows there are; returns false to cancel.
using ImportProgress = std::function<bool(qsizetype done, qsizetype total)>;

// Cancelled by the user: nothing was written. The one cancel of work in the background.
using ImportCancelled = Cancelled;

// Brings rows of a sheet into a target table: converts every mapped cell with its column's
// kind, reports what cannot go in, and writes all rows that may in one transaction.
class Importer {
public:
    Importer(Connection &connection, ImportTarget target);

    const ImportTarget &target() const { return m_target; }

    // Converts and checks the rows under the mapping (sheet column -> target column, -1
    // ignored), against the table's rows and the vehicle register as they are now.
    // Throws DbError when a required column is not mapped; ImportCancelled when progress says so.
    // through: the connection to read on (a job's, on its thread); the importer's own when none.
    void check(const QList<sheets::Row> &rows, const QList<int> &mapping, const ImportProgress &progress = {},
               db::Backend *through = nullptr);
    // The same a row at a time, as the sheet is read, so that only the converted values of
    // the mapped columns are kept: begin() takes the mapping (and throws as check() does),
    // add() converts one row, finish() checks the rows against the database.
    void begin(const QList<int> &mapping);
    void add(const sheets::Row &row);
    void finish(const ImportProgress &progress = {}, db::Backend *through = nullptr);

    // The workbook counts its date numbers from 1904: a plain number in a date column is moved
    // onto the usual count (a date-formatted cell the reader has moved already).
    void setDate1904(bool on) { m_dateShift = on ? sheets::kDays1904 : 0; }

    const QList<ImportProblem> &problems() const { return m_problems; }
    // Rows with a value that cannot go in: while there are any, nothing is written.
    int errorRows() const;
    int unknownPlateRows() const;
    int duplicateRows() const;
    int registeredRows() const;
    int mismatchRows() const; // warnings only: such rows go in as the sheet has them
    // What the check did beyond converting, for the report: a total computed from its parts.
    const QStringList &notes() const { return m_notes; }
    int checkedRows() const { return int(m_rows.size()); }
    // The rows write() brings in under the options.
    int rowsToWrite(const ImportOptions &options) const;

    // Writes the rows in one transaction and returns how many went in. Inside it the
    // register and the table are read again: when another desk has since made a row a
    // duplicate or removed a plate the options leave out, nothing is written and DbError
    // says so. Any failure or cancel leaves the table as it was.
    // through as for check().
    int write(const ImportOptions &options, const ImportProgress &progress = {}, db::Backend *through = nullptr);

    // The problems as text, one line each with its sheet row, for the window and a file.
    QString report() const;

private:
    struct Checked {
        int number = 0;
        std::vector<QVariant> values; // per mapped column: null, double (numbers, dates) or text
        bool error = false;
        bool unknownPlate = false;
        bool duplicate = false;
        bool registered = false;
        bool mismatch = false;
    };
    enum Registration : char { NotRegistered, InRegister, InSheet };
    struct Stored {
        std::vector<bool> unknown, duplicate;
        std::vector<Registration> registered;
    };
    Stored markStored(db::Backend *db) const;
    void prepareTotal();
    void applyTotal(Checked &row);
    bool writes(const Checked &row, const ImportOptions &options) const;

    Connection &m_connection;
    ImportTarget m_target;
    std::vector<int> m_columns; // the mapped target columns, in order
    std::vector<int> m_sources; // the sheet column of each
    int m_plate = -1;           // position of the plate among the mapped columns
    int m_vehicle = -1;         // vehicle register: position of the plate among the mapped columns
    // Expenses with a total that follows from other columns: the rule, the positions of its
    // terms among the mapped columns (-1 unmapped) and of its result; whether the sheet has
    // no total column, so that it is computed for every row.
    const FeeTotal *m_rule = nullptr;
    std::vector<int> m_terms;
    int m_total = -1;
    bool m_totalComputed = false;
    double m_dateShift = 0;
    int m_totalsFilled = 0; // rows with an empty total cell that got the computed one
    QStringList m_notes;
    std::vector<Checked> m_rows;
    QList<ImportProblem> m_problems;
};

// A cell converted for a column: null, a double (numbers; dates as days since 1899-12-30)
// or text. Throws ImportProblem (kind and text) when the column cannot take it.
QVariant importValue(const QVariant &cell, const ImportColumn &column, double dateShift = 0);
