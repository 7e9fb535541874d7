#include "dberror.h"

#include <sqlite3.h>

// The one place that words a refused write for the user: editors, panels and lists all
// show these, whatever engine refused.
QString DbError::refusalText() const
{
    switch (m_kind) {
    case Kind::Conflict:
        // The list no longer shows the stale copy; what stands now is read at the next start.
        return m_deleting ? QStringLiteral("该记录已被其他用户修改或删除，未能删除。\n这条过时的记录已从列表中移除，重新启动程序后可看到最新内容。")
                          : QStringLiteral("该记录已被其他用户修改或删除，未能保存。\n这条过时的记录已从列表中移除，重新启动程序后可看到最新内容。");
    case Kind::Locked:
        return QStringLiteral("其他用户正在修改该记录，请稍后再试。");
    case Kind::ReadOnly:
        return m_deleting ? QStringLiteral("数据库文件只读，无法写入，记录未能删除。")
                          : QStringLiteral("数据库文件只读，无法写入，修改未能保存。");
    case Kind::DiskFull:
        return diskFullText();
    case Kind::IoError:
        return ioErrorText();
    case Kind::ConnectionLost:
        // The message says what became of the write; a bare loss says so in general.
        return m_message.isEmpty() ? connectionLostText() : m_message;
    case Kind::Other:
        break;
    }
    return {};
}

QString DbError::diskFullText()
{
    return QStringLiteral("磁盘空间不足，修改未能保存。");
}

QString DbError::ioErrorText()
{
    return QStringLiteral("磁盘读写错误，修改未能保存。请检查磁盘后再试。");
}

QString DbError::connectionLostText()
{
    return QStringLiteral("与数据库服务器的连接已断开，操作未能完成。服务器恢复后程序会自动重新连接，请再试一次。");
}

DbError::Kind DbError::sqliteKind(int code)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Kind::Locked;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN: // on an open file: the write's journal cannot be made in its folder
        return Kind::ReadOnly;
    case SQLITE_FULL:
        return Kind::DiskFull;
    case SQLITE_IOERR:
        return Kind::IoError;
    default:
        return Kind::Other;
    }
}
