/*
 * Lists the due reminders of the warning table together with the due maintenance items in one
 * dialog table. reload reads both and sorts them into m_due, counts them per item for the label
 * and the item filter, and hands over to fill. fill picks the entries the plate and item filters
 * let through into m_shown and m_order, which the row-level code indexes by table row. fillRows
 * creates the cells lazily: the first rows at once, the visible rows when painted, and the rest in
 * timer batches, with m_fillRound voiding batches of an older list. A negative m_order entry marks
 * a maintenance row.
 */
#include "frmdue.h"
#include "datetime.h"
#include "dberror.h"
#include "due.h"
#include "violations.h"
#include "prompts.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The listed columns: title and the reminder column shown (empty for the remaining days).
struct Shown {
    const char16_t *title;
    const char16_t *column;
    int width;
};
// The order here is the table's column order; fillRows relies on it through the enum below and
// through the remaining days sitting at index 3.
constexpr Shown Columns[] = {
    {u"车牌", u"carID", 110}, {u"提示项目", u"warningItem", 130}, {u"到期日期", u"expiretime", 100},
    {u"剩余天数", nullptr, 100}, {u"备注", u"remark", 200}, {u"种类", nullptr, 50}, {u"剩余公里", nullptr, 80},
    {u"预计到期", nullptr, 110},
};
// The columns a reminder leaves empty and a maintenance item fills.
enum { KindColumn = 5, KmColumn = 6, EstimateColumn = 7 };

} // namespace

// today is asked for each time it is needed (in reload and in fill) rather than fixed once, so a
// dialog left open past midnight reads with the new day.
frmdue::frmdue(Connection &connection, std::function<QDate()> today, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_today(std::move(today)), m_rows(&connection, QStringLiteral("qrydue"), this)
{
    setObjectName(QStringLiteral("frmdue"));
    setWindowTitle(QStringLiteral("到期提醒"));
    // Only the columns a reminder is told apart by: the list's rewrite of the remaining days
    // does not make this copy stale.
    m_rows.setSql(QStringLiteral("select ") + reminders::reminderColumns().join(QStringLiteral(", "))
                  + QStringLiteral(" from warning where ") + reminders::dueCondition());

    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("counts"));
    m_counts->setWordWrap(true);
    m_plate = new QLineEdit(this);
    m_plate->setObjectName(QStringLiteral("plateFilter"));
    m_plate->setClearButtonEnabled(true);
    m_item = new QComboBox(this);
    m_item->setObjectName(QStringLiteral("itemFilter"));
    m_item->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *filter = new QHBoxLayout;
    auto *plateLabel = new QLabel(QStringLiteral("车牌(&P)："), this);
    plateLabel->setBuddy(m_plate);
    auto *itemLabel = new QLabel(QStringLiteral("提示项目(&K)："), this);
    itemLabel->setBuddy(m_item);
    filter->addWidget(plateLabel);
    filter->addWidget(m_plate);
    filter->addSpacing(12);
    filter->addWidget(itemLabel);
    filter->addWidget(m_item);
    filter->addStretch(1);

    m_table = new QTableWidget(0, int(std::size(Columns)), this);
    QStringList titles;
    for (const Shown &c : Columns)
        titles << QString::fromUtf16(c.title);
    m_table->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < int(std::size(Columns)); ++c)
        m_table->setColumnWidth(c, Columns[c].width);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    // Read-only rows, one chosen at a time: chosenRow and every button act on a single row.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setPalette(reminders::chosenRowPalette(m_table->palette()));
    // Paint events of the viewport reach eventFilter, which fills the rows about to be drawn.
    m_table->viewport()->installEventFilter(this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (const QString &caption : {QStringLiteral("打开提醒设置"), QStringLiteral("顺延一年"), QStringLiteral("今天不再提示"),
                                   QStringLiteral("关闭")}) {
        auto *b = new QPushButton(caption, this);
        // The caption doubles as the object name that button() looks up, so renaming a caption
        // means renaming every lookup of it.
        b->setObjectName(caption);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_counts);
    layout->addLayout(filter);
    layout->addWidget(m_table, 1);
    m_violationsTitle = new QLabel(this);
    m_violations = new QListWidget(this);
    m_violations->setObjectName(QStringLiteral("violations"));
    m_violations->setMaximumHeight(110);
    layout->addWidget(m_violationsTitle);
    layout->addWidget(m_violations);
    layout->addLayout(buttons);
    resize(900, 420);

    // Filtering keeps the chosen reminder if it is still shown, and otherwise falls back to the
    // first row (place 0).
    connect(m_plate, &QLineEdit::textChanged, this, [this] { fill(reminder(chosenRow()), 0); });
    connect(m_item, &QComboBox::currentIndexChanged, this, [this] { fill(reminder(chosenRow()), 0); });

    // A negative m_order entry is -1 minus the m_service index (-3 is item 2), so its plate goes
    // to openPlan; any other row sends its stored values to openSettings. A row out of range, such
    // as -1 with nothing chosen, does nothing.
    const auto open = [this](int row) {
        if (row < 0 || row >= rowCount())
            return;
        if (m_order[size_t(row)] < 0)
            emit openPlan(m_service[size_t(-1 - m_order[size_t(row)])].plate);
        else
            emit openSettings(reminder(row));
    };
    connect(button(QStringLiteral("打开提醒设置")), &QPushButton::clicked, this, [this, open] { open(chosenRow()); });
    // extendByYear can throw after it has reloaded; it runs inside prompts::guarded, as do the
    // other calls here that reach the database.
    connect(button(QStringLiteral("顺延一年")), &QPushButton::clicked, this, [this] { prompts::guarded([this] { extendByYear(); }); });
    connect(button(QStringLiteral("今天不再提示")), &QPushButton::clicked, this, [this] {
        emit quietToday();
        close();
    });
    connect(button(QStringLiteral("关闭")), &QPushButton::clicked, this, &QDialog::close);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [open](int row) { open(row); });
}

QPushButton *frmdue::button(const QString &caption) const
{
    return findChild<QPushButton *>(caption);
}

// 0 gives 今天到期, -3 gives 已过期 3 天, and 5 gives 5.
QString frmdue::remainingText(int remaining)
{
    if (remaining == 0)
        return QStringLiteral("今天到期");
    return remaining < 0 ? QStringLiteral("已过期 %1 天").arg(-remaining) : QString::number(remaining);
}

QVariantList frmdue::reminder(int row) const
{
    // An empty list means no reminder (out of range, nothing chosen, or a maintenance row); fill
    // treats it as nothing to find again.
    QVariantList values;
    if (row < 0 || row >= rowCount() || m_order[size_t(row)] < 0)
        return values;
    for (const QString &column : reminders::reminderColumns())
        values << m_rows.valueAt(m_order[size_t(row)], m_rows.fieldByName(column).index());
    return values;
}

int frmdue::chosenRow() const
{
    // -1 when nothing is current or the current row lies outside the shown list.
    const int row = m_table->currentRow();
    return row >= 0 && row < rowCount() ? row : -1;
}

QString frmdue::valueOf(int position, const QString &column) const
{
    return m_rows.valueAt(position, m_rows.fieldByName(column).index()).toString();
}

// d.service decides which list d.position indexes: m_service for a maintenance item, m_rows
// otherwise.
QString frmdue::plateOf(const Due &d) const
{
    return d.service ? m_service[size_t(d.position)].plate : valueOf(d.position, QStringLiteral("carID"));
}

QString frmdue::itemOf(const Due &d) const
{
    return d.service ? m_service[size_t(d.position)].item : valueOf(d.position, QStringLiteral("warningItem"));
}

void frmdue::readService(const QDate &today)
{
    // The due maintenance items, by the same rule as the status bar counts them.
    m_service.clear();
    // A separate statement on the same connection, with today bound as a day number just as in the
    // reminder statement.
    Dataset q(m_rows.connection(), QStringLiteral("qryservicedue"));
    q.setSql(maintenance::dueRowsSql(maintenance::odometerKept(*m_rows.connection())));
    q.setParam(QStringLiteral("today"), days::fromDate(today));
    q.open();
    // With no due rows, m_service stays empty and the daily distances are never read.
    if (q.isEmpty())
        return;
    // Distance per day by plate, for the estimates; a plate missing here gets no estimate.
    const QHash<QString, double> pace = maintenance::dailyDistances(*m_rows.connection(), today);
    const auto col = [&](const char16_t *name) { return q.fieldByName(QString::fromUtf16(name)).index(); };
    const int plate = col(u"车牌号码"), item = col(u"项目名称"), odometer = col(u"当前里程"), km = col(u"间隔公里"),
              months = col(u"间隔月数"), advanceKm = col(u"提前公里"), advanceDays = col(u"提前天数"), lastDate = col(u"上次日期"),
              lastKm = col(u"上次里程"), paused = col(u"暂停");
    m_service.reserve(size_t(q.recordCount()));
    for (int p = 0; p < q.recordCount(); ++p) {
        const maintenance::Plan plan{q.valueAt(p, km),       q.valueAt(p, months), q.valueAt(p, advanceKm), q.valueAt(p, advanceDays),
                                     q.valueAt(p, lastDate), q.valueAt(p, lastKm), q.valueAt(p, paused)};
        // A null odometer is passed as no reading, not as 0 km.
        const std::optional<double> reading = q.isNullAt(p, odometer) ? std::nullopt : std::optional(q.valueAt(p, odometer).toDouble());
        Service s{q.valueAt(p, plate).toString(), q.valueAt(p, item).toString(), maintenance::judge(plan, reading, today), {}};
        // Only the items judge finds due or overdue are kept, so the Due positions pushed in
        // reload index m_service directly.
        if (s.judgement.urgency == maintenance::Urgency::None)
            continue;
        const auto daily = pace.constFind(s.plate);
        s.estimate = maintenance::estimatedDate(s.judgement, daily == pace.cend() ? std::nullopt : std::optional(*daily), today);
        m_service.push_back(s);
    }
}

void frmdue::reload()
{
    // The chosen reminder stays chosen when it is still listed; else the row at its place.
    const int place = std::max(0, chosenRow());
    const QVariantList chosen = reminder(chosenRow());
    const QDate today = m_today();
    // The rows still without cells are not filled from the lists read again below.
    m_unfilled = 0;
    // Bumping the round makes any fillLater still queued for the old list return at once.
    ++m_fillRound;
    m_rows.close();
    // today is bound before open, so the statement and the rule below judge against the same day.
    m_rows.setParam(QStringLiteral("today"), days::fromDate(today));
    m_rows.open();

    const int expires = m_rows.fieldByName(QStringLiteral("expiretime")).index();
    const int advance = m_rows.fieldByName(QStringLiteral("warningdays")).index();
    const int active = m_rows.fieldByName(QStringLiteral("iswarning")).index();
    m_due.clear();
    for (int p = 0; p < m_rows.recordCount(); ++p) {
        // The statement chose them; the rule has the last word.
        const QVariant expiry = m_rows.valueAt(p, expires);
        // The dereference below relies on a non-None urgency implying an expiry date.
        if (reminders::urgency(expiry, m_rows.valueAt(p, advance), m_rows.valueAt(p, active), today) != reminders::Urgency::None)
            m_due.push_back({p, *reminders::remainingDays(expiry, today)});
    }
    readService(today);
    for (int i = 0; i < int(m_service.size()); ++i) {
        // Listed by the days that remain, the estimate's for an item due by kilometres; an
        // overdue one among the overdue.
        const Service &s = m_service[size_t(i)];
        // Example: 10 days by date with an estimate 4 days off gives 4; an estimate 6 days off
        // alone gives 6; neither gives 0, and an overdue item at 0 becomes -1 so it is counted as
        // overdue below.
        int remaining = s.judgement.remainingDays.value_or(s.estimate.isValid() ? int(today.daysTo(s.estimate)) : 0);
        if (s.estimate.isValid() && s.judgement.remainingDays)
            remaining = std::min(remaining, int(today.daysTo(s.estimate)));
        if (s.judgement.urgency == maintenance::Urgency::Overdue)
            remaining = std::min(remaining, -1);
        m_due.push_back({i, remaining, true});
    }
    // Overdue first (the fewest remaining days), then plate and item, the order read last.
    const QString plate = QStringLiteral("carID"), item = QStringLiteral("warningItem");
    // Plates and items compare as QString, by code units, not by locale collation; ties keep
    // reminders ahead of maintenance items.
    std::stable_sort(m_due.begin(), m_due.end(), [&](const Due &a, const Due &b) {
        if (a.remaining != b.remaining)
            return a.remaining < b.remaining;
        const QString pa = plateOf(a), pb = plateOf(b);
        if (pa != pb)
            return pa < pb;
        return itemOf(a) < itemOf(b);
    });

    // How many of each item, the usual three first; the item filter offers the same.
    QStringList items{QStringLiteral("养路费提醒"), QStringLiteral("保险费提醒"), QStringLiteral("行驶证到期提醒")};
    QMap<QString, int> perItem;
    int overdue = 0;
    for (const Due &d : m_due) {
        // Trimmed, so an item name with surrounding blanks counts with the bare name; fill
        // compares the same trimmed name.
        const QString name = itemOf(d).trimmed();
        ++perItem[name];
        overdue += d.remaining < 0;
    }
    // Items beyond the usual three follow in QMap key order, that is sorted; one of the three with
    // no due row gets no part and no filter entry.
    for (auto it = perItem.cbegin(); it != perItem.cend(); ++it)
        if (!items.contains(it.key()))
            items << it.key();
    QStringList parts;
    for (const QString &name : std::as_const(items))
        if (perItem.contains(name))
            parts << QStringLiteral("%1 %2").arg(name.isEmpty() ? QStringLiteral("（未填项目）") : name).arg(perItem[name]);
    m_counts->setText(m_due.empty() ? QStringLiteral("没有到期的提醒。")
                                    : QStringLiteral("共 %1 项到期，其中 %2 项已过期：%3")
                                          .arg(m_due.size())
                                          .arg(overdue)
                                          .arg(parts.join(QStringLiteral("，"))));
    // The filter's choice is kept by name: if that item is no longer due, findData gives -1 and
    // the filter falls back to 全部.
    const QString kept = m_item->currentIndex() > 0 ? m_item->currentData().toString() : QString();
    {
        // Blocked so that rebuilding the entries does not run fill once per change; fill runs once
        // below with the reminder chosen before the reload.
        const QSignalBlocker quiet(m_item);
        m_item->clear();
        m_item->addItem(QStringLiteral("全部"));
        for (const QString &name : std::as_const(items))
            if (perItem.contains(name))
                m_item->addItem(name.isEmpty() ? QStringLiteral("（未填项目）") : name, name);
        m_item->setCurrentIndex(std::max(0, m_item->findData(kept)));
    }
    fill(chosen, place);

    // The violations ignore both filters; each line takes the overdue colour.
    const QStringList waiting = violations::overdue(*m_rows.connection(), today);
    m_violationsTitle->setText(QStringLiteral("超过 %1 天未处理的违章：%2 条").arg(violations::AdvanceDays).arg(waiting.size()));
    m_violations->clear();
    m_violations->addItems(waiting);
    for (int i = 0; i < m_violations->count(); ++i)
        m_violations->item(i)->setBackground(reminders::overdueColour());
    m_violationsTitle->setVisible(!waiting.isEmpty());
    m_violations->setVisible(!waiting.isEmpty());
}

void frmdue::fill(const QVariantList &chosen, int place)
{
    const QString plateText = m_plate->text().trimmed();
    // 全部 sits at index 0 and carries no data, hence byItem instead of an empty itemText.
    const bool byItem = m_item->currentIndex() > 0;
    const QString itemText = m_item->currentData().toString();

    m_order.clear();
    m_shown.clear();
    for (const Due &d : m_due) {
        if (!plateText.isEmpty() && !plateOf(d).contains(plateText, Qt::CaseInsensitive))
            continue;
        if (byItem && itemOf(d).trimmed() != itemText)
            continue;
        // These pointers into m_due hold only until reload clears it, which is why reload zeroes
        // m_unfilled first.
        m_shown.push_back(&d);
        // -1 - position keeps maintenance entries negative even at position 0 (giving -1), so
        // m_order >= 0 always means a row of m_rows.
        m_order.push_back(d.service ? -1 - d.position : d.position);
    }
    // Every row of this list is coloured against this day, even a row filled after midnight.
    m_fillDay = m_today();
    m_filled.assign(m_shown.size(), false);
    m_unfilled = int(m_shown.size());
    m_nextUnfilled = 0;
    ++m_fillRound;
    // The rows of the last list go first: a row is given its cells only when it is shown.
    m_table->clearContents();
    m_table->setRowCount(int(m_shown.size()));
    // Example: place 7 in a list now 5 rows long falls back to row 4; a shown reminder with
    // identical stored values overrides that, and the last such row wins.
    int chosenAgain = m_shown.empty() ? -1 : std::min(place, int(m_shown.size()) - 1);
    if (!chosen.isEmpty())
        for (int r = 0; r < rowCount(); ++r)
            if (m_order[size_t(r)] >= 0 && reminder(r) == chosen)
                chosenAgain = r;
    // A long list (a fleet's maintenance) shows at once: the cells of the first rows now, of the
    // rows scrolled to as they are painted, and of the rest a batch at a time once the window
    // has nothing else to do.
    fillRows(0, FirstRows);
    if (chosenAgain >= 0) {
        // The chosen row may lie beyond the first batch, so it gets its cells before it is
        // selected.
        fillRows(chosenAgain, 1);
        m_table->selectRow(chosenAgain);
    }
    // The round captured here lets a later fill or reload void this batch.
    if (m_unfilled > 0)
        QTimer::singleShot(0, this, [this, round = m_fillRound] { fillLater(round); });
}

void frmdue::fillLater(int round)
{
    if (round != m_fillRound || m_unfilled == 0)
        return;
    // Skips rows already filled by painting or selection; fillRows also skips any filled rows
    // inside the batch, so a batch may add fewer than 500 rows.
    while (m_nextUnfilled < int(m_filled.size()) && m_filled[size_t(m_nextUnfilled)])
        ++m_nextUnfilled;
    fillRows(m_nextUnfilled, LaterRows);
    if (m_unfilled > 0)
        QTimer::singleShot(0, this, [this, round] { fillLater(round); });
}

bool frmdue::eventFilter(QObject *watched, QEvent *event)
{
    // The rows about to be painted get their cells first.
    if (event->type() == QEvent::Paint && watched == m_table->viewport() && m_unfilled > 0) {
        // rowAt gives -1 where there is no row; a bottom past the last row becomes the last row.
        // Example: rows 40 to 59 visible give fillRows(40, 20).
        const int top = std::max(0, m_table->rowAt(0));
        const int bottom = m_table->rowAt(m_table->viewport()->height() - 1);
        fillRows(top, (bottom < 0 ? rowCount() - 1 : bottom) - top + 1);
    }
    // The base result is returned so the paint still goes ahead, now with the cells in place.
    return QDialog::eventFilter(watched, event);
}

void frmdue::fillRows(int first, int count)
{
    const int advance = m_rows.fieldByName(QStringLiteral("warningdays")).index();
    const int active = m_rows.fieldByName(QStringLiteral("iswarning")).index();
    const int expires = m_rows.fieldByName(QStringLiteral("expiretime")).index();
    const QDate &today = m_fillDay;
    // Clamped at both ends, so callers may pass a count past the end or a negative first.
    const int last = std::min(rowCount(), first + count);
    for (int r = std::max(0, first); r < last; ++r) {
        if (m_filled[size_t(r)])
            continue;
        m_filled[size_t(r)] = true;
        // m_filled makes each row count down only once, so m_unfilled reaches 0 exactly when every
        // shown row has cells, which stops fillLater and the paint-time filling.
        --m_unfilled;
        const Due &d = *m_shown[size_t(r)];
        if (d.service) {
            // A maintenance item: its next date, the days and kilometres that remain, the estimate.
            const Service &s = m_service[size_t(d.position)];
            const maintenance::Judgement &j = s.judgement;
            // A maintenance row is always coloured, red when overdue and amber otherwise, since
            // only due items are listed.
            const QColor background = reminders::colourOf(j.urgency == maintenance::Urgency::Overdue ? reminders::Urgency::Overdue
                                                                                                  : reminders::Urgency::Due);
            const auto km = [](std::optional<double> v) { return v ? formatGeneral(*v) : QString(); };
            // The remark column holds the next service kilometres, or 从未保养 when there is neither a
            // next kilometre nor a next date.
            const QString texts[] = {
                s.plate, s.item, j.nextDate.isValid() ? j.nextDate.toString(QStringLiteral("yyyy-MM-dd")) : QString(),
                j.remainingDays ? remainingText(*j.remainingDays) : QString(),
                j.nextKm ? QStringLiteral("下次保养 %1 km").arg(km(j.nextKm))
                : !j.nextDate.isValid() ? QStringLiteral("从未保养") : QString(),
                QStringLiteral("保养"),
                j.remainingKm ? km(j.remainingKm) : QString(),
                s.estimate.isValid() ? QStringLiteral("预计 %1").arg(s.estimate.toString(QStringLiteral("yyyy-MM-dd"))) : QString()};
            for (int c = 0; c < int(std::size(Columns)); ++c) {
                auto *cell = new QTableWidgetItem(texts[c]);
                if (c == 3 || c == KmColumn)
                    cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                cell->setBackground(background);
                m_table->setItem(r, c, cell);
            }
            continue;
        }
        // Reminders are judged again on the fill's day; an invalid colour leaves the cell's
        // default background.
        const QColor background = reminders::colourOf(reminders::urgency(
            m_rows.valueAt(d.position, expires), m_rows.valueAt(d.position, advance), m_rows.valueAt(d.position, active), today));
        for (int c = 0; c < int(std::size(Columns)); ++c) {
            QString text;
            // Among the columns without a stored column, only the remaining days (index 3) reaches
            // the remainingText branch.
            if (c == KindColumn)
                text = QStringLiteral("提醒");
            else if (c == KmColumn || c == EstimateColumn)
                text = QString();
            else if (!Columns[c].column)
                text = remainingText(d.remaining);
            else
                text = m_rows.displayAt(d.position, m_rows.fieldByName(QString::fromUtf16(Columns[c].column)).index());
            auto *cell = new QTableWidgetItem(text);
            // Right-aligned for every column without a stored column: the remaining days and the
            // three maintenance columns.
            if (!Columns[c].column)
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (background.isValid())
                cell->setBackground(background);
            m_table->setItem(r, c, cell);
        }
    }
}

void frmdue::extendByYear()
{
    const int row = chosenRow();
    if (row < 0)
        return;
    // A maintenance row has no expiry to move, so the message points the user to the plan instead.
    if (m_order[size_t(row)] < 0)
        return prompts::plain(QStringLiteral("保养项目不能顺延，请在“保养计划”中完成保养或修改间隔。"));
    const int position = m_order[size_t(row)];
    const Field &expiry = m_rows.fieldByName(QStringLiteral("expiretime"));
    const QDateTime from = m_rows.valueAt(position, expiry.index()).toDateTime();
    // A calendar year on: 29 February becomes 28 February.
    const QDateTime to = QDateTime(from.date().addYears(1), from.time());
    const QString question = QStringLiteral("将 %1 的“%2”到期日期由 %3 顺延一年至 %4 吗?")
                                 .arg(m_rows.valueAt(position, m_rows.fieldByName(QStringLiteral("carID")).index()).toString(),
                                      m_rows.valueAt(position, m_rows.fieldByName(QStringLiteral("warningItem")).index()).toString(),
                                      from.date().toString(QStringLiteral("yyyy-MM-dd")),
                                      to.date().toString(QStringLiteral("yyyy-MM-dd")));
    if (prompts::ask(QStringLiteral("提示"), question, prompts::Icon::Question, prompts::Buttons::YesNo) != prompts::Answer::Yes)
        return;
    // The cursor is moved to the listed reminder before edit, so the new value lands on that row.
    m_rows.moveTo(position);
    m_rows.edit();
    try {
        m_rows.fieldByName(QStringLiteral("expiretime")).setValue(to);
        // Written back only if the row is still as this copy read it.
        m_rows.post();
    } catch (...) {
        // Cancel drops the pending edit before reload closes the dataset.
        m_rows.cancel();
        // The list shows what is stored now, another desk's change included.
        reload();
        // Rethrown so the failure still reaches the caller after the list has been refreshed.
        throw;
    }
    // Listeners of Changes are told first; the reload then drops the reminder if it is no longer
    // due a year on, and keeps it chosen otherwise.
    reminders::Changes::instance().notify();
    reload();
}
