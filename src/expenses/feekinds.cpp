/*
 * Defines the nine expense kinds as one static list. Each entry gives the kind's table, the
 * frmdata dataset and source it shares, its editor fields, Enter links, live total, date presets,
 * editor factory, register and query columns, SQL and summed column. Callers reach the list
 * through feeKinds, feeKind and findFeeKind, and feeKind indexes it by the enum value. feeTotalOf
 * computes the sums and products the editors write. Two static registrations hand the tables and
 * summed columns, and the monthly-sum steps, to the schema upgrade.
 */
#include "feekinds.h"
#include "keptsums.h"
#include "datamodule.h"
#include "datetime.h"
#include "feeeditor.h"
#include "schemaupgrade.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using F = FeeField;
using C = FeeControl;

// Road-maintenance fees and annual inspection share their fields.
QList<FeeField> unitFields()
{
    // Each entry is label, bound column and control; the list order is the editor's tab order, and
    // both kinds place these fields through their screenRows.
    return {
        F{u"车牌号码"_s, u"车牌号码"_s, C::Plate},
        F{u"使用单位"_s, u"使用单位"_s, C::Text},
        F{u"登记单位"_s, u"登记单位"_s, C::Text},
        F{u"金额"_s, u"金额"_s, C::Text},
        F{u"备注"_s, u"备注"_s, C::Memo},
        F{u"日期"_s, u"日期"_s, C::Date},
    };
}

// Links each column to the next, so Enter walks the list in order: {a, b, c} gives (a, b) and (b,
// c). Fewer than two columns give no links, and the last column gets no outgoing link, so
// FeeEditor stops Enter there unless it is a memo.
QList<std::pair<QString, QString>> chainOf(const QStringList &columns)
{
    QList<std::pair<QString, QString>> links;
    for (qsizetype i = 0; i + 1 < columns.size(); ++i)
        links.append({columns[i], columns[i + 1]});
    return links;
}

// Car washes and parking: the same layout with a different count column.
QList<FeeField> countFields(const QString &count)
{
    // The count column serves as both label and bound column; of the two kinds using this list,
    // only washes compute the total live.
    return {
        F{u"车牌号码"_s, u"车牌号码"_s, C::Plate},
        F{count, count, C::Text},
        F{u"单价金额"_s, u"单价金额"_s, C::Text},
        F{u"合计金额"_s, u"合计金额"_s, C::Text},
        F{u"备注"_s, u"备注"_s, C::Memo},
        F{u"日期"_s, u"日期"_s, C::Date},
    };
}

// Twenty-eight fields: the plate, ten part names, ten amounts, then the rest. This order is the
// tab order, so Tab runs down all names before the amounts, while repairChain's Enter path
// alternates name and amount.
QList<FeeField> repairFields()
{
    QList<FeeField> fields{F{u"车牌号码"_s, u"车牌号码"_s, C::Plate}};
    for (int i = 1; i <= 10; ++i)
        fields.append(F{u"零件名称"_s, u"零件名称"_s + QString::number(i), C::Text});
    for (int i = 1; i <= 10; ++i)
        fields.append(F{u"金额"_s, u"金额"_s + QString::number(i), C::Text});
    // 合计金额 is the label and 合计 the column; 备注 is plain text here, not a memo, so Enter stops in it
    // instead of starting a new line.
    fields << F{u"工时费"_s, u"工时费"_s, C::Text} << F{u"合计金额"_s, u"合计"_s, C::Text}
           << F{u"备注"_s, u"备注"_s, C::Text} << F{u"经手人"_s, u"经手人"_s, C::Text}
           << F{u"日期"_s, u"日期"_s, C::Date} << F{u"作业项目"_s, u"作业项目"_s, C::Text}
           << F{u"里程表读数"_s, u"里程表读数"_s, C::Text};
    return fields;
}

// The eleven money columns summed into 合计: 金额1 to 金额10, then 工时费. Parts of 120 and 35.5 with
// labour 50 and the rest empty give 205.5.
QStringList repairAmounts()
{
    QStringList amounts;
    for (int i = 1; i <= 10; ++i)
        amounts << u"金额"_s + QString::number(i);
    return amounts << u"工时费"_s;
}

// Builds the Enter path across the parts table row by row (plate, 零件名称1, 金额1, …, 金额10, 工时费, 经手人,
// 备注), 23 links. It then also sends 作业项目 and 里程表读数 on to 经手人. 合计 and 日期 get no link, so Enter
// stays in them.
QList<std::pair<QString, QString>> repairChain()
{
    QStringList order{u"车牌号码"_s};
    for (int i = 1; i <= 10; ++i)
        order << u"零件名称"_s + QString::number(i) << u"金额"_s + QString::number(i);
    order << u"工时费"_s << u"经手人"_s << u"备注"_s;
    auto links = chainOf(order);
    links.append({u"作业项目"_s, u"经手人"_s});
    links.append({u"里程表读数"_s, u"经手人"_s});
    return links;
}

// One factory per kind as a plain function, so its address fits the kind's editor pointer without
// captured state; it builds a generic FeeEditor laid out from the kind's screenRows.
template <FeeKind K>
EditorDialog *simpleEditor(frmdata &data, QWidget *parent)
{
    return new FeeEditor(feeKind(K), data, parent);
}

// Repairs need their own subclass: their screenRows are empty, so FeeEditor lays out nothing,
// frmfeefixadd places the parts table itself, and it also acts on a posted row.
EditorDialog *repairEditor(frmdata &data, QWidget *parent)
{
    return new frmfeefixadd(data, parent);
}

// Register columns: every title sorts, the money columns show "￥0.00".
GridColumn column(const QString &field, int width = 80, const QString &format = {})
{
    GridColumn c(field, {}, width, true);
    c.displayFormat = format;
    return c;
}

GridColumn money(const QString &field)
{
    return column(field, 80, u"￥0.00"_s);
}

QStringList fieldsOf(const QList<GridColumn> &columns)
{
    // Keeps the column order, so a query lists the same fields in the same order as the matching
    // register grid.
    QStringList fields;
    for (const GridColumn &c : columns)
        fields << c.field;
    return fields;
}

// Repairs: the date and plate, ten parts with their amounts, then the totals and the rest.
QList<GridColumn> repairColumns(bool withJob)
{
    // Without the job columns there are 26: date and plate, 20 for the parts, then four. withJob
    // appends 作业项目 and 里程表读数 for 28; the register passes true and the query list false, so queries
    // omit those two.
    QList<GridColumn> columns{column(u"日期"_s), column(u"车牌号码"_s)};
    for (int i = 1; i <= 10; ++i)
        columns << column(u"零件名称"_s + QString::number(i), 90) << money(u"金额"_s + QString::number(i));
    columns << money(u"工时费"_s) << money(u"合计"_s) << column(u"经手人"_s) << column(u"备注"_s, 150);
    if (withJob)
        columns << column(u"作业项目"_s, 120) << column(u"里程表读数"_s);
    return columns;
}

// Road-maintenance fees and annual inspection.
QList<GridColumn> unitColumns()
{
    return {column(u"日期"_s), column(u"车牌号码"_s), column(u"使用单位"_s, 120), column(u"登记单位"_s, 120),
            money(u"金额"_s), column(u"备注"_s, 150)};
}

// Car washes and parking.
QList<GridColumn> countColumns(const QString &count)
{
    return {column(u"日期"_s), column(u"车牌号码"_s), column(count), money(u"单价金额"_s), money(u"合计金额"_s),
            column(u"备注"_s, 150)};
}

// Fuel: the quantities show two decimals.
QList<GridColumn> fuelColumns()
{
    // 厂内加油量 is the column; the editor labels it 厂内加油.
    return {column(u"日期"_s), column(u"车牌号码"_s), money(u"金额"_s), column(u"外购油量"_s, 80, u"0.00"_s),
            column(u"厂内加油量"_s, 80, u"0.00"_s), column(u"备注"_s, 150), column(u"经手人"_s)};
}

// Insurance: the company first, then the period of cover.
QList<GridColumn> insuranceColumns()
{
    // The columns are 日期 and 出保时间; the editor labels them 入保日期 and 出保日期.
    return {column(u"保险公司"_s, 120), column(u"日期"_s), column(u"出保时间"_s), column(u"车牌号码"_s),
            money(u"金额"_s), column(u"备注"_s, 150)};
}

// Road and bridge tolls: the plate first.
QList<GridColumn> tollColumns()
{
    // 路线名称 is the column; the editor labels it 线路名称.
    return {column(u"车牌号码"_s), column(u"日期"_s), money(u"费用金额"_s), column(u"路线名称"_s, 120),
            column(u"经手人"_s), column(u"备注"_s, 150)};
}

// Other expenses.
QList<GridColumn> otherColumns()
{
    return {column(u"日期"_s), column(u"车牌号码"_s), column(u"费用名称"_s, 120), money(u"费用金额"_s),
            column(u"经手人"_s), column(u"备注"_s, 150)};
}

QList<FeeKindInfo> buildKinds()
{
    // Each kind's confirmFailure takes one of these: the repair and fuel kinds the date message,
    // the other seven the system one.
    const QString dateFailure = u"日期格式不对"_s;
    const QString systemFailure = u"系统错误"_s;
    // Most kinds preset only 日期 to today when a row starts; insurance presets both its start and
    // end dates.
    const QStringList today{u"日期"_s};
    // Entries must stay in the enum's order, since feeKind reads at(int(kind)). In each total, the
    // second list holds the terms read into the result and the third the columns whose edits
    // recompute it. Repairs sum their eleven amounts and washes multiply count by unit price.
    // Parking computes nothing live but carries the same product as derivedTotal. A kind's title
    // may differ from its table, as for the last kind.
    return {
        {
            .kind = FeeKind::Fix,
            .key = u"fix"_s,
            .table = u"维修费用"_s,
            .title = u"维修费用"_s,
            .dataset = &frmdata::qryfeefix,
            .source = &frmdata::dsfeefix,
            .form = u"frmfeefixadd"_s,
            .caption = u"维修费用"_s,
            .confirmFailure = dateFailure,
            .fields = repairFields(),
            .screenRows = {},
            .enter = repairChain(),
            .total = {FeeTotalRule::Sum, repairAmounts(),
                      repairAmounts() << u"作业项目"_s << u"里程表读数"_s, u"合计"_s},
            .presets = today,
            .editor = &repairEditor,
            .registerColumns = repairColumns(true),
            .queryColumns = fieldsOf(repairColumns(false)),
            .registerSql = u"select * from 维修费用 order by 日期"_s,
            .querySql = u"select * from 维修费用 where 日期 between :p1 and :p2 and 车牌号码=:p3 "_s,
            .summedColumn = u"合计"_s,
            .historyText = u"coalesce(作业项目, 零件名称1)"_s,
        },
        {
            .kind = FeeKind::Fuel,
            .key = u"fuel"_s,
            .table = u"燃料费用"_s,
            .title = u"燃料费用"_s,
            .dataset = &frmdata::qryfeefuel,
            .source = &frmdata::dsfeefuel,
            .form = u"frmfeefueladd"_s,
            .caption = u"燃料费用"_s,
            .confirmFailure = dateFailure,
            .fields = {
                F{u"车牌号码"_s, u"车牌号码"_s, C::Plate},
                F{u"金额"_s, u"金额"_s, C::Text},
                F{u"外购油量"_s, u"外购油量"_s, C::Text},
                F{u"备注"_s, u"备注"_s, C::Memo},
                F{u"经手人"_s, u"经手人"_s, C::Text},
                F{u"日期"_s, u"日期"_s, C::Date},
                F{u"厂内加油"_s, u"厂内加油量"_s, C::Number},
            },
            .screenRows = {{u"日期"_s, u"车牌号码"_s}, {u"金额"_s, u"外购油量"_s},
                           {u"厂内加油量"_s, u"经手人"_s}, {u"备注"_s}},
            .enter = chainOf({u"车牌号码"_s, u"金额"_s, u"外购油量"_s, u"厂内加油量"_s, u"经手人"_s, u"备注"_s}),
            .total = {},
            .presets = today,
            .editor = &simpleEditor<FeeKind::Fuel>,
            .registerColumns = fuelColumns(),
            .queryColumns = fieldsOf(fuelColumns()),
            .registerSql = u"select * from 燃料费用 order by 日期"_s,
            .querySql = u"select * from 燃料费用 where 日期 between :p1 and :p2 and 车牌号码=:p3 "_s,
            .summedColumn = u"金额"_s,
            .historyText = {},
        },
        {
            .kind = FeeKind::Wash,
            .key = u"wash"_s,
            .table = u"洗车费用"_s,
            .title = u"洗车费用"_s,
            .dataset = &frmdata::qryfeewash,
            .source = &frmdata::dsfeewash,
            .form = u"frmfeewashadd"_s,
            .caption = u"洗车费用"_s,
            .confirmFailure = systemFailure,
            .fields = countFields(u"洗车次数"_s),
            .screenRows = {{u"日期"_s, u"车牌号码"_s}, {u"洗车次数"_s, u"单价金额"_s}, {u"合计金额"_s}, {u"备注"_s}},
            .enter = chainOf({u"车牌号码"_s, u"洗车次数"_s, u"单价金额"_s, u"合计金额"_s, u"备注"_s}),
            .total = {FeeTotalRule::Product, {u"洗车次数"_s, u"单价金额"_s}, {u"洗车次数"_s, u"单价金额"_s},
                      u"合计金额"_s},
            .presets = today,
            .editor = &simpleEditor<FeeKind::Wash>,
            .registerColumns = countColumns(u"洗车次数"_s),
            .queryColumns = fieldsOf(countColumns(u"洗车次数"_s)),
            .registerSql = u"select * from 洗车费用 order by 日期"_s,
            .querySql = u"select * from 洗车费用 where 日期 between :p1 and :p2 and 车牌号码=:p3 "_s,
            .summedColumn = u"合计金额"_s,
            .historyText = {},
        },
        {
            .kind = FeeKind::Road,
            .key = u"road"_s,
            .table = u"养路费用"_s,
            .title = u"养路费用"_s,
            .dataset = &frmdata::qryfeeroad,
            .source = &frmdata::dsfeeroad,
            .form = u"frmfeeroadadd"_s,
            .caption = u"养路费用"_s,
            .confirmFailure = systemFailure,
            .fields = unitFields(),
            .screenRows = {{u"日期"_s, u"车牌号码"_s}, {u"使用单位"_s}, {u"登记单位"_s}, {u"金额"_s}, {u"备注"_s}},
            .enter = chainOf({u"车牌号码"_s, u"使用单位"_s, u"登记单位"_s, u"金额"_s, u"备注"_s}),
            .total = {},
            .presets = today,
            .editor = &simpleEditor<FeeKind::Road>,
            .registerColumns = unitColumns(),
            .queryColumns = fieldsOf(unitColumns()),
            .registerSql = u"select * from 养路费用 order by 日期"_s,
            .querySql = u"select * from 养路费用 where 日期 between :p1 and :p2 and 车牌号码=:p3 "_s,
            .summedColumn = u"金额"_s,
            .historyText = u"使用单位"_s,
        },
        {
            .kind = FeeKind::Parking,
            .key = u"parking"_s,
            .table = u"停车费用"_s,
            .title = u"停车费用"_s,
            .dataset = &frmdata::qryfeeparking,
            .source = &frmdata::dsfeeparking,
            .form = u"frmfeeparkingadd"_s,
            .caption = u"停车费用"_s,
            .confirmFailure = systemFailure,
            .fields = countFields(u"停车次数"_s),
            .screenRows = {{u"日期"_s, u"车牌号码"_s}, {u"停车次数"_s, u"单价金额"_s}, {u"合计金额"_s}, {u"备注"_s}},
            .enter = chainOf({u"车牌号码"_s, u"停车次数"_s, u"单价金额"_s, u"合计金额"_s, u"备注"_s}),
            .total = {},
            .presets = today,
            .editor = &simpleEditor<FeeKind::Parking>,
            .registerColumns = countColumns(u"停车次数"_s),
            .queryColumns = fieldsOf(countColumns(u"停车次数"_s)),
            .registerSql = u"select * from 停车费用 order by 日期"_s,
            .querySql = u"select * from 停车费用 where 日期 between :p1 and :p2 and 车牌号码=:p3 "_s,
            .summedColumn = u"合计金额"_s,
            .historyText = u"停车次数"_s,
            .derivedTotal = {FeeTotalRule::Product, {u"停车次数"_s, u"单价金额"_s}, {}, u"合计金额"_s},
        },
        {
            .kind = FeeKind::Insurance,
            .key = u"insurance"_s,
            .table = u"保险费用"_s,
            .title = u"保险费用"_s,
            .dataset = &frmdata::qryfeeinsurance,
            .source = &frmdata::dsfeeinsurance,
            .form = u"frmfeeinsuranceadd"_s,
            .caption = u"保险费用"_s,
            .confirmFailure = systemFailure,
            .fields = {
                F{u"车牌号码"_s, u"车牌号码"_s, C::Plate},
                F{u"保险公司"_s, u"保险公司"_s, C::Text},
                F{u"金额"_s, u"金额"_s, C::Text},
                F{u"备注"_s, u"备注"_s, C::Memo},
                F{u"入保日期"_s, u"日期"_s, C::Date},
                F{u"出保日期"_s, u"出保时间"_s, C::Date},
            },
            .screenRows = {{u"车牌号码"_s, u"保险公司"_s}, {u"日期"_s, u"出保时间"_s}, {u"金额"_s}, {u"备注"_s}},
            // Enter stops in 入保日期: a date edit never moves on.
            .enter = {{u"车牌号码"_s, u"保险公司"_s}, {u"保险公司"_s, u"日期"_s}, {u"金额"_s, u"备注"_s}},
            .total = {},
            .presets = {u"日期"_s, u"出保时间"_s},
            .editor = &simpleEditor<FeeKind::Insurance>,
            .registerColumns = insuranceColumns(),
            .queryColumns = fieldsOf(insuranceColumns()),
            .registerSql = u"select * from 保险费用 order by 日期"_s,
            .querySql = u"select * from 保险费用 where 日期 between :p1 and :p2 and 车牌号码=:p3 "_s,
            .summedColumn = u"金额"_s,
            .historyText = u"保险公司"_s,
        },
        {
            .kind = FeeKind::Check,
            .key = u"check"_s,
            .table = u"年审费用"_s,
            .title = u"年审费用"_s,
            .dataset = &frmdata::qryfeecheck,
            .source = &frmdata::dsfeecheck,
            .form = u"frmfeecheckadd"_s,
            .caption = u"年审费用"_s,
            .confirmFailure = systemFailure,
            .fields = unitFields(),
            .screenRows = {{u"日期"_s, u"车牌号码"_s}, {u"使用单位"_s}, {u"登记单位"_s}, {u"金额"_s}, {u"备注"_s}},
            .enter = chainOf({u"车牌号码"_s, u"使用单位"_s, u"登记单位"_s, u"金额"_s, u"备注"_s}),
            .total = {},
            .presets = today,
            .editor = &simpleEditor<FeeKind::Check>,
            .registerColumns = unitColumns(),
            .queryColumns = fieldsOf(unitColumns()),
            .registerSql = u"select * from 年审费用 order by 日期"_s,
            .querySql = u"select * from 年审费用 where 日期 between :p1 and :p2 and 车牌号码=:p3 "_s,
            .summedColumn = u"金额"_s,
            .historyText = u"登记单位"_s,
        },
        {
            .kind = FeeKind::Roading,
            .key = u"roading"_s,
            .table = u"路桥费用"_s,
            .title = u"路桥费用"_s,
            .dataset = &frmdata::qryfeeroading,
            .source = &frmdata::dsfeeroading,
            .form = u"frmfeeroadingadd"_s,
            .caption = u"路桥费用"_s,
            .confirmFailure = systemFailure,
            .fields = {
                F{u"车牌号码"_s, u"车牌号码"_s, C::Plate},
                F{u"费用金额"_s, u"费用金额"_s, C::Text},
                F{u"线路名称"_s, u"路线名称"_s, C::Text},
                F{u"经手人"_s, u"经手人"_s, C::Text},
                F{u"备注"_s, u"备注"_s, C::Memo},
                F{u"日期"_s, u"日期"_s, C::Date},
            },
            .screenRows = {{u"日期"_s, u"车牌号码"_s}, {u"费用金额"_s}, {u"路线名称"_s}, {u"经手人"_s}, {u"备注"_s}},
            .enter = chainOf({u"车牌号码"_s, u"费用金额"_s, u"路线名称"_s, u"经手人"_s, u"备注"_s}),
            .total = {},
            .presets = today,
            .editor = &simpleEditor<FeeKind::Roading>,
            .registerColumns = tollColumns(),
            .queryColumns = fieldsOf(tollColumns()),
            .registerSql = u"select * from 路桥费用 order by 日期"_s,
            .querySql = u"select * from 路桥费用 where 日期 between :p1 and :p2 and 车牌号码=:p3 "_s,
            .summedColumn = u"费用金额"_s,
            .historyText = u"路线名称"_s,
        },
        {
            .kind = FeeKind::Other,
            .key = u"other"_s,
            .table = u"其它费用"_s,
            .title = u"其他费用"_s,
            .dataset = &frmdata::qryfeeother,
            .source = &frmdata::dsfeeother,
            .form = u"frmfeeotheradd"_s,
            .caption = u"其他费用"_s,
            .confirmFailure = systemFailure,
            .fields = {
                F{u"车牌号码"_s, u"车牌号码"_s, C::Plate},
                F{u"费用名称"_s, u"费用名称"_s, C::Text},
                F{u"费用金额"_s, u"费用金额"_s, C::Text},
                F{u"经手人"_s, u"经手人"_s, C::Text},
                F{u"备注"_s, u"备注"_s, C::Memo},
                F{u"日期"_s, u"日期"_s, C::Date},
            },
            .screenRows = {{u"日期"_s, u"车牌号码"_s}, {u"费用名称"_s, u"费用金额"_s}, {u"经手人"_s}, {u"备注"_s}},
            .enter = chainOf({u"车牌号码"_s, u"费用名称"_s, u"费用金额"_s, u"经手人"_s, u"备注"_s}),
            .total = {},
            .presets = today,
            .editor = &simpleEditor<FeeKind::Other>,
            .registerColumns = otherColumns(),
            .queryColumns = fieldsOf(otherColumns()),
            .registerSql = u"select * from 其它费用 order by 日期"_s,
            .querySql = u"select * from 其它费用 where 日期 between :p1 and :p2 and 车牌号码=:p3 "_s,
            .summedColumn = u"费用金额"_s,
            .historyText = u"费用名称"_s,
        },
    };
}

} // namespace

// Empty terms count as 0 in both rules, so one empty factor makes a product 0, while an empty sum
// term adds nothing. An empty list gives 1 for a product and 0 for a sum; any other rule leaves 0.
// Three washes at 12.5 give 37.5.
double feeTotalOf(FeeTotalRule rule, const QList<std::optional<double>> &terms)
{
    double total = 0;
    if (rule == FeeTotalRule::Product) {
        // The product is accumulated in long double and narrowed to double once at the end.
        long double product = 1;
        for (const std::optional<double> &term : terms)
            product *= static_cast<long double>(term.value_or(0));
        total = double(product);
    } else if (rule == FeeTotalRule::Sum) {
        for (const std::optional<double> &term : terms)
            total += term.value_or(0);
    }
    // Round-trips the result through the text form the editor writes, so the returned number
    // equals what that text reads back as.
    double written = total;
    parseNumber(formatGeneral(total), written);
    return written;
}

// The upgrade list in core gives every kind's table the index its totals read; it learns
// the tables and summed columns from here. Made while the program's static objects are built.
const bool summedTablesRegistered = schemaupgrade::registerSummedTables([] {
    // One (table, summed column) pair per kind, nine in all, in the list's order; the list itself
    // is built on feeKinds' first call, whoever makes it.
    QList<schemaupgrade::SummedTable> tables;
    for (const FeeKindInfo &k : feeKinds())
        tables.append({k.table, k.summedColumn});
    return tables;
});

// The monthly sums' triggers come after the indexes, generated from the same kinds.
const bool keptSumsRegistered = schemaupgrade::registerSteps(keptsums::steps);

const QList<FeeKindInfo> &feeKinds()
{
    // A function-local static, built once on the first call and kept for the program's life, so
    // the references feeKind and findFeeKind hand out, such as an editor's kind, stay valid.
    static const QList<FeeKindInfo> kinds = buildKinds();
    return kinds;
}

const FeeKindInfo &feeKind(FeeKind kind)
{
    // The enum value is the list position, so only values 0 to 8 are in range for at().
    return feeKinds().at(int(kind));
}

const FeeKindInfo *findFeeKind(const QString &name)
{
    // First match in list order across key, form name and table, so "fix", "frmfeefixadd" and
    // "维修费用" all give the repair kind; 其他费用 matches nothing because that kind's table is 其它费用.
    for (const FeeKindInfo &k : feeKinds())
        if (k.key == name || k.form == name || k.table == name)
            return &k;
    return nullptr;
}

Dataset &FeeKindInfo::datasetOf(frmdata &data) const
{
    // dataset is a pointer to a frmdata member, so every editor of a kind opened on the same
    // frmdata works on that one shared dataset.
    return data.*dataset;
}

DataSource &FeeKindInfo::sourceOf(frmdata &data) const
{
    return data.*source;
}

void FeeKindInfo::applyPresets(Dataset &ds) const
{
    // Every preset column gets today's date at midnight, replacing any value; insurance's 出保时间
    // therefore also starts as today.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    for (const QString &column : presets)
        ds.fieldByName(column).setValue(today);
}

void FeeKindInfo::openEditor(frmdata &data, EditorDialog::Mode mode, QWidget *parent) const
{
    Dataset &ds = datasetOf(data);
    // Hands EditorDialog::open a factory for this kind's editor and a callback that presets a new
    // row; both capture locals by reference, so they are usable only while this call runs.
    EditorDialog::open(ds, mode, [&] { return editor(data, parent); }, [&] { applyPresets(ds); });
}
