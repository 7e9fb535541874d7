#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <stdexcept>

// Reading a worksheet out of an .xlsx workbook, an .xls file or a CSV text, row by row.
// A cell comes as a QVariant: QString for text, double for numbers, QDate, QDateTime or
// QTime for cells the sheet formats as dates or times, bool for truth values, and an
// invalid QVariant for an empty cell. Nothing here knows of the database.
namespace sheets {

// The encoding of a CSV text. Automatic takes UTF-8 when the text has a byte order mark
// or is valid UTF-8, and GB18030 (which holds GBK, what Excel writes on a Chinese system) otherwise.
enum class Encoding { Automatic, Utf8, Gb18030 };

enum class Format { Xlsx, Xls, Csv };

// What a file may hold, whatever it declares: the rows and columns of a sheet in the
// spreadsheet programs, the characters of a cell, and the bytes of a file or of a part of
// a workbook. Past them a file is refused with a message rather than read into memory.
constexpr int kMostRows = 1048576;
constexpr int kMostColumns = 16384;
constexpr int kLongestText = 32767;
constexpr qint64 kLargestPart = qint64(512) << 20;

// One row as the sheet has it: its number as the spreadsheet program shows it (from 1),
// and its cells from column A on. Rows without any cell are not delivered.
struct Row {
    int number = 0;
    QVariantList cells;
};

struct Options {
    int sheet = 0; // which worksheet of a workbook, from 0
    Encoding encoding = Encoding::Automatic;
};

// What reading found out about the file.
struct Info {
    Format format = Format::Csv;
    QStringList sheets;                    // the workbook's worksheets in order; one unnamed for CSV
    Encoding encoding = Encoding::Automatic; // CSV: the encoding used
    QChar delimiter;                       // CSV: ',' or '\t'
    // The workbook counts its date numbers from 1904-01-01 (.xlsx date1904, .xls DATEMODE).
    // Cells formatted as dates come already moved onto the usual count; a plain number read
    // as a date must have kDays1904 added.
    bool date1904 = false;
    // Per column from 0: hidden in the sheet. Columns past its end are shown.
    QList<bool> hidden;
};

// The days from 1899-12-30 to 1904-01-01.
constexpr double kDays1904 = 1462;

// A file that cannot be read: the text says why, for the user.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Receives the rows in order; returns false to stop reading (enough rows for a preview,
// or the user cancelled).
using RowSink = std::function<bool(Row &row)>;

// The kind of a file, from its first bytes (then its name for text files).
Format formatOf(const QString &path);

// Reads one worksheet of the file row by row into sink. Throws Error.
Info read(const QString &path, const Options &options, const RowSink &sink);

// The same for each format; read() chooses among them.
Info readXlsx(const QString &path, int sheet, const RowSink &sink);
Info readXls(const QString &path, int sheet, const RowSink &sink);
Info readCsv(const QByteArray &bytes, Encoding encoding, const RowSink &sink);

// A cell's text with every line break (CR LF, a lone CR) as one LF, whatever file it came from.
QString lineBreaks(QString text);

// The date or time of a spreadsheet's date number (days since 1899-12-30, the time of day
// as the fraction): QDate for whole days, QTime below one day, QDateTime otherwise; a
// number beyond a hundred million days either way, or not a number, as it is.
QVariant dateOfSerial(double serial);

} // namespace sheets
