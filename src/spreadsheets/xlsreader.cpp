#include "sheetreader.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>
#include <QDataStream>
#include <freexl.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// .xls files are read by FreeXL, which reads a workbook stream inside a compound file.
// The program frames that file itself: a compound file's workbook stream is taken out of
// it, and a bare stream is framed as it is. The program's .xls export writes a whole
// workbook stream (its globals part, then the one worksheet), which goes in as it is; a
// worksheet stream alone (what the export wrote before, and some older programs write)
// is first given a globals part naming the one sheet. The compound file's sector tables
// go around the stream.
namespace sheets {
namespace {

void put16(QByteArray &b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

void put64(QByteArray &b, quint64 v)
{
    char c[8];
    qToLittleEndian(v, c);
    b.append(c, 8);
}

// The workbook stream for a bare worksheet stream: a globals part with the stream's code
// page and one sheet, then the worksheet, its version word made that of the globals.
QByteArray workbookStream(QByteArray sheet)
{
    quint16 codepage = 1252;
    // The code page record among the first records, as the export writes it.
    for (qsizetype at = 0; at + 4 <= sheet.size() && at < 4096;) {
        const quint16 type = qFromLittleEndian<quint16>(sheet.constData() + at);
        const quint16 length = qFromLittleEndian<quint16>(sheet.constData() + at + 2);
        if (type == 0x0042 && length == 2 && at + 6 <= sheet.size()) {
            codepage = qFromLittleEndian<quint16>(sheet.constData() + at + 4);
            break;
        }
        at += 4 + length;
    }
    const quint16 version = qFromLittleEndian<quint16>(sheet.constData() + 4);
    const quint16 biff = version == 0x0600 ? 0x0600 : 0x0500;
    qToLittleEndian(biff, sheet.data() + 4);

    QByteArray globals;
    put16(globals, 0x0809); // BOF of the workbook globals
    put16(globals, 8);
    put16(globals, biff);
    put16(globals, 0x0005);
    put32(globals, 0);
    put16(globals, 0x0042); // code page
    put16(globals, 2);
    put16(globals, codepage);
    const QByteArray name("Sheet1");
    const int boundLength = 4 + 2 + 1 + int(name.size()) + (biff == 0x0600 ? 1 : 0);
    const int globalsLength = int(globals.size()) + 4 + boundLength + 4;
    put16(globals, 0x0085); // the sheet: where its stream starts, visible, a worksheet, its name
    put16(globals, quint16(boundLength));
    put32(globals, quint32(globalsLength));
    globals.append('\0').append('\0').append(char(name.size()));
    if (biff == 0x0600)
        globals.append('\0'); // eight-bit characters
    globals.append(name);
    put16(globals, 0x000A); // EOF
    put16(globals, 0);
    return globals + sheet;
}

// Whether a bare stream is whole: its records follow one another to its end (or to zeros
// padding it), each BOF closed by an EOF, and (for a whole workbook stream) each sheet
// record naming where a BOF starts. FreeXL reads a stream cut short without complaint, so such a file is
// refused here rather than half imported.
bool wellFormed(const QByteArray &stream, bool workbook)
{
    QList<quint32> bofs, sheets;
    int depth = 0, substreams = 0;
    qsizetype at = 0;
    while (at + 4 <= stream.size()) {
        const quint16 type = qFromLittleEndian<quint16>(stream.constData() + at);
        const quint16 length = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        if (at + 4 + length > stream.size())
            return false;
        if (type == 0x0809) {
            bofs << quint32(at);
            ++depth;
        } else if (type == 0x000A) {
            if (--depth < 0)
                return false;
            if (depth == 0)
                ++substreams;
        } else if (type == 0x0085 && depth == 1) {
            if (length < 4)
                return false;
            sheets << qFromLittleEndian<quint32>(stream.constData() + at + 4);
        }
        at += 4 + length;
    }
    if (depth != 0 || substreams == 0)
        return false;
    for (; at < stream.size(); ++at) // zeros a writer padded the stream with
        if (stream[at] != '\0')
            return false;
    if (workbook) {
        if (sheets.isEmpty())
            return false;
        for (const quint32 sheet : std::as_const(sheets))
            if (sheet == 0 || !bofs.contains(sheet))
                return false;
    }
    return true;
}

// A compound file (version 4, sectors of 4096 bytes) holding one stream.
QByteArray compoundFile(QByteArray stream, bool biff8)
{
    constexpr int sector = 4096;
    constexpr quint32 endOfChain = 0xFFFFFFFE, freeSector = 0xFFFFFFFF, fatSector = 0xFFFFFFFD, noStream = 0xFFFFFFFF;
    // Streams below 4096 bytes would live in the mini stream; padding keeps them in sectors.
    if (stream.size() < sector)
        stream.append(QByteArray(sector - stream.size(), '\0'));
    const quint64 size = quint64(stream.size());
    const quint32 dataSectors = quint32((size + sector - 1) / sector);
    stream.append(QByteArray(qsizetype(dataSectors) * sector - stream.size(), '\0'));
    quint32 fatSectors = 1;
    while (dataSectors + 1 + fatSectors > fatSectors * (sector / 4))
        ++fatSectors;
    if (fatSectors > 109)
        throw Error(QStringLiteral("文件太大，无法读取。"));

    QByteArray header;
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0'));
    for (quint16 v : {0x003E, 0x0004, 0xFFFE, 12, 6})
        put16(header, v);
    header.append(QByteArray(6, '\0'));
    put32(header, 1);           // directory sectors
    put32(header, fatSectors);
    put32(header, dataSectors); // first directory sector
    put32(header, 0);
    put32(header, 4096);        // mini stream cutoff
    put32(header, endOfChain);  // no mini FAT
    put32(header, 0);
    put32(header, endOfChain);  // no further FAT list
    put32(header, 0);
    for (quint32 i = 0; i < 109; ++i)
        put32(header, i < fatSectors ? dataSectors + 1 + i : freeSector);
    header.append(QByteArray(sector - header.size(), '\0'));

    auto directoryEntry = [&](const QString &name, quint8 type, quint32 child, quint32 start, quint64 length) {
        QByteArray e;
        QByteArray utf16;
        for (const QChar c : name)
            put16(utf16, c.unicode());
        if (!name.isEmpty())
            put16(utf16, 0);
        e.append(utf16).append(QByteArray(64 - utf16.size(), '\0'));
        put16(e, quint16(utf16.size()));
        e.append(char(type)).append(char(1));
        put32(e, noStream);
        put32(e, noStream);
        put32(e, child);
        e.append(QByteArray(16 + 4 + 16, '\0'));
        put32(e, start);
        put64(e, length);
        return e;
    };
    QByteArray directory = directoryEntry(QStringLiteral("Root Entry"), 5, 1, endOfChain, 0)
        + directoryEntry(biff8 ? QStringLiteral("Workbook") : QStringLiteral("Book"), 2, noStream, 0, size);
    while (directory.size() < sector)
        directory += directoryEntry({}, 0, noStream, 0, 0);

    QByteArray fat;
    for (quint32 i = 0; i < dataSectors; ++i)
        put32(fat, i + 1 < dataSectors ? i + 1 : endOfChain);
    put32(fat, endOfChain);
    for (quint32 i = 0; i < fatSectors; ++i)
        put32(fat, fatSector);
    while (fat.size() < qsizetype(fatSectors) * sector)
        put32(fat, freeSector);
    return header + stream + directory + fat;
}

// The cells the sheets of a workbook stream may need, all sheets together: per sheet, the
// larger of what its DIMENSION records declare and the extent its cell records reach. FreeXL
// sets aside memory for each such cell when it opens the file and is asked for each.
quint64 declaredCells(const QByteArray &stream)
{
    quint64 cells = 0;
    bool biff8 = false;
    quint64 declared = 0;         // this sheet's DIMENSION records
    quint32 lastRow = 0, lastColumn = 0;
    bool anyCell = false;
    const auto endSheet = [&] {
        cells += std::max(declared, anyCell ? quint64(lastRow + 1) * (lastColumn + 1) : 0);
        declared = 0;
        lastRow = lastColumn = 0;
        anyCell = false;
    };
    // FreeXL copies each record into one buffer and reads a record's fields from it
    // whatever length the record gives, so a short one reads what an earlier record left.
    // So it is read here.
    std::array<char, 16> record{};
    if (stream.size() < 4)
        return 0;
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint16 type = qFromLittleEndian<quint16>(stream.constData() + at);
        const quint16 length = qFromLittleEndian<quint16>(stream.constData() + at + 2);
        const qsizetype copied = std::min<qsizetype>({qsizetype(length), stream.size() - at - 4, qsizetype(record.size())});
        for (qsizetype i = 0; i < copied; ++i)
            record[size_t(i)] = stream[at + 4 + i];
        const char *data = record.data();
        const auto u16 = [data](int offset) { return qFromLittleEndian<quint16>(data + offset); };
        switch (type) {
        case 0x0809: // BOF: a sheet (or the globals) begins
            endSheet();
            biff8 = u16(0) == 0x0600;
            break;
        case 0x0200: // DIMENSION; rows as 32 bits in BIFF8
            declared += biff8 ? quint64(qFromLittleEndian<quint32>(data + 4)) * u16(10) : quint64(u16(2)) * u16(6);
            break;
        case 0x0000: // the DIMENSION of the oldest files
            declared += quint64(u16(2)) * u16(6);
            break;
        case 0x0001: case 0x0002: case 0x0003: case 0x0004: case 0x0005: case 0x0006: // cells, oldest files
        case 0x0201: case 0x0203: case 0x0204: case 0x0205: case 0x0206: case 0x0406: case 0x027E: case 0x00FD:
        case 0x00D6: case 0x00BD: case 0x00BE: {
            anyCell = true;
            lastRow = std::max<quint32>(lastRow, u16(0));
            lastColumn = std::max<quint32>(lastColumn, u16(2));
            // MULRK and MULBLANK end with their last column.
            if ((type == 0x00BD || type == 0x00BE) && length >= 6 && at + 4 + length <= stream.size())
                lastColumn = std::max<quint32>(lastColumn, qFromLittleEndian<quint16>(stream.constData() + at + 4 + length - 2));
            break;
        }
        default: break;
        }
        if (at + 4 + length > stream.size())
            break;
        at += 4 + length;
    }
    endSheet();
    return cells;
}

// Whether the sector tables of a compound file are sound: every chain of sectors (and of
// mini sectors) stays inside the file, no two chains share a sector, no chain runs in a
// circle, and no stream claims more bytes than the file has. FreeXL follows a chain
// that runs in a circle, setting aside memory as it goes, until it has taken gigabytes
// for a file of a few kilobytes; such a file is refused here before that. The workbook
// stream is taken out whole: FreeXL is handed only a compound file of the program's own
// framing, as its reading of damaged sector tables and directories has faults of its own.
bool soundCompoundFile(const QByteArray &file, QByteArray &workbook)
{
    constexpr quint32 lastSpecial = 0xFFFFFFFA; // ids above are end of chain, free and table markers
    constexpr quint32 endOfChain = 0xFFFFFFFE;
    if (file.size() < 512)
        return false;
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(file.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(file.constData() + at); };
    const int shift = u16(0x1E);
    if (shift != 9 && shift != 12)
        return false;
    const qsizetype sectorSize = qsizetype(1) << shift;
    const quint32 sectors = quint32((file.size() - sectorSize + sectorSize - 1) / sectorSize);
    const qsizetype perSector = sectorSize / 4;
    const auto sectorAt = [&](quint32 id) { return sectorSize + qsizetype(id) * sectorSize; };
    const auto whole = [&](quint32 id) { return id < sectors && sectorAt(id) + sectorSize <= file.size(); };

    // The sector table's own sectors: 109 in the header, the rest in a chain of their own.
    const quint32 fatSectors = u32(0x2C);
    if (fatSectors > sectors)
        return false;
    QList<quint32> fatIds;
    for (int i = 0; i < 109 && quint32(fatIds.size()) < fatSectors; ++i)
        fatIds << u32(0x4C + 4 * i);
    quint32 difat = u32(0x44);
    for (quint32 hops = 0; quint32(fatIds.size()) < fatSectors; ++hops) {
        if (!whole(difat) || hops > sectors)
            return false;
        for (qsizetype i = 0; i < perSector - 1 && quint32(fatIds.size()) < fatSectors; ++i)
            fatIds << u32(sectorAt(difat) + 4 * i);
        difat = u32(sectorAt(difat) + 4 * (perSector - 1));
    }
    QList<quint32> fat;
    for (const quint32 id : std::as_const(fatIds)) {
        if (!whole(id))
            return false;
        for (qsizetype i = 0; i < perSector; ++i)
            fat << u32(sectorAt(id) + 4 * i);
    }

    // A table of chains is sound when each link points inside, no sector is pointed at
    // twice, and walking from the chains' heads reaches every linked sector.
    const auto soundTable = [&](const QList<quint32> &table, quint32 count) {
        const quint32 n = std::min<quint32>(count, quint32(table.size()));
        std::vector<quint8> into(n, 0);
        for (quint32 i = 0; i < n; ++i) {
            const quint32 next = table[i];
            if (next > lastSpecial)
                continue;
            if (next >= n || into[next]++)
                return false;
        }
        std::vector<bool> reached(n, false);
        for (quint32 i = 0; i < n; ++i) {
            if (into[i] || table[i] > lastSpecial)
                continue;
            for (quint32 at = i; at < n && !reached[at]; at = table[at])
                reached[at] = true;
        }
        for (quint32 i = 0; i < n; ++i)
            if (table[i] <= lastSpecial && !reached[i])
                return false;
        return true;
    };
    if (!soundTable(fat, sectors))
        return false;
    // The chain from id, through the table: its sectors in order.
    const auto chain = [&](quint32 id) {
        QList<quint32> ids;
        while (id != endOfChain && id < sectors && id < quint32(fat.size()) && quint32(ids.size()) <= sectors) {
            ids << id;
            id = fat[id];
        }
        return ids;
    };

    // The directory: no stream longer than the file, and the mini sectors' table sound.
    const QList<quint32> directory = chain(u32(0x30));
    if (directory.isEmpty())
        return false;
    quint64 miniStream = 0;
    quint32 rootStart = endOfChain;
    quint32 workbookStart = endOfChain;
    quint64 workbookSize = 0;
    for (qsizetype d = 0; d < directory.size(); ++d) {
        if (!whole(directory[d]))
            return false;
        for (qsizetype e = 0; e < sectorSize / 128; ++e) {
            const qsizetype at = sectorAt(directory[d]) + e * 128;
            const quint64 size = qFromLittleEndian<quint64>(file.constData() + at + 0x78) & (shift == 9 ? 0xFFFFFFFFu : ~quint64(0));
            const quint8 type = quint8(file[at + 0x42]);
            if ((type == 2 || type == 5) && size > quint64(file.size()))
                return false;
            if (d == 0 && e == 0) { // the root entry holds the mini stream
                miniStream = size;
                rootStart = u32(at + 0x74);
            }
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(file.constData() + at),
                                                    std::min<qsizetype>(32, qFromLittleEndian<quint16>(file.constData() + at + 0x40) / 2))
                                     .section(QChar(0), 0, 0);
            if (type == 2 && (name == u"Workbook" || name == u"Book") && workbookStart == endOfChain) {
                workbookStart = u32(at + 0x74);
                workbookSize = size;
            }
        }
    }
    QList<quint32> miniFat;
    for (const quint32 id : chain(u32(0x3C))) {
        if (!whole(id))
            return false;
        for (qsizetype i = 0; i < perSector; ++i)
            miniFat << u32(sectorAt(id) + 4 * i);
    }
    if (!soundTable(miniFat, quint32(miniStream / 64)))
        return false;

    // The workbook stream, whole: in sectors of its own, or (below the cutoff) in mini
    // sectors of 64 bytes inside the mini stream, which the root entry holds.
    if (workbookStart == endOfChain)
        return false;
    if (workbookSize >= u32(0x38)) {
        for (const quint32 id : chain(workbookStart)) {
            if (!whole(id) || quint64(workbook.size()) >= workbookSize)
                break;
            workbook.append(file.constData() + sectorAt(id), sectorSize);
        }
    } else {
        QByteArray mini;
        for (const quint32 id : chain(rootStart)) {
            if (!whole(id) || quint64(mini.size()) >= miniStream)
                break;
            mini.append(file.constData() + sectorAt(id), sectorSize);
        }
        const quint32 miniSectors = quint32(std::min<quint64>(miniStream, quint64(mini.size())) / 64);
        for (quint32 id = workbookStart, hops = 0;
             id != endOfChain && quint64(workbook.size()) < workbookSize; id = miniFat[id], ++hops) {
            if (id >= miniSectors || id >= quint32(miniFat.size()) || hops > miniSectors)
                return false;
            workbook.append(mini.constData() + qsizetype(id) * 64, 64);
        }
    }
    // A stream cut short is a damaged file, not a shorter workbook.
    if (quint64(workbook.size()) < workbookSize)
        return false;
    workbook.truncate(qsizetype(workbookSize));
    return workbook.size() >= 8;
}

struct Closer {
    void operator()(const void *handle) const
    {
        if (handle)
            freexl_close(handle);
    }
};

// FreeXL sets aside memory for every cell each sheet declares (its DIMENSION record) when
// it opens a file, whatever the sheet holds: 65536 rows of 256 columns in a few bytes, and
// every declared cell is then asked for its value. A file whose sheets declare more cells
// than this together (65536 rows of 61 columns) is refused before that: reading it would
// take seconds for a sheet of a few kilobytes.
constexpr quint64 kMostXlsCells = 4'000'000;

Error tooManyCells(const QString &file, quint64 cells)
{
    return Error(QStringLiteral("“%1”的工作表共声明了 %2 个单元格，超过可以读取的 %3 个。").arg(file).arg(cells).arg(kMostXlsCells));
}

QString textOf(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// FreeXL reads a damaged file with faults of its own (reads and frees out of bounds, found by
// fuzzing it), which no check of the file ahead of it can rule out. So it runs in a child
// process: the sheet names and rows come back through a pipe, and a child that dies, or says
// nothing for a minute, makes the file unreadable instead of taking the program with it.
//
// The child's side: messages of a kind byte, a 32-bit length and a QDataStream payload.
class Channel {
public:
    explicit Channel(int fd) : m_fd(fd) {}
    void info(const Info &info)
    {
        send('I', [&](QDataStream &s) { s << info.sheets << info.date1904; });
    }
    void row(const Row &row)
    {
        send('R', [&](QDataStream &s) { s << qint32(row.number) << row.cells; });
    }
    void error(const QString &message)
    {
        send('E', [&](QDataStream &s) { s << message; });
    }
    void done()
    {
        send('D', [](QDataStream &) {});
        flush();
    }
    void flush()
    {
        for (qsizetype at = 0; at < m_buffer.size();) {
            const ssize_t n = ::write(m_fd, m_buffer.constData() + at, size_t(m_buffer.size() - at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(3); // the reader has gone
            at += n;
        }
        m_buffer.clear();
    }

private:
    template <typename Fill>
    void send(char kind, Fill fill)
    {
        QByteArray payload;
        QDataStream s(&payload, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_6_0);
        fill(s);
        char length[4];
        qToLittleEndian(quint32(payload.size()), length);
        m_buffer.append(kind).append(length, 4).append(payload);
        if (m_buffer.size() >= 1 << 16)
            flush();
    }

    int m_fd;
    QByteArray m_buffer;
};

// A date, date and time, or time of day as the child sends it: a letter, then FreeXL's text.
// Made here rather than in the child, whose time-zone lookups could wait for ever on a lock
// another thread of the program held when it was started.
QVariant datedCell(const QByteArray &sent)
{
    const QString text = QString::fromUtf8(sent.mid(1));
    switch (sent.isEmpty() ? '\0' : sent.front()) {
    case 'D': return QDate::fromString(text, Qt::ISODate);
    case 'T': return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case 'H': return QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    default: return {};
    }
}

// The child, killed and reaped however the reading ends (a sink that stops or throws too).
struct Child {
    pid_t pid = -1;
    int fd = -1;
    ~Child()
    {
        if (fd >= 0)
            ::close(fd);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            reap();
        }
    }
    // Whether it ended by itself, whole.
    bool reap()
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

// Runs work in a child process and gives the rows it sends to sink, in this process.
Info isolated(const QString &unreadable, const RowSink &sink, const std::function<void(Channel &)> &work)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw Error(QStringLiteral("无法读取 Excel 文件：%1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    Child child;
    child.pid = ::fork();
    if (child.pid < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw Error(QStringLiteral("无法读取 Excel 文件：%1").arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    if (child.pid == 0) {
        ::close(fds[0]);
        Channel out(fds[1]);
        try {
            work(out);
            out.done();
        } catch (const Error &e) {
            out.error(e.message());
            out.flush();
        } catch (...) {
        }
        _exit(0);
    }
    ::close(fds[1]);
    child.fd = fds[0];

    Info info;
    info.format = Format::Xls;
    QString refusal;
    bool done = false;
    QByteArray pending;
    std::array<char, 1 << 16> buffer;
    while (!done) {
        pollfd ready{child.fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 60000);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            break; // nothing for a minute: stuck
        const ssize_t n = ::read(child.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer.data(), n);
        qsizetype at = 0;
        while (!done && pending.size() - at >= 5) {
            const quint32 length = qFromLittleEndian<quint32>(pending.constData() + at + 1);
            if (quint64(pending.size() - at - 5) < length)
                break;
            const char kind = pending[at];
            QDataStream s(QByteArray::fromRawData(pending.constData() + at + 5, qsizetype(length)));
            s.setVersion(QDataStream::Qt_6_0);
            at += 5 + qsizetype(length);
            switch (kind) {
            case 'I': s >> info.sheets >> info.date1904; break;
            case 'E': s >> refusal; break;
            case 'D': done = true; break;
            case 'R': {
                Row row;
                qint32 number = 0;
                s >> number >> row.cells;
                row.number = number;
                for (QVariant &cell : row.cells)
                    if (cell.typeId() == QMetaType::QByteArray)
                        cell = datedCell(cell.toByteArray());
                if (!sink(row))
                    return info; // the child is let go
                break;
            }
            default: break;
            }
        }
        pending.remove(0, at);
        if (!refusal.isEmpty())
            break;
    }
    if (!refusal.isEmpty())
        throw Error(refusal);
    if (!done || !child.reap())
        throw Error(unreadable);
    return info;
}

// Reads the framed file with FreeXL and hands its sheet names and rows to out, in the child.
void readWithFreeXL(const QString &source, const QString &file, const QString &unreadable, int sheet, Channel &out)
{
    {
        const void *peek = nullptr;
        const int opened = freexl_open_info(QFile::encodeName(source).constData(), &peek);
        std::unique_ptr<const void, Closer> closer(peek);
        if (opened != FREEXL_OK || !peek)
            throw Error(unreadable);
        unsigned int count = 0;
        quint64 cells = 0;
        if (freexl_get_info(peek, FREEXL_BIFF_SHEET_COUNT, &count) == FREEXL_OK)
            for (unsigned int i = 0; i < count && i < 65536; ++i) {
                unsigned int rows = 0;
                unsigned short columns = 0;
                if (freexl_select_active_worksheet(peek, static_cast<unsigned short>(i)) == FREEXL_OK
                    && freexl_worksheet_dimensions(peek, &rows, &columns) == FREEXL_OK)
                    cells += quint64(rows) * columns;
            }
        if (cells > kMostXlsCells)
            throw tooManyCells(file, cells);
    }

    const void *raw = nullptr;
    if (freexl_open(QFile::encodeName(source).constData(), &raw) != FREEXL_OK || !raw) {
        if (raw)
            freexl_close(raw);
        throw Error(unreadable);
    }
    std::unique_ptr<const void, Closer> handle(raw);

    Info info;
    info.format = Format::Xls;
    const auto sendInfo = [&] { out.info(info); };
    unsigned int mode = 0;
    info.date1904 = freexl_get_info(raw, FREEXL_BIFF_DATEMODE, &mode) == FREEXL_OK && mode == FREEXL_BIFF_DATEMODE_1904;
    unsigned int count = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0)
        throw Error(QStringLiteral("“%1”中没有工作表。").arg(file));
    for (unsigned short i = 0; i < count; ++i) {
        const char *name = nullptr;
        freexl_get_worksheet_name(raw, i, &name);
        info.sheets << textOf(name);
    }
    if (sheet < 0 || sheet >= int(count))
        throw Error(QStringLiteral("“%1”中没有第 %2 个工作表。").arg(file).arg(sheet + 1));
    sendInfo();
    if (freexl_select_active_worksheet(raw, static_cast<unsigned short>(sheet)) != FREEXL_OK)
        throw Error(unreadable);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(raw, &rows, &columns) != FREEXL_OK)
        throw Error(unreadable);
    // An .xls sheet has at most 65536 rows of 256 columns; one without columns has no cells,
    // whatever number of rows it declares.
    if (rows > 65536 || columns > 256)
        throw Error(QStringLiteral("“%1”已损坏：工作表声明了 %2 行 %3 列，超过 .xls 文件的 65536 行 256 列。")
                        .arg(file)
                        .arg(rows)
                        .arg(columns));
    if (columns == 0)
        rows = 0;

    // A sheet may declare millions of cells and hold a few: a row's cells are made only up
    // to its last one that holds a value, and the empty ones before it as one run.
    Row row;
    row.cells.reserve(columns);
    for (unsigned int r = 0; r < rows; ++r) {
        row.number = int(r) + 1;
        row.cells.clear();
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(raw, r, c, &cell) != FREEXL_OK)
                throw Error(unreadable);
            if (cell.type == FREEXL_CELL_NULL)
                continue;
            QVariant value;
            switch (cell.type) {
            case FREEXL_CELL_INT: value = double(cell.value.int_value); break;
            case FREEXL_CELL_DOUBLE: value = cell.value.double_value; break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: value = lineBreaks(textOf(cell.value.text_value)); break;
            // Dates and times travel as FreeXL's text, made into dates in the program (see
            // datedCell): the child keeps to plain memory and strings.
            case FREEXL_CELL_DATE: value = QByteArray("D").append(cell.value.text_value); break;
            case FREEXL_CELL_DATETIME: value = QByteArray("T").append(cell.value.text_value); break;
            case FREEXL_CELL_TIME: value = QByteArray("H").append(cell.value.text_value); break;
            default: break;
            }
            if (!value.isValid())
                continue;
            row.cells.resize(c);
            row.cells.append(value);
        }
        if (row.cells.isEmpty())
            continue;
        out.row(row); // a reader that has enough ends this process
    }
}

} // namespace

Info readXls(const QString &path, int sheet, const RowSink &sink)
{
    const QString file = QFileInfo(path).fileName();
    const QString unreadable = QStringLiteral("“%1”不是可以读取的 Excel 文件。").arg(file);
    QString source; // the compound file FreeXL reads: always one the program framed
    QTemporaryFile framed;
    QByteArray workbook;
    {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("无法打开文件“%1”：%2").arg(file, in.errorString()));
        if (in.size() > kLargestPart)
            throw Error(QStringLiteral("“%1”超过 %2 MB，无法读取。请把数据分成几个较小的文件。").arg(file).arg(kLargestPart >> 20));
        const QByteArray head = in.peek(8);
        if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
            if (!soundCompoundFile(in.readAll(), workbook))
                throw Error(unreadable);
        } else {
            const QByteArray bytes = in.readAll();
            if (bytes.size() < 8)
                throw Error(unreadable);
            // A stream that opens with the workbook's globals (BOF of type 5), as the export
            // writes it now, is a whole workbook stream already; a worksheet alone is given one.
            const bool whole = qFromLittleEndian<quint16>(bytes.constData()) == 0x0809
                && qFromLittleEndian<quint16>(bytes.constData() + 6) == 0x0005;
            if (!wellFormed(bytes, whole))
                throw Error(unreadable);
            workbook = whole ? bytes : workbookStream(bytes);
        }
        const bool biff8 = qFromLittleEndian<quint16>(workbook.constData() + 4) == 0x0600;
        const QByteArray compound = compoundFile(workbook, biff8);
        if (!framed.open() || framed.write(compound) != compound.size() || !framed.flush())
            throw Error(QStringLiteral("无法读取“%1”：临时文件无法写入。").arg(file));
        source = framed.fileName();
    }

    if (const quint64 cells = declaredCells(workbook); cells > kMostXlsCells)
        throw tooManyCells(file, cells);
    return isolated(unreadable, sink, [&](Channel &out) { readWithFreeXL(source, file, unreadable, sheet, out); });
}

} // namespace sheets
