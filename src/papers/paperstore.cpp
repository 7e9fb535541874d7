/*
 * Stores and reads a record's papers in two tables: the details and thumbnail in one, and the
 * bytes in another keyed by the paper's number, with a third table linking reminders to papers.
 * readFile checks the size before and after reading, finds the MIME type and renders a thumbnail,
 * so the result can go straight to add. add then writes both rows in one transaction, taking the
 * next number under a table lock. list reads only the details, and contents fetches the bytes when
 * a paper is opened. The adding user's name sits in a global guarded by a mutex, so other threads
 * can read it.
 */
#include "paperstore.h"
#include "connection.h"
#include "datetime.h"
#include "dberror.h"
#include "papertables.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMutex>
#include <poppler-qt6.h>

namespace {

// Guards g_adder, since setAdder and adder may run on different threads.
QMutex g_adderMutex;
QString g_adder;

// Returns a null image for a document that cannot be loaded, is locked or has no pages, and for a
// page of zero size.
QImage pdfFirstPage(const QByteArray &bytes, int side)
{
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(bytes);
    if (!doc || doc->isLocked() || doc->numPages() < 1)
        return {};
    std::unique_ptr<Poppler::Page> page = doc->page(0);
    if (!page)
        return {};
    const QSizeF points = page->pageSizeF();
    const double longest = std::max(points.width(), points.height());
    // A zero longest side would divide by zero in the dpi below.
    if (longest <= 0)
        return {};
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    // PDF sizes are in points (1/72 inch), so this makes the longer side come out at side pixels.
    // For an A4 page of 595×842 points and side 96: dpi = 72·96/842 ≈ 8.2, which gives about 68×96
    // pixels.
    const double dpi = 72.0 * side / longest;
    return page->renderToImage(dpi, dpi);
}

// Asks the reader to decode at the reduced size when the format reports its size up front, so a
// large photo is not decoded at full size first.
QImage scaledImage(const QByteArray &bytes, int side)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // photos taken upright show upright
    const QSize size = reader.size();
    // For example, a 4000×3000 photo with side 96 is decoded at 96×72.
    if (size.isValid() && (size.width() > side || size.height() > side))
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Catches an image that still came out larger, such as one whose format gave no size to the
    // reader beforehand.
    if (!image.isNull() && (image.width() > side || image.height() > side))
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

QString papers::limitText()
{
    // Integer division by one mebibyte: the 20 MiB limit reads as 20.
    return QStringLiteral("单个文件不超过 %1 MB").arg(MaxBytes / (1024 * 1024));
}

QString papers::sizeRefusal(const QString &name, qint64 size)
{
    // Exactly MaxBytes is allowed; one byte more is refused.
    if (size <= MaxBytes)
        return {};
    return QStringLiteral("文件“%1”有 %2，超过了每个附件 %3 MB 的限制，没有添加。")
        .arg(name, sizeText(size))
        .arg(MaxBytes / (1024 * 1024));
}

papers::Incoming papers::readFile(const QString &path)
{
    // The first check uses the size on disk, so a file that is too large is refused before any of
    // it is read.
    const QFileInfo info(path);
    Incoming in;
    in.name = info.fileName();
    if (const QString refusal = sizeRefusal(in.name, info.size()); !refusal.isEmpty())
        throw DbError(refusal);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("无法读取文件“%1”：%2").arg(in.name, file.errorString()));
    // Read to one byte beyond the limit: a file that grew since it was looked at is still refused.
    in.bytes = file.read(MaxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw DbError(QStringLiteral("无法读取文件“%1”：%2").arg(in.name, file.errorString()));
    // Checks again on the bytes actually read, which are at most MaxBytes + 1, so any overshoot
    // shows here.
    if (const QString refusal = sizeRefusal(in.name, in.bytes.size()); !refusal.isEmpty())
        throw DbError(refusal);
    // The type comes from the name and the content together, and thumbnail chooses how to render
    // by it.
    in.type = QMimeDatabase().mimeTypeForFileNameAndData(in.name, in.bytes).name();
    in.thumbnail = thumbnail(in.bytes, in.type);
    return in;
}

std::vector<papers::Paper> papers::list(db::Backend *db, const Owner &owner)
{
    // Reads only the details and thumbnail, never the bytes table. Numbers only grow, so ordering
    // by number gives the order in which papers were added.
    Statement st(db, QStringLiteral("select 编号, 文件名, 类型, 大小, 添加时间, 添加人, 缩略图 from 附件 "
                                    "where 归属 = ? and 归属键 = ? order by 编号"));
    st.bind(1, owner.kind);
    st.bind(2, owner.key);
    std::vector<Paper> out;
    while (st.step()) {
        Paper p;
        p.id = st.columnInt64(0);
        p.name = st.columnText(1);
        p.type = st.columnText(2);
        p.size = st.columnInt64(3);
        // A null time leaves added as an invalid QDateTime rather than turning it into day zero.
        if (st.columnType(4) != db::ColumnType::Null)
            p.added = days::toDateTime(st.columnDouble(4));
        p.addedBy = st.columnText(5);
        p.thumbnail = st.columnBlob(6);
        out.push_back(std::move(p));
    }
    return out;
}

int papers::count(db::Backend *db, const Owner &owner)
{
    Statement st(db, QStringLiteral("select count(*) from 附件 where 归属 = ? and 归属键 = ?"));
    st.bind(1, owner.kind);
    st.bind(2, owner.key);
    // count(*) always yields one row; the 0 covers a step that yields none.
    return st.step() ? int(st.columnInt64(0)) : 0;
}

QByteArray papers::contents(db::Backend *db, qint64 id)
{
    Statement st(db, QStringLiteral("select 内容 from 附件内容 where 附件编号 = ?"));
    st.bind(1, id);
    // No row means the paper was deleted after the list was read; Conflict marks it as another
    // desk's doing.
    if (!st.step())
        throw DbError(QStringLiteral("这个附件已被其他用户删除。"), DbError::Kind::Conflict);
    return st.columnBlob(0);
}

qint64 papers::add(db::Backend *db, const Owner &owner, const Incoming &paper, const QString &addedBy)
{
    // Checked again here because an Incoming need not have come through readFile.
    if (const QString refusal = sizeRefusal(paper.name, paper.bytes.size()); !refusal.isEmpty())
        throw DbError(refusal);
    qint64 id = 0;
    db->inTransaction([&] {
        // The lock lasts until the transaction ends. Without it, two desks could read the same max
        // and insert the same number.
        db->lockTable(QString::fromUtf8(papertables::Table));
        {
            // For example, an empty table gives 1, and numbers 1, 2 and 5 give 6.
            Statement next(db, QStringLiteral("select coalesce(max(编号), 0) + 1 from 附件"));
            next.step();
            id = next.columnInt64(0);
        }
        Statement meta(db, QStringLiteral("insert into 附件 (编号, 归属, 归属键, 文件名, 类型, 大小, 添加时间, 添加人, 缩略图) "
                                          "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        meta.bind(1, id);
        meta.bind(2, owner.kind);
        meta.bind(3, owner.key);
        // Name, type and adder are cut to 255, 100 and 50 characters before they are stored.
        meta.bind(4, paper.name.left(255));
        meta.bind(5, paper.type.left(100));
        meta.bind(6, qint64(paper.bytes.size()));
        meta.bind(7, QDateTime::currentDateTime());
        meta.bind(8, addedBy.left(50));
        // An empty thumbnail is stored as SQL NULL, and list gives it back as an empty array.
        meta.bind(9, paper.thumbnail.isEmpty() ? QVariant() : QVariant(paper.thumbnail));
        meta.step();
        Statement content(db, QStringLiteral("insert into 附件内容 (附件编号, 内容) values (?, ?)"));
        content.bind(1, id);
        // An empty file is still a file: its content is empty bytes, not nothing.
        content.bind(2, paper.bytes.isNull() ? QVariant(QByteArray("")) : QVariant(paper.bytes));
        content.step();
    });
    return id;
}

void papers::rekey(db::Backend *db, const Owner &owner, const QString &key)
{
    db->inTransaction([&] {
        Statement st(db, QStringLiteral("update 附件 set 归属键 = ? where 归属 = ? and 归属键 = ?"));
        st.bind(1, key);
        st.bind(2, owner.kind);
        st.bind(3, owner.key);
        st.step();
    });
}

void papers::removeAll(db::Backend *db, const Owner &owner)
{
    // The numbers are gathered and the select statement is closed before any delete runs.
    std::vector<qint64> ids;
    {
        Statement st(db, QStringLiteral("select 编号 from 附件 where 归属 = ? and 归属键 = ?"));
        st.bind(1, owner.kind);
        st.bind(2, owner.key);
        while (st.step())
            ids.push_back(st.columnInt64(0));
    }
    db->inTransaction([&] {
        for (qint64 id : ids)
            remove(db, id);
    });
}

// Deletes the bytes, the details and any reminder links for the number; an unknown number deletes
// nothing in any of them.
void papers::remove(db::Backend *db, qint64 id)
{
    db->inTransaction([&] {
        Statement content(db, QStringLiteral("delete from 附件内容 where 附件编号 = ?"));
        content.bind(1, id);
        content.step();
        Statement meta(db, QStringLiteral("delete from 附件 where 编号 = ?"));
        meta.bind(1, id);
        meta.step();
        Statement links(db, QStringLiteral("delete from 提醒附件 where 附件编号 = ?"));
        links.bind(1, id);
        links.step();
    });
}

QByteArray papers::thumbnail(const QByteArray &bytes, const QString &type, int side)
{
    QImage image;
    if (type == QLatin1String("application/pdf"))
        image = pdfFirstPage(bytes, side);
    else if (type.startsWith(QLatin1String("image/")))
        image = scaledImage(bytes, side);
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Always saved as PNG, whatever the source format.
    image.save(&buffer, "PNG");
    return png;
}

QString papers::sizeText(qint64 size)
{
    // For example: 500 gives "500 字节"; 5000 gives "4.9 KB" (one decimal below 10 KB); 50000 gives
    // "49 KB"; 3565158 gives "3.4 MB".
    if (size < 1024)
        return QStringLiteral("%1 字节").arg(size);
    if (size < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(QString::number(double(size) / 1024, 'f', size < 10 * 1024 ? 1 : 0));
    return QStringLiteral("%1 MB").arg(QString::number(double(size) / (1024 * 1024), 'f', 1));
}

void papers::setAdder(const QString &name)
{
    QMutexLocker lock(&g_adderMutex);
    g_adder = name;
}

QString papers::adder()
{
    QMutexLocker lock(&g_adderMutex);
    return g_adder;
}

qint64 papers::reminderPaper(db::Backend *db, qint64 reminder)
{
    // The join drops a link whose paper has been removed, so such a reminder reads as 0.
    Statement st(db, QStringLiteral("select 提醒附件.附件编号 from 提醒附件 join 附件 on 附件.编号 = 提醒附件.附件编号 "
                                    "where 提醒附件.提醒 = ?"));
    st.bind(1, reminder);
    return st.step() ? st.columnInt64(0) : 0;
}

void papers::setReminderPaper(db::Backend *db, qint64 reminder, qint64 paper)
{
    db->inTransaction([&] {
        // Clearing first keeps at most one paper per reminder, and a paper of 0 or less stops
        // right after the clearing.
        Statement clear(db, QStringLiteral("delete from 提醒附件 where 提醒 = ?"));
        clear.bind(1, reminder);
        clear.step();
        if (paper <= 0)
            return;
        Statement set(db, QStringLiteral("insert into 提醒附件 (提醒, 附件编号) values (?, ?)"));
        set.bind(1, reminder);
        set.bind(2, paper);
        set.step();
    });
}
