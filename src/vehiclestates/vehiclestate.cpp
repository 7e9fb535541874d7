/*
 * Implements the vehicle state rule twice. One form is SQL: a correlated subquery that can be
 * placed inside other statements. The other is C++, working over a vehicle's changes read from
 * 车辆状态. Both take the latest change dated on or before the day, let the higher entry number win a
 * tie on the same date, and default to in use. Plate lists for new records are built from the SQL
 * form, and offerPlates refills a drop-down from it whenever its show-all action is toggled.
 */
#include "vehiclestate.h"
#include "datetime.h"
#include "dataset.h"
#include "dbcontrols.h"

#include <QAction>
#include <QLineEdit>
#include <QStyle>
#include <algorithm>

namespace vehiclestate {

const QStringList &states()
{
    static const QStringList list{InUse, LaidUp, Scrapped};
    return list;
}

QString inUseSql(const QString &plateExpr, const QString &dayExpr)
{
    // The latest change on or before the day; none means the vehicle was never taken out.
    return QStringLiteral("coalesce((select s.状态 from 车辆状态 s where s.车牌号码 = %1 and s.日期 < (%2) + 1.0 "
                          "order by s.日期 desc, s.编号 desc limit 1), '在用') = '在用'")
        .arg(plateExpr, dayExpr);
}

QString inUseTodaySql(const QString &plateExpr)
{
    // The day number is written into the statement as an integer literal, so the text of the
    // statement changes from day to day.
    return inUseSql(plateExpr, QString::number(qint64(days::today())));
}

QString stateOn(const std::vector<Change> &changes, const QDate &day)
{
    const Change *latest = nullptr;
    for (const Change &c : changes) {
        // Changes with an invalid date are skipped, as are changes after the day.
        if (!c.date.isValid() || c.date > day)
            continue;
        // A tie on date goes to the higher id, so the input does not need to be sorted.
        if (!latest || c.date > latest->date || (c.date == latest->date && c.id > latest->id))
            latest = &c;
    }
    return latest ? latest->state : InUse;
}

bool inUse(const std::vector<Change> &changes, const QDate &day)
{
    return stateOn(changes, day) == InUse;
}

std::vector<Change> history(Connection &connection, const QString &plate)
{
    Dataset q(&connection, QStringLiteral("qrystates"));
    q.setSql(QStringLiteral("select 日期, 状态, 编号 from 车辆状态 where 车牌号码 = :plate order by 日期, 编号"));
    q.setParam(QStringLiteral("plate"), plate);
    q.open();
    std::vector<Change> out;
    for (q.first(); !q.eof(); q.next())
        out.push_back({days::toDateTime(q.field(0).asFloat()).date(), q.field(1).asString(), qint64(q.field(2).asFloat())});
    return out;
}

QString current(Connection &connection, const QString &plate)
{
    return stateOn(history(connection, plate), QDate::currentDate());
}

QString platesSql(bool all)
{
    if (all)
        return QStringLiteral("select 车牌号码 from 车辆登记");
    // In the register's own order, as the unfiltered list comes, whatever the engine's plan.
    return QStringLiteral("select 车牌号码 from 车辆登记 where ") + inUseTodaySql(QStringLiteral("车辆登记.车牌号码"))
           + QStringLiteral(" order by rowid");
}

QStringList outOfUse(Connection &connection, const QDate &day)
{
    Dataset q(&connection, QStringLiteral("qryoutofuse"));
    // Only plates found in 车辆状态 are examined, because a plate without any change is in use.
    q.setSql(QStringLiteral("select distinct c.车牌号码 from 车辆状态 c where c.车牌号码 is not null and not (%1)")
                 .arg(inUseSql(QStringLiteral("c.车牌号码"), QStringLiteral(":day"))));
    q.setParam(QStringLiteral("day"), days::fromDate(day));
    q.open();
    QStringList out;
    for (int p = 0; p < q.recordCount(); ++p)
        out << q.valueAt(p, 0).toString();
    return out;
}

QAction *offerPlates(DbComboBox *plates, Dataset &lookup)
{
    auto *all = new QAction(plates->style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("显示全部"),
                            plates);
    all->setObjectName(QStringLiteral("显示全部"));
    all->setCheckable(true);
    all->setToolTip(QStringLiteral("显示全部车辆，包括停用和报废的"));
    const auto fill = [plates, &lookup](bool everyVehicle) {
        // The typed or chosen plate stays as it is.
        const QString text = plates->currentText();
        lookup.close();
        lookup.setSql(platesSql(everyVehicle));
        lookup.open();
        QStringList items;
        for (int i = 0; i < lookup.recordCount(); ++i)
            items << lookup.valueAt(i, 0).toString();
        // Signals are blocked so that replacing the items and text does not notify listeners of
        // the box.
        const QSignalBlocker quiet(plates);
        plates->setItems(items);
        // The index comes from the list, or is -1 if the plate is not in it. The edit text then
        // restores a plate missing from the list, such as a scrapped vehicle's.
        plates->setCurrentIndex(plates->findText(text));
        plates->setEditText(text);
    };
    // Starts with the vehicles in use, which matches the action starting unchecked.
    fill(false);
    if (QLineEdit *edit = plates->lineEdit())
        edit->addAction(all, QLineEdit::TrailingPosition);
    // toggled passes the checked state straight to fill as everyVehicle.
    QObject::connect(all, &QAction::toggled, plates, fill);
    return all;
}

} // namespace vehiclestate
