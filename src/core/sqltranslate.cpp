#include "sqltranslate.h"
#include <QRegularExpression>
#include <QStringList>

namespace sqltranslate {
namespace {

// Applies fn to every part of the text outside quoted literals and identifiers.
template <typename Fn>
QString outsideLiterals(const QString &sql, Fn fn)
{
    QString out;
    QString chunk;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            out += fn(chunk);
            chunk.clear();
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            while (j < sql.size() && sql[j] != close)
                ++j;
            out += sql.mid(i, j - i + 1);
            i = j;
        } else {
            chunk += c;
        }
    }
    out += fn(chunk);
    return out;
}

} // namespace

QString todayExpression()
{
    return QStringLiteral("(julianday('now','localtime','start of day')-2415018.5)");
}

QString quoteIdentifier(const QString &name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

Statement translate(const QString &jetSql)
{
    static const QRegularExpression alterColumn(
        QStringLiteral(R"(^\s*alter\s+table\s+(\S+)\s+alter\s+column\s+(\S+)\s+(.+?)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression createTable(QStringLiteral(R"(^\s*create\s+table\b)"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression counter(QStringLiteral(R"(\bcounter\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression today(QStringLiteral(R"(\bdate\s*\(\s*\))"),
                                          QRegularExpression::CaseInsensitiveOption);

    Statement st;
    if (const auto m = alterColumn.match(jetSql); m.hasMatch()) {
        st.kind = Statement::Kind::AlterColumnType;
        st.table = m.captured(1);
        st.column = m.captured(2);
        st.type = m.captured(3);
        return st;
    }
    const bool isCreate = createTable.match(jetSql).hasMatch();
    st.sql = outsideLiterals(jetSql, [&](QString part) {
        if (isCreate)
            part.replace(counter, QStringLiteral("integer primary key autoincrement"));
        part.replace(today, todayExpression());
        return part;
    });
    return st;
}

QString replaceColumnType(const QString &createSql, const QString &column, const QString &type)
{
    const int open = createSql.indexOf(QLatin1Char('('));
    const int close = createSql.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return {};
    // Split the column list at top-level commas.
    QStringList defs;
    int depth = 0;
    int start = open + 1;
    QChar quote;
    for (int i = open + 1; i < close; ++i) {
        const QChar c = createSql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`'))
            quote = c;
        else if (c == QLatin1Char('['))
            quote = QLatin1Char(']');
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            defs << createSql.mid(start, i - start);
            start = i + 1;
        }
    }
    defs << createSql.mid(start, close - start);

    static const QRegularExpression def(
        QStringLiteral(R"re(^(\s*)("[^"]*"|\[[^\]]*\]|`[^`]*`|\S+)(.*?)(\s+(?:constraint|primary|not|null|unique|check|default|collate|references|generated|as)\b.*)?$)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    bool found = false;
    for (QString &d : defs) {
        const auto m = def.match(d);
        if (!m.hasMatch())
            continue;
        QString name = m.captured(2);
        if (name.size() > 1 && (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('['))
                                || name.startsWith(QLatin1Char('`'))))
            name = name.mid(1, name.size() - 2);
        if (name.compare(column, Qt::CaseInsensitive) != 0)
            continue;
        // The new definition replaces the old one whole, constraints included, as Jet does.
        d = m.captured(1) + m.captured(2) + QLatin1Char(' ') + type;
        found = true;
    }
    if (!found)
        return {};
    return createSql.left(open + 1) + defs.join(QLatin1Char(',')) + createSql.mid(close);
}

} // namespace sqltranslate
