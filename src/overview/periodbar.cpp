/*
 * Keeps the choice box and the two date edits in step. The box's choice, counted from the stored
 * today, gives the period. showPeriod writes that period into the edits and records it in m_shown,
 * and only 自定义 leaves the edits open. Dates set by the code run with m_quiet set, so they are not
 * taken for user edits. A user edit that puts the start after the end is rolled back to m_shown.
 */
#include "periodbar.h"
#include "prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

using namespace overview;

PeriodBar::PeriodBar(PeriodChoice initial, QWidget *parent) : QWidget(parent), m_today(QDate::currentDate())
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_choice = new QComboBox(this);
    m_choice->setObjectName(QStringLiteral("period"));
    for (const auto &[choice, caption] : periodChoices())
        m_choice->addItem(caption, int(choice));
    m_start = new QDateEdit(this);
    m_end = new QDateEdit(this);
    for (QDateEdit *d : {m_start, m_end}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setMinimumWidth(d->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31")) + 48);
    }
    row->addWidget(new QLabel(QStringLiteral("期间："), this));
    row->addWidget(m_choice);
    row->addWidget(m_start);
    row->addWidget(new QLabel(QStringLiteral("至"), this));
    row->addWidget(m_end);
    // Chosen before the signal is connected, so the initial choice emits nothing.
    m_choice->setCurrentIndex(m_choice->findData(int(initial)));
    showPeriod();
    connect(m_choice, &QComboBox::currentIndexChanged, this, &PeriodBar::choiceChanged);
    for (QDateEdit *d : {m_start, m_end})
        connect(d, &QDateEdit::dateChanged, this, [this, d] {
            if (!m_quiet)
                dateEdited(d);
        });
}

void PeriodBar::dateEdited(QDateEdit *edit)
{
    if (m_start->date() > m_end->date()) {
        m_quiet = true;
        // Only the edit touched goes back, and m_quiet keeps its dateChanged from re-entering
        // here. For example, with 01-01 to 01-31 shown, a start moved to 02-05 returns to 01-01.
        edit->setDate(edit == m_start ? m_shown.from : m_shown.to);
        m_quiet = false;
        prompts::plain(QStringLiteral("开始日期不能晚于结束日期，请重新选择期间。"));
        return;
    }
    m_shown = {m_start->date(), m_end->date()};
    emit changed();
}

Period PeriodBar::period() const
{
    const auto choice = PeriodChoice(m_choice->currentData().toInt());
    // For Custom the edits' own dates come back; for the other choices periodFor counts from
    // m_today.
    return periodFor(choice, m_today, {m_start->date(), m_end->date()});
}

void PeriodBar::showPeriod()
{
    const bool custom = PeriodChoice(m_choice->currentData().toInt()) == PeriodChoice::Custom;
    m_start->setEnabled(custom);
    m_end->setEnabled(custom);
    const Period p = period();
    m_quiet = true;
    m_start->setDate(p.from);
    m_end->setDate(p.to);
    m_quiet = false;
    m_shown = {m_start->date(), m_end->date()};
}

void PeriodBar::choiceChanged()
{
    showPeriod();
    emit changed();
}

void PeriodBar::setCustom(const Period &period)
{
    const QSignalBlocker block(m_choice);
    m_choice->setCurrentIndex(m_choice->findData(int(PeriodChoice::Custom)));
    m_quiet = true;
    m_start->setDate(period.from);
    m_end->setDate(period.to);
    m_quiet = false;
    // With the choice now Custom, period() returns the edits as set, so showPeriod enables them
    // and refreshes m_shown. The blocker keeps choiceChanged, and with it changed, from firing.
    showPeriod();
}

void PeriodBar::setToday(const QDate &today)
{
    m_today = today;
    showPeriod();
}
