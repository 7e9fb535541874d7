#include "dberror.h"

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
    case Kind::Other:
        break;
    }
    return {};
}
