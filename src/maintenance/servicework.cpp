/*
 * Writes the maintenance plans: it stores next-due dates, records completed services and copies
 * items onto a vehicle's plans. It also offers these from a new vehicle or a repair's work text.
 * Every stored next date is made by nextDate, so the 下次日期 read by the due statements agrees with
 * judge. complete guards its update with the last date and reading the caller read. When two desks
 * record the same plan, only one update lands and the other gets a Conflict DbError. The offer
 * functions run inside prompts::guarded and ask a question before they write.
 */
#include "servicework.h"
#include "connection.h"
#include "dataset.h"
#include "dberror.h"
#include "datetime.h"
#include "servicedue.h"
#include "prompts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cmath>

namespace maintenance {

namespace {

// An invalid date gives null, so clearing a next date writes null rather than a day number.
QVariant dayValue(const QDate &date)
{
    return date.isValid() ? QVariant(days::fromDate(date)) : QVariant();
}

} // namespace

// Works on the dataset's current record only. The next date is written as a midnight date-time,
// and only when it differs from what the field holds.
void fillNextDate(Dataset &plans)
{
    const QDate next = nextDate(plans.fieldByName(QStringLiteral("上次日期")).value(),
                                plans.fieldByName(QStringLiteral("间隔月数")).value());
    Field &f = plans.fieldByName(QStringLiteral("下次日期"));
    const QVariant wanted = next.isValid() ? QVariant(QDateTime(next, QTime(0, 0))) : QVariant();
    if (f.value() != wanted)
        f.setValue(wanted);
}

// Reads every plan first, then updates, in one transaction, only the rows whose stored value is
// off. A row is rewritten when its day differs, or when it holds a fraction of a day (45000.5 for
// day 45000), so each stored next date ends as a whole day number.
void fillNextDates(Connection &connection)
{
    Dataset q(&connection, QStringLiteral("qryplans"));
    q.setSql(QStringLiteral("select 编号, 上次日期, 间隔月数, 下次日期 from 保养计划"));
    q.open();
    connection.inTransaction([&] {
        for (int p = 0; p < q.recordCount(); ++p) {
            const QDate next = nextDate(q.valueAt(p, 1), q.valueAt(p, 2));
            const QVariant stored = q.valueAt(p, 3);
            const QDate was = stored.isNull() ? QDate() : days::toDateTime(std::floor(stored.toDouble())).date();
            if (next == was && !(next.isValid() && stored.toDouble() != days::fromDate(next)))
                continue;
            connection.execute(QStringLiteral("update 保养计划 set 下次日期 = :next where 编号 = :id"),
                               {{QStringLiteral("next"), dayValue(next)}, {QStringLiteral("id"), q.valueAt(p, 0)}});
        }
    });
}

// The re-read, the check, the guarded update and the history insert all run inside one
// transaction.
void complete(Connection &connection, const Service &service)
{
    connection.inTransaction([&] {
        Dataset row(&connection, QStringLiteral("qryplan"));
        row.setSql(QStringLiteral("select 车牌号码, 项目名称, 间隔月数, 上次日期, 上次里程 from 保养计划 where 编号 = :id"));
        row.setParam(QStringLiteral("id"), service.plan);
        row.open();
        // Date-times are compared as day numbers, so a stored date-time can equal a bound day
        // number.
        const auto number = [](const QVariant &v) {
            return v.typeId() == QMetaType::QDateTime ? days::fromDateTime(v.toDateTime()) : v.toDouble();
        };
        // Two nulls count as the same, and a null never matches a value.
        const auto same = [&](const QVariant &now, const QVariant &read) {
            if (now.isNull() || read.isNull())
                return now.isNull() == read.isNull();
            return number(now) == number(read);
        };
        // A missing plan row and a changed last date or reading are reported alike, as a service
        // another desk has already recorded.
        if (row.isEmpty() || !same(row.valueAt(0, 3), service.readDate) || !same(row.valueAt(0, 4), service.readKm))
            throw DbError(QStringLiteral("另一台电脑已记录了这次保养。"),
                          DbError::Kind::Conflict);
        const QVariant km = service.km ? QVariant(*service.km) : QVariant();
        // The next date counts from the service's own date, using the month interval as the plan
        // holds it now.
        const QDate next = nextDate(days::fromDate(service.date), row.valueAt(0, 2));
        // Changed only where it still holds what was read: of two desks, one records the service.
        QString sql = QStringLiteral("update 保养计划 set 上次日期 = :date, 上次里程 = :km, 下次日期 = :next where 编号 = :id");
        QVariantMap params{{QStringLiteral("date"), days::fromDate(service.date)},
                           {QStringLiteral("km"), km},
                           {QStringLiteral("next"), dayValue(next)},
                           {QStringLiteral("id"), service.plan}};
        // A null read value needs "is null", because "= null" is never true. Each non-null value
        // adds its own parameter.
        const auto guard = [&](const QString &column, const QString &name, const QVariant &value) {
            if (value.isNull()) {
                sql += QStringLiteral(" and %1 is null").arg(column);
            } else {
                sql += QStringLiteral(" and %1 = :%2").arg(column, name);
                params.insert(name, value);
            }
        };
        // The stored values are passed in the same numeric form that same compared them in.
        const auto stored = [&](int column) { return row.isNullAt(0, column) ? QVariant() : QVariant(number(row.valueAt(0, column))); };
        guard(QStringLiteral("上次日期"), QStringLiteral("readdate"), stored(3));
        guard(QStringLiteral("上次里程"), QStringLiteral("readkm"), stored(4));
        connection.execute(sql, params);
        // Any count other than 1 means the row changed between the read and the update.
        if (connection.changes() != 1)
            throw DbError(QStringLiteral("另一台电脑已记录了这次保养。"),
                          DbError::Kind::Conflict);
        // The plate and item name are copied from the plan row as read, so the history row carries
        // its own copy of them.
        connection.execute(QStringLiteral("insert into 保养记录 (计划编号, 车牌号码, 项目名称, 日期, 里程, 备注) "
                                          "values (:plan, :plate, :item, :date, :km, :note)"),
                           {{QStringLiteral("plan"), service.plan},
                            {QStringLiteral("plate"), row.valueAt(0, 0)},
                            {QStringLiteral("item"), row.valueAt(0, 1)},
                            {QStringLiteral("date"), days::fromDate(service.date)},
                            {QStringLiteral("km"), km},
                            {QStringLiteral("note"), service.note.isEmpty() ? QVariant() : QVariant(service.note)}});
    });
}

// Copies each item meant for every vehicle type (blank or null 车辆类型) or for this type, unless the
// vehicle already has a plan of that name. Each copy keeps the item's intervals and advances, is
// unpaused and has no last service, so judge makes it Due at once. Returns the count added; a
// repeated call adds only items that have appeared since.
int offerPlans(Connection &connection, const QString &plate, const QString &vehicleType)
{
    int added = 0;
    connection.inTransaction([&] {
        Dataset items(&connection, QStringLiteral("qryitems"));
        items.setSql(QStringLiteral("select 项目名称, 间隔公里, 间隔月数, 提前公里, 提前天数 from 保养项目 i "
                                    "where (coalesce(trim(车辆类型), '') = '' or 车辆类型 = :type) and not exists "
                                    "(select 1 from 保养计划 p where p.车牌号码 = :plate and p.项目名称 = i.项目名称) "
                                    "order by 项目名称"));
        items.setParam(QStringLiteral("type"), vehicleType);
        items.setParam(QStringLiteral("plate"), plate);
        items.open();
        for (int p = 0; p < items.recordCount(); ++p) {
            connection.execute(QStringLiteral("insert into 保养计划 (车牌号码, 项目名称, 间隔公里, 间隔月数, 提前公里, 提前天数, 暂停) "
                                              "values (:plate, :item, :km, :months, :akm, :adays, 0)"),
                               {{QStringLiteral("plate"), plate},
                                {QStringLiteral("item"), items.valueAt(p, 0)},
                                {QStringLiteral("km"), items.valueAt(p, 1)},
                                {QStringLiteral("months"), items.valueAt(p, 2)},
                                {QStringLiteral("akm"), items.valueAt(p, 3)},
                                {QStringLiteral("adays"), items.valueAt(p, 4)}});
            ++added;
        }
    });
    return added;
}

// A blank plate, or no item to add, returns 0 without asking. The question lists the items found
// by the same filter offerPlans uses, with the type trimmed for both.
int offerForNewVehicle(Connection &connection, const QString &plate, const QString &vehicleType)
{
    int added = 0;
    prompts::guarded([&] {
        if (plate.trimmed().isEmpty())
            return;
        Dataset items(&connection, QStringLiteral("qryitems"));
        items.setSql(QStringLiteral("select 项目名称 from 保养项目 i where (coalesce(trim(车辆类型), '') = '' or 车辆类型 = :type) "
                                    "and not exists (select 1 from 保养计划 p where p.车牌号码 = :plate and p.项目名称 = i.项目名称) "
                                    "order by 项目名称"));
        items.setParam(QStringLiteral("type"), vehicleType.trimmed());
        items.setParam(QStringLiteral("plate"), plate);
        items.open();
        if (items.isEmpty())
            return;
        QStringList names;
        for (int p = 0; p < items.recordCount(); ++p)
            names << items.valueAt(p, 0).toString();
        if (prompts::ask(QStringLiteral("保养计划"),
                         QStringLiteral("为 %1 添加保养项目（%2）吗？").arg(plate, names.join(QStringLiteral("、"))),
                         prompts::Icon::Question, prompts::Buttons::YesNo)
            != prompts::Answer::Yes)
            return;
        added = offerPlans(connection, plate, vehicleType.trimmed());
    });
    return added;
}

// An item counts as named when its trimmed name occurs anywhere in the work text, ignoring case.
// An item whose name is part of another's matches wherever the longer one does, and blank names
// are skipped. Each match carries the last date and reading as read, for complete's guard.
QList<Named> itemsNamedIn(Connection &connection, const QString &plate, const QString &work)
{
    QList<Named> out;
    if (work.trimmed().isEmpty())
        return out;
    Dataset q(&connection, QStringLiteral("qrynamed"));
    q.setSql(QStringLiteral("select 编号, 项目名称, 上次日期, 上次里程 from 保养计划 where 车牌号码 = :plate order by 项目名称"));
    q.setParam(QStringLiteral("plate"), plate);
    q.open();
    for (int p = 0; p < q.recordCount(); ++p) {
        const QString item = q.valueAt(p, 1).toString().trimmed();
        if (!item.isEmpty() && work.contains(item, Qt::CaseInsensitive))
            out << Named{qint64(q.valueAt(p, 0).toDouble()), item, q.valueAt(p, 2), q.valueAt(p, 3)};
    }
    return out;
}

// The date may be a date-time or a day number, and only its day counts. Each named item is asked
// about in turn. When the odometer text does not parse, km is none and the service is recorded
// without a reading. A throw from complete ends the loop, so the items after it are not asked
// about.
int offerCompletion(Connection &connection, const QString &plate, const QString &work, const QVariant &date,
                    const QVariant &odometerText)
{
    int recorded = 0;
    prompts::guarded([&] {
        if (plate.trimmed().isEmpty() || date.isNull())
            return;
        const QDate day = date.typeId() == QMetaType::QDateTime ? date.toDateTime().date()
                                                                 : days::toDateTime(std::floor(date.toDouble())).date();
        const std::optional<double> km = readingOf(odometerText);
        for (const Named &named : itemsNamedIn(connection, plate, work)) {
            const QVariant last = named.lastDate;
            const QDate lastDay = last.isNull() ? QDate()
                                  : last.typeId() == QMetaType::QDateTime ? last.toDateTime().date()
                                                                           : days::toDateTime(std::floor(last.toDouble())).date();
            // The comparison uses days only, so a service recorded earlier on the same day also
            // skips the item.
            if (lastDay.isValid() && lastDay >= day)
                continue; // already recorded that day or later
            const QString question =
                QStringLiteral("维修作业项目“%1”中有 %2 的保养项目“%3”。\n记为 %4 完成“%3”吗？%5")
                    .arg(work.trimmed(), plate, named.item, day.toString(QStringLiteral("yyyy-MM-dd")),
                         km ? QStringLiteral("（里程表读数 %1）").arg(formatGeneral(*km)) : QString());
            if (prompts::ask(QStringLiteral("保养计划"), question, prompts::Icon::Question, prompts::Buttons::YesNo)
                != prompts::Answer::Yes)
                continue;
            Service s;
            s.plan = named.plan;
            // The values itemsNamedIn read become complete's guard, so a service recorded
            // elsewhere since that read is refused as a conflict.
            s.readDate = named.lastDate;
            s.readKm = named.lastKm;
            s.date = day;
            s.km = km;
            s.note = QStringLiteral("维修费用：%1").arg(work.trimmed());
            complete(connection, s);
            ++recorded;
        }
    });
    return recorded;
}

} // namespace maintenance
