/*
 * Rewrites the Jet-style SQL the windows send, for SQLite or for the PostgreSQL server.
 * `translate` first picks out `ALTER COLUMN` statements, which it returns as parts rather than
 * SQL. For every other statement it rewrites only the text outside literals, which it finds
 * through `outsideLiterals`. For the server it also orders query results the way SQLite would,
 * which it does through `serverGrouping` and then `serverOrder`. Those two find keywords and
 * commas by position in a `masked` copy, so a quoted `order by` or `,` is never taken for syntax.
 * `splitScript` and `replaceColumnType` prepare scripts and table definitions for the data layer.
 */
#include "sqltranslate.h"
#include <QRegularExpression>
#include <QStringList>

namespace sqltranslate {
namespace {

// Applies fn to every part of the text outside quoted literals and identifiers.
template <typename Fn>
QString outsideLiterals(const QString &sql, Fn fn)
{
    // `out` collects the result and `chunk` collects plain text until the next quote. Each chunk
    // goes through `fn` once, so a pattern never matches across a literal.
    QString out;
    QString chunk;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // A `[` opens a bracketed identifier closed by `]`. A quote is closed by the same quote.
        // An unclosed literal runs to the end of the text and is copied unchanged.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            out += fn(chunk);
            chunk.clear();
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            while (j < sql.size() && sql[j] != close)
                ++j;
            out += sql.mid(i, j - i + 1);
            // `j` is on the closing character, so the loop's increment resumes just after it.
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
    // At midnight on 1899-12-30 the Julian day is 2415018.5, so that day gives 0 and 1899-12-31
    // gives 1.
    return QStringLiteral("(julianday('now','localtime','start of day')-2415018.5)");
}

QString quoteIdentifier(const QString &name)
{
    QString escaped = name;
    // Inner quotes are doubled: `a"b` becomes `"a""b"`.
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

namespace {

// The text with every quoted literal's and identifier's content blanked out, same length,
// so that keywords and brackets can be found by position.
QString masked(const QString &sql)
{
    // The quote characters stay where they are and only the characters between them become `x`.
    // Text after an unclosed quote is blanked to the end.
    QString out = sql;
    for (int i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            while (j < out.size() && out[j] != close)
                out[j++] = QLatin1Char('x');
            i = j;
        }
    }
    return out;
}

// Splits text at commas outside brackets; positions refer to the text given.
QList<std::pair<int, int>> topLevelItems(const QString &mask, int from, int to)
{
    // `depth` counts parentheses, so commas inside a call stay within one item. For `a, f(b,c)`
    // this gives two ranges: `a` and ` f(b,c)`.
    QList<std::pair<int, int>> items;
    int depth = 0, start = from;
    for (int i = from; i < to; ++i) {
        const QChar c = mask[i];
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            items.append({start, i});
            start = i + 1;
        }
    }
    // The text after the last comma is always added, so an empty range still gives one item.
    items.append({start, to});
    return items;
}

// Top-level position of a keyword pattern, the last one; -1 when there is none.
int topLevel(const QString &mask, const QRegularExpression &re, int *end = nullptr)
{
    int at = -1;
    for (auto it = re.globalMatch(mask); it.hasNext();) {
        const auto m = it.next();
        // Depth is counted from the start of the text for each match, so only matches outside
        // every parenthesis count. Because a later match overwrites an earlier one, a subquery's
        // own `order by` is passed over.
        int depth = 0;
        for (int i = 0; i < m.capturedStart(); ++i)
            depth += mask[i] == QLatin1Char('(') ? 1 : mask[i] == QLatin1Char(')') ? -1 : 0;
        if (depth == 0) {
            at = m.capturedStart();
            if (end)
                *end = m.capturedEnd();
        }
    }
    return at;
}

// SQLite puts nulls first in an ascending order and last in a descending one; the
// server is told so, and rows of equal keys keep the order they were stored in.
QString serverOrder(const QString &sql)
{
    // All later matching runs on the mask, but text is copied from `sql`; the two have the same
    // length, so positions agree.
    const QString mask = masked(sql);
    static const QRegularExpression orderBy(QStringLiteral(R"(\border\s+by\b)"), QRegularExpression::CaseInsensitiveOption);
    int end = -1;
    if (topLevel(mask, orderBy, &end) < 0)
        return sql;
    int stop = mask.size();
    // The keys run from the end of `order by` to the first `limit` or `offset` after it, or to a
    // final semicolon. The text from there on is appended unchanged.
    static const QRegularExpression tail(QStringLiteral(R"(\b(limit|offset)\b|;\s*$)"), QRegularExpression::CaseInsensitiveOption);
    if (const auto m = tail.match(mask, end); m.hasMatch())
        stop = m.capturedStart();
    static const QRegularExpression desc(QStringLiteral(R"(\bdesc\s*$)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression nulls(QStringLiteral(R"(\bnulls\s+(first|last)\s*$)"), QRegularExpression::CaseInsensitiveOption);
    QStringList keys;
    for (const auto &[from, to] : topLevelItems(mask, end, stop)) {
        QString key = sql.mid(from, to - from).trimmed();
        const QString keyMask = mask.mid(from, to - from).trimmed();
        // A key that already says where its nulls go is left as written. For example, `order by a,
        // b desc` becomes `order by a nulls first, b desc nulls last`.
        if (!keyMask.contains(nulls))
            key += keyMask.contains(desc) ? QStringLiteral(" nulls last") : QStringLiteral(" nulls first");
        keys << key;
    }
    // SQLite reads rows of equal keys in stored order, backwards for a descending key.
    const bool lastDescending = !keys.isEmpty() && keys.last().endsWith(QLatin1String(" nulls last"));
    // Only a select whose first column is a quoted table's rowid gets the tie-breaker. For `select
    // "t".rowid, ... order by d desc`, the text `"t".rowid desc` is appended after `d desc nulls
    // last`.
    static const QRegularExpression rowidFirst(QStringLiteral(R"(^\s*select\s+("[^"]*")\.rowid\s*,)"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (const auto m = rowidFirst.match(sql); m.hasMatch())
        keys << m.captured(1) + (lastDescending ? QStringLiteral(".rowid desc") : QStringLiteral(".rowid"));
    return sql.left(end) + QLatin1Char(' ') + keys.join(QStringLiteral(", ")) + QLatin1Char(' ') + sql.mid(stop);
}


// SQLite hands out groups sorted by their keys, and distinct rows too where an index
// holds them (the program's distinct plates come from the plate index); the server
// hashes them in no order. The order is asked for explicitly.
QString serverGrouping(const QString &sql)
{
    static const QRegularExpression orderBy(QStringLiteral(R"(\border\s+by\b)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression groupBy(QStringLiteral(R"(\bgroup\s+by\b)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression distinct(
        QStringLiteral(R"re(^(\s*(?:insert\s+into\s+[^(]+\([^)]*\)\s*)?)select\s+distinct\s+([^()]+?)\s+from\s+("[^"]+"|[^\s,()"]+)((?:\s+where\s+.*)?)\s*$)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QString mask = masked(sql);
    // A statement that already has a top-level order keeps it; `serverOrder` then only adds nulls
    // placement to it.
    if (topLevel(mask, orderBy) >= 0)
        return sql;
    int end = -1;
    if (topLevel(mask, groupBy, &end) >= 0) {
        static const QRegularExpression tail(QStringLiteral(R"(\b(having|limit)\b|;\s*$)"), QRegularExpression::CaseInsensitiveOption);
        int stop = mask.size();
        if (const auto m = tail.match(mask, end); m.hasMatch())
            stop = m.capturedStart();
        // The grouping keys are repeated as the order. For example, `select a, count(*) from t
        // group by a` gains ` order by a`.
        return sql.left(stop) + QStringLiteral(" order by ") + sql.mid(end, stop - end).trimmed() + QLatin1Char(' ')
               + sql.mid(stop);
    }
    // This handles a plain `select distinct` over one table, or the same inside an `insert into
    // ... (cols)`. It is ordered by its selected columns unless its where part groups.
    if (const auto m = distinct.match(sql); m.hasMatch() && !m.captured(4).contains(groupBy))
        return m.captured(1) + QStringLiteral("select distinct ") + m.captured(2) + QStringLiteral(" from ") + m.captured(3)
               + m.captured(4) + QStringLiteral(" order by ") + m.captured(2);
    return sql;
}

QString serverTypes(QString part)
{
    static const QRegularExpression autoKey(QStringLiteral(R"(\binteger\s+primary\s+key\s+autoincrement\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression counter(QStringLiteral(R"(\bcounter\b)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression fixedChar(QStringLiteral(R"((?<![a-z_])char\s*\()"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dbl(QStringLiteral(R"(\bdouble\b(?!\s+precision))"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression variant(QStringLiteral(R"(\bvariant\s+text\b)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression real(QStringLiteral(R"(\breal\b)"), QRegularExpression::CaseInsensitiveOption);
    // This runs first so that `variant text` and a lone `variant` both end up as `variant`.
    part.replace(variant, QStringLiteral("variant"));
    // SQLite's real is eight bytes wide, the server's four.
    part.replace(real, QStringLiteral("double precision"));
    // The whole autoincrement key is matched before a bare `counter`, so each is replaced once.
    part.replace(autoKey, QStringLiteral("integer generated by default as identity primary key"));
    part.replace(counter, QStringLiteral("integer generated by default as identity"));
    // char(n) pads with blanks on the server; the program's text never was padded.
    part.replace(fixedChar, QStringLiteral("varchar("));
    part.replace(dbl, QStringLiteral("double precision"));
    static const QRegularExpression blob(QStringLiteral(R"(\bblob\b)"), QRegularExpression::CaseInsensitiveOption);
    // `blob` columns become the server's byte-array type.
    part.replace(blob, QStringLiteral("bytea"));
    return part;
}

} // namespace

QString serverType(const QString &type)
{
    return serverTypes(type);
}

QStringList splitScript(const QString &script)
{
    // Comment lines go first: they may hold semicolons of their own.
    QStringList lines;
    // A line counts as a comment only when `--` begins it. A `--` after code on the same line
    // stays in the statement.
    for (const QString &line : script.split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QLatin1String("--")))
            lines << line;
    const QString text = lines.join(QLatin1Char('\n'));
    QStringList out;
    const QString mask = masked(text);
    int start = 0;
    // The `i == mask.size()` check adds a last statement that has no semicolon. Semicolons inside
    // literals are `x` in the mask and split nothing. Empty pieces, such as those between `;;`,
    // are dropped.
    for (int i = 0; i <= mask.size(); ++i) {
        if (i == mask.size() || mask[i] == QLatin1Char(';')) {
            const QString statement = text.mid(start, i - start).trimmed();
            if (!statement.isEmpty())
                out << statement;
            start = i + 1;
        }
    }
    return out;
}

Statement translate(const QString &jetSql, db::Dialect dialect)
{
    static const QRegularExpression alterColumn(
        QStringLiteral(R"(^\s*alter\s+table\s+(\S+)\s+alter\s+column\s+(\S+)\s+(.+?)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression createTable(QStringLiteral(R"(^\s*create\s+table\b)"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression alterTable(QStringLiteral(R"(^\s*alter\s+table\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression counter(QStringLiteral(R"(\bcounter\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression today(QStringLiteral(R"(\bdate\s*\(\s*\))"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression like(QStringLiteral(R"(\blike\b)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression select(QStringLiteral(R"(^\s*select\b)"), QRegularExpression::CaseInsensitiveOption);

    Statement st;
    // Both dialects check this first. The statement returns as table, column and type with an
    // empty `sql`, so the caller must handle this kind itself.
    if (const auto m = alterColumn.match(jetSql); m.hasMatch()) {
        st.kind = Statement::Kind::AlterColumnType;
        st.table = m.captured(1);
        st.column = m.captured(2);
        st.type = m.captured(3);
        return st;
    }
    const bool isCreate = createTable.match(jetSql).hasMatch();
    if (dialect == db::Dialect::PostgreSQL) {
        const bool isDefinition = isCreate || alterTable.match(jetSql).hasMatch();
        // The server's column types hold what SQLite's typeof checks kept out.
        static const QRegularExpression typeofCheck(
            QStringLiteral(R"(\s*check\s*\(\s*typeof\s*\([^)]*\)\s*in\s*\([^)]*\)\s*\))"), QRegularExpression::CaseInsensitiveOption);
        QString source = jetSql;
        // The typeof checks are removed only from `create` and `alter table` text. Other
        // statements keep their text as given.
        if (isDefinition)
            source.replace(typeofCheck, QString());
        st.sql = outsideLiterals(source, [&](QString part) {
            if (isDefinition)
                part = serverTypes(part);
            // Jet matched patterns without regard to case.
            part.replace(like, QStringLiteral("ilike"));
            return part;
        });
        if (isCreate) {
            // Every table carries the row identity the datasets write back by, indexed:
            // each write-back finds its row by it.
            const int close = masked(st.sql).lastIndexOf(QLatin1Char(')'));
            if (close > 0)
                st.sql.insert(close, QStringLiteral(", rowid bigserial unique"));
        }
        static const QRegularExpression insertSelect(QStringLiteral(R"(^\s*insert\s+into\b[^(]*(\([^)]*\))?\s*select\b)"),
                                                     QRegularExpression::CaseInsensitiveOption);
        if (select.match(st.sql).hasMatch() || insertSelect.match(st.sql).hasMatch())
            st.sql = serverOrder(serverGrouping(st.sql));
        return st;
    }
    st.sql = outsideLiterals(jetSql, [&](QString part) {
        if (isCreate)
            part.replace(counter, QStringLiteral("integer primary key autoincrement"));
        // A bare `date()` becomes today's day number in the program's day count.
        part.replace(today, todayExpression());
        return part;
    });
    return st;
}

QString replaceColumnType(const QString &createSql, const QString &column, const QString &type)
{
    // The first `(` and the last `)` of the text bound the column list.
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
        // While inside a quote, only its closing character matters, so commas and parentheses in
        // names or defaults do not split.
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
        // Names are compared without their quotes and without regard to case. Every definition
        // with that name is replaced, not only the first.
        if (name.compare(column, Qt::CaseInsensitive) != 0)
            continue;
        // The new definition replaces the old one whole, constraints included, as Jet does.
        d = m.captured(1) + m.captured(2) + QLatin1Char(' ') + type;
        found = true;
    }
    if (!found)
        return {};
    // The text before the list and from its closing `)` on is kept, and the definitions are
    // rejoined with the spacing they had.
    return createSql.left(open + 1) + defs.join(QLatin1Char(',')) + createSql.mid(close);
}

} // namespace sqltranslate
