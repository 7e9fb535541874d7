#include "safewrite.h"
#include "dberror.h"
#include "l10n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safewrite {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Brings a file's data (or a folder's entries) to the disk; the errno of a failure, else 0.
int syncPath(const QString &path, bool folder)
{
    const int fd = ::open(native(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_WRONLY) | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    if (::fsync(fd) != 0 && !(folder && (errno == EINVAL || errno == EROFS)))
        error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}

} // namespace

QString reason(int error)
{
    switch (error) {
    case 0:
        return QStringLiteral("写入未能完成");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EFBIG:
        return QStringLiteral("文件超过了允许的大小");
    case EIO:
        return QStringLiteral("磁盘读写错误");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("磁盘只读");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件夹不存在");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case ENOMEM:
        return QStringLiteral("内存不足");
    default:
        return l10n::systemText(QString::fromLocal8Bit(std::strerror(error)));
    }
}

void throwFailure(const QString &path, int error)
{
    // The message names the file and the cause itself; the kind stays plain so that no
    // general text about unsaved changes takes its place.
    throw DbError(QStringLiteral("无法写入文件“%1”：%2。").arg(QDir::toNativeSeparators(path), reason(error)));
}

PendingFile::PendingFile(const QString &path) : m_path(QFileInfo(path).absoluteFilePath())
{
    const QFileInfo target(m_path);
    if (target.isDir())
        throwFailure(m_path, EISDIR);
    // A name of its own beside the target, so that the rename stays on one disk.
    QByteArray name = native(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throwFailure(m_path, errno);
    ::close(fd);
    m_temporary = QFile::decodeName(name);
}

PendingFile::~PendingFile()
{
    if (!m_done)
        ::unlink(native(m_temporary).constData());
}

void PendingFile::fail(int error) const
{
    throwFailure(m_path, error);
}

void PendingFile::commit()
{
    // Data the writer left in a cache that never reached the disk fails here, not later.
    if (const int error = syncPath(m_temporary, false))
        fail(error);
    // A new file gets what the user's umask gives; one written over an older file keeps its mode.
    struct stat old {};
    mode_t mode = 0;
    if (::stat(native(m_path).constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(native(m_temporary).constData(), mode);
    if (::rename(native(m_temporary).constData(), native(m_path).constData()) != 0)
        fail(errno);
    m_done = true;
    // The new name itself is made lasting; a folder that cannot be synced is no failure of the file.
    syncPath(QFileInfo(m_path).absolutePath(), true);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    PendingFile file(path);
    const int fd = ::open(native(file.temporaryPath()).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        file.fail(errno);
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            file.fail(error);
        }
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        file.fail(error);
    }
    if (::close(fd) != 0 && errno != EINTR)
        file.fail(errno);
    file.commit();
}

} // namespace safewrite
