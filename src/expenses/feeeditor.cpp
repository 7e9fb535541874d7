#include "feeeditor.h"
#include "due.h"
#include "servicework.h"
#include "vehiclestate.h"
#include "paperlist.h"
#include "datamodule.h"
#include "datetime.h"
#include "dbcontrols.h"
#include "dberror.h"
#include "enterchain.h"
#include "feekinds.h"
#include "prompts.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// A term of a total: Esc brings the stored value back, which is a change like typing.
class TermEdit : public DbEdit {
public:
    using DbEdit::DbEdit;
    std::function<void()> restored;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const QString before = text();
        DbEdit::keyPressEvent(event);
        if (event->key() == Qt::Key_Escape && text() != before && restored)
            restored();
    }
};

// Totals read a term as the data layer does: typed with the system's decimal separator,
// or shown from a stored row with a point.
double readTerm(const QString &text)
{
    double value = 0;
    if (!parseNumber(text, value))
        throw DbError(QCoreApplication::translate("DbError", "'%1' is not a valid floating point value").arg(text));
    return value;
}

// General format with the system's decimal separator and never a group separator.
QString writeTotal(double value)
{
    QString text = formatGeneral(value);
    return text.replace(u'.', QLocale::system().decimalPoint());
}

} // namespace

FeeEditor::FeeEditor(const FeeKindInfo &kind, frmdata &data, QWidget *parent)
    : EditorDialog(&kind.datasetOf(data), kind.caption, parent), m_kind(kind), m_data(data)
{
    setObjectName(kind.form);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setFailureMessages(kind.confirmFailure, u"日期格式不对"_s);

    const QStringList &terms = kind.total.triggers;
    DataSource *source = &kind.sourceOf(data);
    QList<QWidget *> order;
    for (const FeeField &f : kind.fields) {
        QWidget *w = nullptr;
        switch (f.control) {
        case FeeControl::Plate: {
            auto *c = new DbComboBox(DbComboBox::Style::Editable, fieldsArea());
            // Sized by a plate's length, not by measuring every plate of the fleet.
            c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            c->setMinimumContentsLength(10);
            prompts::guarded([&] { vehiclestate::offerPlates(c, m_data.qry); });
            c->bind(source, f.column);
            w = c;
            break;
        }
        case FeeControl::Text: {
            DbEdit *e = terms.contains(f.column) ? new TermEdit(fieldsArea()) : new DbEdit(fieldsArea());
            e->bind(source, f.column);
            w = e;
            break;
        }
        case FeeControl::Number: {
            auto *e = new DbNumberEdit(fieldsArea());
            e->bind(source, f.column);
            w = e;
            break;
        }
        case FeeControl::Memo: {
            auto *m = new DbMemo(fieldsArea());
            m->bind(source, f.column);
            m->setFixedHeight(m->fontMetrics().lineSpacing() * 4 + 12);
            w = m;
            break;
        }
        case FeeControl::Date: {
            auto *d = new DbDateEdit(fieldsArea());
            d->bind(source, f.column);
            w = d;
            break;
        }
        }
        w->setObjectName(f.column);
        m_controls.insert(f.column, w);
        order << w;
    }

    if (!kind.screenRows.isEmpty())
        layOutRows();

    // Enter follows the kind's links; a field without one keeps the focus, except the
    // memo, where Enter starts a new line. No Enter ever reaches a button.
    auto *enter = new EnterChain(this);
    for (const auto &[from, to] : kind.enter)
        enter->link(control(from), control(to));
    for (const FeeField &f : kind.fields) {
        const bool linked = std::any_of(kind.enter.begin(), kind.enter.end(),
                                        [&](const auto &link) { return link.first == f.column; });
        if (!linked && f.control != FeeControl::Memo)
            enter->stop(control(f.column));
    }

    // The total follows the user's changes only: loading a row shows the stored total.
    for (const QString &column : kind.total.triggers) {
        auto *edit = dynamic_cast<TermEdit *>(control(column));
        if (!edit)
            continue;
        connect(edit, &QLineEdit::textEdited, this, &FeeEditor::computeTotal);
        edit->restored = [this] { computeTotal(); };
    }

    order << confirmButton() << saveButton() << cancelButton();
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    papers::addToEditor(this, kind.table);
    if (QWidget *p = plate())
        p->setFocus();
}

void FeeEditor::layOutRows()
{
    auto *grid = new QGridLayout(fieldsArea());
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    auto label = [this](const QString &column) {
        for (const FeeField &f : m_kind.fields)
            if (f.column == column)
                return new QLabel(f.label, fieldsArea());
        return new QLabel(column, fieldsArea());
    };
    int row = 0;
    for (const QStringList &columns : m_kind.screenRows) {
        if (columns.size() == 1) {
            QWidget *w = control(columns[0]);
            const bool memo = qobject_cast<DbMemo *>(w);
            grid->addWidget(label(columns[0]), row, 0, memo ? Qt::AlignTop | Qt::AlignRight : Qt::AlignRight);
            grid->addWidget(w, row, 1, 1, 3);
        } else {
            for (qsizetype i = 0; i < columns.size(); ++i) {
                QWidget *w = control(columns[i]);
                w->setMinimumWidth(160);
                grid->addWidget(label(columns[i]), row, int(i) * 2, Qt::AlignRight);
                grid->addWidget(w, row, int(i) * 2 + 1);
            }
        }
        ++row;
    }
}

DbComboBox *FeeEditor::plate() const
{
    return qobject_cast<DbComboBox *>(control(u"车牌号码"_s));
}

QList<QWidget *> FeeEditor::fieldsInTabOrder() const
{
    QList<QWidget *> fields;
    for (const FeeField &f : m_kind.fields)
        fields << control(f.column);
    return fields;
}

void FeeEditor::computeTotal()
{
    const FeeTotal &total = m_kind.total;
    auto *result = qobject_cast<DbEdit *>(control(total.result));
    if (total.rule == FeeTotalRule::None || !result)
        return;
    prompts::guarded([&] {
        // A product's emptied term becomes "0", itself a change of the row; a sum's empty
        // terms count 0 and stay empty.
        if (total.rule == FeeTotalRule::Product) {
            for (const QString &column : total.terms) {
                auto *term = qobject_cast<DbEdit *>(control(column));
                if (term->text().isEmpty())
                    term->changeText(u"0"_s);
            }
        }
        QList<std::optional<double>> terms;
        for (const QString &column : total.terms) {
            const QString text = qobject_cast<DbEdit *>(control(column))->text();
            terms << (text.isEmpty() ? std::nullopt : std::optional<double>(readTerm(text)));
        }
        result->changeText(writeTotal(feeTotalOf(total.rule, terms)));
    });
}

void FeeEditor::nextRowStarted()
{
    // The new row gets the opener's presets again, or it would be stored without a date.
    m_kind.applyPresets(*dataset());
}

// ---------------------------------------------------------------- frmfeefixadd

frmfeefixadd::frmfeefixadd(frmdata &data, QWidget *parent) : FeeEditor(feeKind(FeeKind::Fix), data, parent)
{
    auto *grid = new QGridLayout(fieldsArea());
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    auto label = [this](const QString &text) { return new QLabel(text, fieldsArea()); };

    // Top line: the date at the left, the plate at the right.
    auto *dateRow = new QHBoxLayout;
    dateRow->setSpacing(10);
    dateRow->addWidget(label(u"日期"_s));
    dateRow->addWidget(control(u"日期"_s), 1);
    grid->addLayout(dateRow, 0, 0, 1, 2);

    // Left: the parts table of ten lines under its two headings.
    auto *nameHeading = label(u"零件名称"_s);
    auto *amountHeading = label(u"金额"_s);
    nameHeading->setAlignment(Qt::AlignCenter);
    amountHeading->setAlignment(Qt::AlignCenter);
    grid->addWidget(nameHeading, 1, 0);
    grid->addWidget(amountHeading, 1, 1);
    for (int i = 1; i <= 10; ++i) {
        QWidget *name = control(u"零件名称"_s + QString::number(i));
        QWidget *amount = control(u"金额"_s + QString::number(i));
        name->setMinimumWidth(160);
        amount->setMinimumWidth(90);
        grid->addWidget(name, i + 1, 0);
        grid->addWidget(amount, i + 1, 1);
    }

    // Right: one column from the plate down to the remarks.
    const QList<std::pair<QString, QString>> right{
        {u"车牌号码"_s, u"车牌号码"_s}, {u"作业项目"_s, u"作业项目"_s}, {u"里程表读数"_s, u"里程表读数"_s},
        {u"工时费"_s, u"工时费"_s},     {u"合计金额"_s, u"合计"_s},     {u"经手人"_s, u"经手人"_s},
        {u"备注"_s, u"备注"_s},
    };
    grid->setColumnMinimumWidth(2, 16);
    for (qsizetype i = 0; i < right.size(); ++i) {
        const int row = i == 0 ? 0 : int(i) + 1;
        grid->addWidget(label(right[i].first), row, 3, Qt::AlignRight);
        QWidget *w = control(right[i].second);
        w->setMinimumWidth(170);
        grid->addWidget(w, row, 4);
    }
}

void frmfeefixadd::rowPosted()
{
    Dataset &row = *dataset();
    if (maintenance::offerCompletion(*row.connection(), row.fieldByName(u"车牌号码"_s).asString(),
                                     row.fieldByName(u"作业项目"_s).asString(), row.fieldByName(u"日期"_s).value(),
                                     row.fieldByName(u"里程表读数"_s).value())
        > 0)
        reminders::Changes::instance().notify();
}
