#pragma once
#include "datagrid.h"
#include "editordialog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

class Dataset;
class DataSource;
class frmdata;
class QWidget;

// The nine expense kinds, in the register's tab order.
enum class FeeKind { Fix, Fuel, Wash, Road, Parking, Insurance, Check, Roading, Other };

// The control an expense column is edited with.
enum class FeeControl {
    Plate,  // editable drop-down over the plates of the vehicle register
    Text,   // one-line edit; on number columns only number keys
    Number, // number edit, "0.00" without the focus
    Memo,   // multi-line text box
    Date,   // date edit with a drop-down calendar
};

// One field of an expense editor: label, bound column, control.
struct FeeField {
    QString label;
    QString column;
    FeeControl control = FeeControl::Text;
};

// A total an editor computes while the user types.
enum class FeeTotalRule {
    None,
    Product, // terms multiplied; an emptied term becomes "0"
    Sum,     // terms added in order; an empty term counts 0 and stays empty
};

struct FeeTotal {
    FeeTotalRule rule = FeeTotalRule::None;
    QStringList terms;    // columns that take part, in order
    QStringList triggers; // columns whose change recomputes; the terms and possibly more
    QString result;       // the column that receives the total
};

// A total of terms as an editor writes it: a product in extended precision, or a sum in
// the terms' order; an empty term counts 0. Rounded to the 15 significant digits the
// editor's text holds.
double feeTotalOf(FeeTotalRule rule, const QList<std::optional<double>> &terms);

// Everything the windows need to know of one expense kind. Rows are written with
// designated initialisers, so a member added at the end of a group needs no change
// to rows that leave it at its default.
struct FeeKindInfo {
    FeeKind kind;
    QString key;   // stable, for object names and lookups: "fix", "fuel", ...
    QString table; // the table holding the expenses
    QString title; // the register's tab title, export file name and print title

    // The shared dataset and data source of the data module.
    Dataset frmdata::*dataset = nullptr;
    DataSource frmdata::*source = nullptr;

    // The editor dialog.
    QString form;    // object name: "frmfeefueladd", ...
    QString caption; // window caption
    QString confirmFailure; // what a failed "确定" shows; a failed "保存" always shows "日期格式不对"
    QList<FeeField> fields; // in tab order
    QList<QStringList> screenRows; // columns per row on screen; empty for an own layout
    QList<std::pair<QString, QString>> enter; // column -> next column on Enter
    FeeTotal total;
    QStringList presets; // date columns set to today on every new row of an add opening
    // Creates the editor over the kind's shared dataset; the opener sets the mode.
    EditorDialog *(*editor)(frmdata &data, QWidget *parent) = nullptr;

    // Expense register and query.
    QList<GridColumn> registerColumns; // the register's grid: display formats and title buttons
    QStringList queryColumns;          // the query's grid: no display formats, every title sorts
    QString registerSql;               // every row, by date: the register's reload
    QString querySql;                  // one plate's rows of a period: p1, p2 dates, p3 plate

    // Expense totals and statistics.
    QString summedColumn; // the amount a period total adds up
    QString historyText;  // what describes a record in a vehicle's history (an expression); empty for none
    // Where the editor computes no total but the total follows from the row (parking: the
    // count times the unit price), how a row that comes without its total gets one.
    FeeTotal derivedTotal = {};

    // The total that follows from a row's other columns: the editor's, else derivedTotal.
    const FeeTotal &totalOfParts() const { return total.rule != FeeTotalRule::None ? total : derivedTotal; }

    Dataset &datasetOf(frmdata &data) const;
    DataSource &sourceOf(frmdata &data) const;
    // Sets the preset columns of the current new row to today.
    void applyPresets(Dataset &ds) const;
    // The whole opener protocol: insert or edit state, editor, mode, presets, modal showing.
    void openEditor(frmdata &data, EditorDialog::Mode mode, QWidget *parent) const;
};

// The nine kinds in tab order.
const QList<FeeKindInfo> &feeKinds();
const FeeKindInfo &feeKind(FeeKind kind);
// By key, form name or table name; null when unknown.
const FeeKindInfo *findFeeKind(const QString &name);
