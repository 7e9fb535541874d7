#include "frmdue.h"
#include "datetime.h"
#include "dberror.h"
#include "due.h"
#include "prompts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The listed columns: title and the reminder column shown (empty for the remaining days).
struct Shown {
    const char16_t *title;
    const char16_t *column;
    int width;
};
constexpr Shown Columns[] = {
    {u"车牌", u"carID", 110}, {u"提示项目", u"warningItem", 130}, {u"到期日期", u"expiretime", 100},
    {u"剩余天数", nullptr, 100}, {u"备注", u"remark", 200},
};

} // namespace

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

    m_table = new QTableWidget(0, int(std::size(Columns)), this);
    QStringList titles;
    for (const Shown &c : Columns)
        titles << QString::fromUtf16(c.title);
    m_table->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < int(std::size(Columns)); ++c)
        m_table->setColumnWidth(c, Columns[c].width);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setStyleSheet(QStringLiteral("QTableWidget::item:selected { color: black; background: #B8D0F0; }"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (const QString &caption : {QStringLiteral("打开提醒设置"), QStringLiteral("顺延一年"), QStringLiteral("今天不再提示"),
                                   QStringLiteral("关闭")}) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(caption);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(720, 380);

    connect(button(QStringLiteral("打开提醒设置")), &QPushButton::clicked, this, [this] {
        if (const int row = chosenRow(); row >= 0)
            emit openSettings(reminder(row));
    });
    connect(button(QStringLiteral("顺延一年")), &QPushButton::clicked, this, [this] { prompts::guarded([this] { extendByYear(); }); });
    connect(button(QStringLiteral("今天不再提示")), &QPushButton::clicked, this, [this] {
        emit quietToday();
        close();
    });
    connect(button(QStringLiteral("关闭")), &QPushButton::clicked, this, &QDialog::close);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row) { emit openSettings(reminder(row)); });
}

QPushButton *frmdue::button(const QString &caption) const
{
    return findChild<QPushButton *>(caption);
}

QString frmdue::remainingText(int remaining)
{
    return remaining < 0 ? QStringLiteral("已过期 %1 天").arg(-remaining) : QString::number(remaining);
}

QVariantList frmdue::reminder(int row) const
{
    QVariantList values;
    if (row < 0 || row >= rowCount())
        return values;
    for (const QString &column : reminders::reminderColumns())
        values << m_rows.valueAt(m_order[size_t(row)], m_rows.fieldByName(column).index());
    return values;
}

int frmdue::chosenRow() const
{
    const int row = m_table->currentRow();
    return row >= 0 && row < rowCount() ? row : -1;
}

void frmdue::reload()
{
    // The chosen reminder stays chosen when it is still listed.
    const QVariantList chosen = reminder(chosenRow());
    const QDate today = m_today();
    m_rows.close();
    m_rows.setParam(QStringLiteral("today"), days::fromDate(today));
    m_rows.open();

    const int expires = m_rows.fieldByName(QStringLiteral("expiretime")).index();
    const int plate = m_rows.fieldByName(QStringLiteral("carID")).index();
    const int item = m_rows.fieldByName(QStringLiteral("warningItem")).index();
    const int advance = m_rows.fieldByName(QStringLiteral("warningdays")).index();
    const int active = m_rows.fieldByName(QStringLiteral("iswarning")).index();
    struct Listed {
        int position;
        int remaining;
    };
    std::vector<Listed> listed;
    for (int p = 0; p < m_rows.recordCount(); ++p) {
        // The statement chose them; the rule has the last word.
        const QVariant expiry = m_rows.valueAt(p, expires);
        if (reminders::urgency(expiry, m_rows.valueAt(p, advance), m_rows.valueAt(p, active), today) != reminders::Urgency::None)
            listed.push_back({p, *reminders::remainingDays(expiry, today)});
    }
    // Overdue first (the fewest remaining days), then plate and item, the order read last.
    std::stable_sort(listed.begin(), listed.end(), [&](const Listed &a, const Listed &b) {
        if (a.remaining != b.remaining)
            return a.remaining < b.remaining;
        const QString pa = m_rows.valueAt(a.position, plate).toString(), pb = m_rows.valueAt(b.position, plate).toString();
        if (pa != pb)
            return pa < pb;
        return m_rows.valueAt(a.position, item).toString() < m_rows.valueAt(b.position, item).toString();
    });

    m_order.clear();
    m_table->setRowCount(int(listed.size()));
    int chosenAgain = listed.empty() ? -1 : 0;
    for (int r = 0; r < int(listed.size()); ++r) {
        const Listed &l = listed[size_t(r)];
        m_order.push_back(l.position);
        const QColor background = l.remaining < 0                     ? reminders::overdueColour()
                                  : l.remaining <= reminders::SoonDays ? reminders::dueColour()
                                                                       : QColor();
        for (int c = 0; c < int(std::size(Columns)); ++c) {
            QString text;
            if (!Columns[c].column)
                text = remainingText(l.remaining);
            else
                text = m_rows.displayAt(l.position, m_rows.fieldByName(QString::fromUtf16(Columns[c].column)).index());
            auto *cell = new QTableWidgetItem(text);
            if (!Columns[c].column)
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (background.isValid())
                cell->setBackground(background);
            m_table->setItem(r, c, cell);
        }
        if (!chosen.isEmpty() && reminder(r) == chosen)
            chosenAgain = r;
    }
    if (chosenAgain >= 0)
        m_table->selectRow(chosenAgain);
}

void frmdue::extendByYear()
{
    const int row = chosenRow();
    if (row < 0)
        return;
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
    m_rows.moveTo(position);
    m_rows.edit();
    try {
        m_rows.fieldByName(QStringLiteral("expiretime")).setValue(to);
        // Written back only if the row is still as this copy read it.
        m_rows.post();
    } catch (...) {
        m_rows.cancel();
        // The list shows what is stored now, another desk's change included.
        reload();
        throw;
    }
    reminders::Changes::instance().notify();
    reload();
}
