#pragma once
#include "sheetreader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What every reader's fuzz target checks of one input: rows or a clear error, nothing else.
namespace fuzzing {

// The most cells a row may carry: a sheet's width in the spreadsheet programs.
constexpr int kMostColumns = 16384;

[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// Takes the rows as the import does, and checks each: a number from 1, rising, and a
// bounded count of cells each of a kind the import knows.
inline sheets::RowSink checkingSink(int &count)
{
    return [&count, last = 0](sheets::Row &row) mutable {
        if (row.number < 1 || row.number <= last)
            fail("row numbers from 1, rising");
        last = row.number;
        if (row.cells.isEmpty() || row.cells.size() > kMostColumns)
            fail("a delivered row has between 1 and 16384 cells");
        for (const QVariant &cell : std::as_const(row.cells)) {
            switch (cell.typeId()) {
            case QMetaType::UnknownType:
            case QMetaType::QString:
            case QMetaType::Double:
            case QMetaType::QDate:
            case QMetaType::QDateTime:
            case QMetaType::QTime:
            case QMetaType::Bool:
                break;
            default:
                fail("a cell of an unknown kind");
            }
        }
        ++count;
        return true;
    };
}

// An error must say something to the user.
inline void checkError(const sheets::Error &e)
{
    if (e.message().trimmed().isEmpty())
        fail("an error without a message");
}

// The input as a file of the given extension, in a folder of this process's own.
inline QString asFile(const uint8_t *data, size_t size, const char *extension)
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vizuvu-fuzz-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("input") + QString::fromLatin1(extension));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        fail("cannot write the input file");
    return path;
}

// Reads every worksheet the file names (up to a few) with the reader.
template <typename Reader>
void readWorkbook(const QString &path, Reader reader)
{
    int count = 0;
    try {
        const sheets::Info info = reader(path, 0, checkingSink(count));
        for (int sheet = 1; sheet < std::min<qsizetype>(info.sheets.size(), 4); ++sheet) {
            try {
                reader(path, sheet, checkingSink(count));
            } catch (const sheets::Error &e) {
                checkError(e);
            }
        }
    } catch (const sheets::Error &e) {
        checkError(e);
    }
}

} // namespace fuzzing
