/*
 * Implements a drop-down pocket calculator and a number edit that opens it. Calculator keeps a
 * running result, a pending operator and the digits being typed. An operator key folds the typed
 * number into the result using the previous operator, so keys are evaluated strictly left to right
 * with no precedence. A non-finite result locks the calculator until "C" is pressed. DbCalcEdit
 * starts the calculator on the edit's number, places it under the edit, and writes the accepted
 * result back through the edit's change protocol.
 */
#include "calcedit.h"
#include "dataset.h"
#include "datetime.h"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <cmath>

// Qt::Popup makes the frame a separate popup window even though it has a parent, so it closes when
// the user clicks elsewhere.
Calculator::Calculator(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    m_display = new QLineEdit(this);
    m_display->setReadOnly(true);
    m_display->setAlignment(Qt::AlignRight);
    m_display->setFocusPolicy(Qt::NoFocus);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(3);
    grid->addWidget(m_display, 0, 0, 1, 4);
    const QStringList keys{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("/"),
                           QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("*"),
                           QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("-"),
                           QStringLiteral("0"), QStringLiteral("."), QStringLiteral("="), QStringLiteral("+"),
                           QStringLiteral("C"), QStringLiteral("←")};
    // The keys fill four columns from grid row 1. The 18 keys use rows 1–4 fully, and "C" and "←"
    // land at row 5 in columns 0 and 1 (i=16 → 1+4, 0; i=17 → 1+4, 1). That leaves columns 2–3 of
    // row 5 for OK.
    for (int i = 0; i < keys.size(); ++i) {
        auto *b = new QPushButton(keys[i], this);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(34, 26);
        connect(b, &QPushButton::clicked, this, [this, key = keys[i]] { press(key); });
        grid->addWidget(b, 1 + i / 4, i % 4);
    }
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setFocusPolicy(Qt::NoFocus);
    ok->setFixedHeight(26);
    connect(ok, &QPushButton::clicked, this, [this] { press(QStringLiteral("OK")); });
    grid->addWidget(ok, 5, 2, 1, 2);
    // Sets the initial state through start() rather than member defaults, so the display shows "0"
    // before the first key.
    start(0);
}

// Puts value in as the result with no pending operator. m_fresh makes the next digit start a new
// entry instead of appending to the displayed number.
void Calculator::start(double value)
{
    m_result = value;
    m_entry.clear();
    m_pending = QChar();
    m_fresh = true;
    m_failed = false;
    showNumber(value);
}

QString Calculator::display() const
{
    return m_display->text();
}

void Calculator::showNumber(double value)
{
    m_display->setText(formatGeneral(value));
}

// Folds the typed entry into the result using the pending operator. With no pending operator the
// entry simply becomes the result.
void Calculator::apply()
{
    // With nothing typed, the result is left untouched. Pressing "+" then "*" just replaces the
    // pending operator, and "=" right after start() keeps the starting value.
    if (m_entry.isEmpty())
        return;
    const double entry = m_entry.toDouble();
    double result = entry;
    switch (m_pending.unicode()) {
    case '+': result = m_result + entry; break;
    case '-': result = m_result - entry; break;
    case '*': result = m_result * entry; break;
    case '/': result = m_result / entry; break;
    default: break;
    }
    m_entry.clear();
    // Division by zero gives inf or NaN. The display shows "E", m_result keeps its previous value,
    // and every key except "C" is ignored from then on.
    if (!std::isfinite(result)) {
        m_failed = true;
        m_display->setText(QStringLiteral("E"));
        return;
    }
    m_result = result;
    showNumber(result);
}

// Example: 2 + 3 * 4 = gives 20. "+" stores 2, "*" computes 2+3=5, and "=" computes 5*4=20.
void Calculator::press(const QString &key)
{
    if (key == QLatin1String("C")) {
        start(0);
        return;
    }
    if (m_failed)
        return;
    if (key.size() == 1 && (key.at(0).isDigit() || key == QLatin1String("."))) {
        // The first digit after start, an operator or "=" discards the old entry, so the number
        // shown as a result is not extended.
        if (m_fresh) {
            m_entry.clear();
            m_fresh = false;
        }
        if (key == QLatin1String(".") && m_entry.contains(QLatin1Char('.')))
            return;
        m_entry += key;
        // A leading point is shown as "0." without changing m_entry itself.
        m_display->setText(m_entry.startsWith(QLatin1Char('.')) ? QStringLiteral("0") + m_entry : m_entry);
    } else if (key == QStringLiteral("←")) {
        // Only the typed entry is trimmed; a computed result cannot be edited with backspace.
        m_entry.chop(1);
        m_display->setText(m_entry.isEmpty() ? QStringLiteral("0") : m_entry);
    } else if (key == QLatin1String("+") || key == QLatin1String("-") || key == QLatin1String("*") || key == QLatin1String("/")) {
        apply();
        m_pending = key.at(0);
        m_fresh = true;
    } else if (key == QLatin1String("=") || key == QLatin1String("OK")) {
        apply();
        m_pending = QChar();
        m_fresh = true;
        // "=" leaves the calculator open. OK hides it and emits the result, unless the last step
        // failed, in which case it stays open showing "E".
        if (key == QLatin1String("OK") && !m_failed) {
            hide();
            emit accepted(m_result);
        }
    }
}

// Escape hides without emitting accepted, so the edit keeps its text. Typed characters are
// uppercased, so "c" clears like "C".
void Calculator::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        press(QStringLiteral("OK"));
    else if (event->key() == Qt::Key_Escape)
        hide();
    else if (event->key() == Qt::Key_Backspace)
        press(QStringLiteral("←"));
    else if (text.size() == 1 && QStringLiteral("0123456789.+-*/=Cc").contains(text))
        press(text.toUpper());
    else
        QFrame::keyPressEvent(event);
}

// ---------------------------------------------------------------- DbCalcEdit

namespace {

// A small dark downward triangle on a transparent 12×12 pixmap, used as the edit's trailing
// drop-down button.
QIcon dropArrow()
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawPolygon(QPolygon({QPoint(2, 4), QPoint(10, 4), QPoint(6, 9)}));
    return QIcon(pixmap);
}

} // namespace

DbCalcEdit::DbCalcEdit(QWidget *parent) : DbNumberEdit(parent)
{
    // One calculator per edit, created hidden and reused on each drop-down.
    m_calculator = new Calculator(this);
    m_calculator->hide();
    m_drop = addAction(dropArrow(), QLineEdit::TrailingPosition);
    connect(m_drop, &QAction::triggered, this, &DbCalcEdit::dropDown);
    // The result goes in as if typed: focus returns to the edit first, and nothing changes when
    // the edit is read-only or beginChange refuses.
    connect(m_calculator, &Calculator::accepted, this, [this](double value) {
        setFocus();
        if (isReadOnly() || !beginChange())
            return;
        setText(formatGeneral(value));
        userChanged(true);
    });
}

void DbCalcEdit::dropDown()
{
    Field *f = field();
    double value = 0;
    // A number the user has typed but not yet stored takes precedence over the field's value. A
    // null field or missing field starts the calculator at 0.
    if (!parseNumber(text(), value))
        value = f && !f->isNull() ? f->value().toDouble() : 0;
    m_calculator->start(value);
    m_calculator->adjustSize();
    // adjustSize comes first so the width is known; the popup is then placed just below the edit
    // with both right edges aligned.
    m_calculator->move(mapToGlobal(QPoint(width() - m_calculator->width(), height())));
    m_calculator->show();
    m_calculator->setFocus();
}
