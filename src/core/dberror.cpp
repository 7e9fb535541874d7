#include "dberror.h"

// The one place that words a refused write for the user: editors, panels and lists all
// show these, whatever engine refused.
QString DbError::refusalText() const
{
    switch (m_kind) {
    case Kind::Conflict:
        return QStringLiteral("该记录已被其他用户修改或删除，未能保存。\n列表现已显示该记录的当前内容。");
    case Kind::Locked:
        return QStringLiteral("其他用户正在修改该记录，请稍后再试。");
    case Kind::ReadOnly:
        return QStringLiteral("数据库文件只读，无法写入，修改未能保存。");
    case Kind::Other:
        break;
    }
    return {};
}
