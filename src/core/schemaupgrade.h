#pragma once
#include "backend.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The one list of what later versions added to the schema: tables and indexes, in order,
// each step idempotent (it looks in the catalogue first and does nothing where its item is
// there). The program runs it at start on its own file; on a server only `makedb --server`
// runs it, and the program just reads the catalogue and says what is missing. A table or
// index a version adds is written once in schema/cars.sql and once as a step here.
//
// Before these steps come the statements the program's version value chooses (columns and
// the status board table of old file versions, sent through the data module's command
// object); they predate the list and keep their own rule: the first that fails ends them.
namespace schemaupgrade {

struct Step {
    enum class Kind { Table, Index, Trigger };
    Step(Kind kind, QString name, QStringList statements)
        : kind(kind), name(std::move(name)), statements(std::move(statements))
    {
    }
    Kind kind;
    QString name;          // the table's, index's or trigger's name
    QStringList statements; // as the file's script writes them; translated for the server
    // Statements in each engine's own language, sent as they are: statements on the file,
    // serverStatements on the server (triggers and their functions, which no translation
    // gives). Empty serverStatements with native: the step has nothing to do on the server.
    bool native = false;
    QStringList serverStatements;
    // Whether the step's item is there, when the catalogue's one name does not say it (a
    // trigger that needs its siblings, its functions and its table). Reads only.
    std::function<bool(db::Backend *)> check;
    // Tables the step's triggers fill from other tables' rows: a copy of the database leaves
    // them to the triggers of its target.
    QStringList fills;
    // What makedb prints: "table 用户口令", "index 维修费用_车牌日期合计", "trigger 燃料费用_月度合计".
    QString describe() const;
};

// Steps that a part of the program describes (triggers that keep its sums), appended after
// core's own, in the order registered.
bool registerSteps(std::function<std::vector<Step>()> source);

// A table whose period totals are read per plate and date: the list gives it an index on the
// plate, the date and the summed column. The part that describes the tables registers them
// (the expense kinds do, from their one table); core does not list them.
struct SummedTable {
    QString table;
    QString amount;
};
bool registerSummedTables(std::function<QList<SummedTable>()> source);
QString summedIndexName(const SummedTable &table);

// The tables every step's triggers fill.
QStringList filledTables();

// Every step, in the order they are applied.
std::vector<Step> steps();

// True when the step's table or index is in the database. Reads the catalogue only.
bool present(db::Backend *db, const Step &step);

// The steps whose item the database lacks. Issues no data-definition statement.
std::vector<Step> missing(db::Backend *db);

// Applies every missing step, each in a transaction of its own, and returns those taken in
// order. The first failure throws DbError; the steps before it stay applied.
std::vector<Step> apply(db::Backend *db);

// The statements the version value chooses (none for a value that is not a number, or for
// versions that need none).
QStringList versionStatements(const QString &versionValue, bool *isNumber = nullptr);

// What the program says on a server that lacks steps: the items, and that the administrator
// brings the database up to date with makedb --server.
QString missingNotice(const std::vector<Step> &missing);

} // namespace schemaupgrade
