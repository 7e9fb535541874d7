/*
 * Provides the filter bar of plate and date conditions and the statement it composes. The
 * constructor builds the controls and presets them. query closes the dataset, installs the
 * composed text and binds :p0 for the plate and :p1 and :p2 for the dates before opening it again.
 */
#include "filterbar.h"
#include "dataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

QString ComposeFilterSql(const QString &base, const DateCondition &date, bool plateChecked, bool dateChecked)
{
    // Clauses are appended with nothing inserted between, so the base must end where a clause can
    // follow. With both boxes checked the result is base + "where 车牌号码=:p0" + date.second. With
    // only the date box checked it is base + date.first.
    QString sql = base;
    bool appended = false;
    if (plateChecked) {
        sql += QStringLiteral("where 车牌号码=:p0");
        appended = true;
    }
    if (dateChecked)
        sql += appended ? date.second : date.first;
    return sql;
}

FilterBar::FilterBar(const QString &dateCaption, const QString &base, const DateCondition &date, QWidget *parent)
    : QWidget(parent), m_base(base), m_date(date)
{
    m_plateBox = new QCheckBox(QStringLiteral("车牌"), this);
    m_plates = new QComboBox(this);
    m_plates->setMinimumWidth(120);
    m_dateBox = new QCheckBox(dateCaption, this);
    m_start = new QDateEdit(this);
    m_end = new QDateEdit(this);
    for (QDateEdit *d : {m_start, m_end}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    m_query = new QPushButton(QStringLiteral("查询"), this);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_plateBox);
    layout->addWidget(m_plates);
    layout->addSpacing(16);
    layout->addWidget(m_dateBox);
    layout->addWidget(m_start);
    layout->addWidget(new QLabel(QStringLiteral("至"), this));
    layout->addWidget(m_end);
    layout->addSpacing(16);
    layout->addWidget(m_query);
    layout->addStretch();
    // Without this call the date edits would start at their own defaults, not the last 30 days.
    reset();
}

void FilterBar::loadPlates(Dataset &scratch)
{
    scratch.setSql(QStringLiteral("select 车牌号码 from 车辆登记"));
    scratch.open();
    m_plates->clear();
    // Each record adds one entry, with no de-duplication.
    for (scratch.first(); !scratch.eof(); scratch.next())
        m_plates->addItem(scratch.fieldByName(QStringLiteral("车牌号码")).asString());
    // No plate is chosen until the user picks one: "车牌" alone then finds nothing.
    m_plates->setCurrentIndex(-1);
}

void FilterBar::reset()
{
    const QDate today = QDate::currentDate();
    m_start->setDate(today.addDays(-30));
    m_end->setDate(today);
    m_plateBox->setChecked(false);
    m_dateBox->setChecked(false);
}

void FilterBar::query(Dataset &dataset)
{
    const bool plate = m_plateBox->isChecked();
    const bool dates = m_dateBox->isChecked();
    // The statement is replaced only after the dataset is closed.
    dataset.close();
    dataset.setSql(ComposeFilterSql(m_base, m_date, plate, dates));
    if (plate)
        dataset.setParam(QStringLiteral("p0"), m_plates->currentText().trimmed());
    if (dates) {
        // Both ends are bound at midnight, so a value later than 00:00 on the end day lies past
        // :p2.
        dataset.setParam(QStringLiteral("p1"), QDateTime(m_start->date(), QTime(0, 0)));
        dataset.setParam(QStringLiteral("p2"), QDateTime(m_end->date(), QTime(0, 0)));
    }
    dataset.open();
}
