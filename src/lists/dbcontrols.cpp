/*
 * Binds Qt editing widgets to one field of a data source's current row. BoundControl listens to
 * the dataset: field changes and resets reload the shown value, state changes refresh whether the
 * widget may be edited, and the update-record signal stores a pending change. User input goes
 * through beginChange, which asks the source for edit state, then userChanged, which marks the
 * value modified and can store it at once, then store, which calls the widget's handOver under the
 * m_storing guard. Each widget class supplies showValue, handOver and setWritable. DbDateEdit
 * replaces QDateEdit's section editing with free text that is parsed when the control is left.
 */
#include "dbcontrols.h"
#include "dataset.h"
#include "datasource.h"
#include "datetime.h"
#include "dberror.h"
#include "prompts.h"

#include <QCoreApplication>
#include <QAbstractItemView>
#include <QRegularExpression>
#include <QValidator>
#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QTimer>

// ---------------------------------------------------------------- BoundControl

void BoundControl::bind(DataSource *source, const QString &fieldName)
{
    m_source = source;
    m_fieldName = fieldName;
    Dataset *ds = source->dataset();
    // A null field stands for every field. The m_storing check keeps the fieldChanged caused by
    // this control's own handOver from reloading it.
    QObject::connect(ds, &Dataset::fieldChanged, m_self, [this](Field *f) {
        if (!m_storing && (!f || f == field()))
            reload();
    });
    QObject::connect(ds, &Dataset::stateChanged, m_self, [this] { refreshEditable(); });
    // A pending change is handed over before the row is written. A DbError from store is not
    // caught here and goes back to whoever emitted the signal.
    QObject::connect(ds, &Dataset::updateRecord, m_self, [this] {
        if (m_modified)
            store();
    });
    QObject::connect(ds, &Dataset::reset, m_self, [this] { reload(); });
    // The source is dereferenced above, so bind needs a non-null source. This call shows the
    // current value at once.
    reload();
}

Field *BoundControl::field() const
{
    // There is no field when the source has been destroyed (the QPointer is then null) or the
    // dataset is closed. The field is looked up by name on every call, so nothing goes stale.
    if (!m_source || !m_source->dataset()->isOpen())
        return nullptr;
    return m_source->dataset()->findField(m_fieldName);
}

void BoundControl::refreshEditable()
{
    Field *f = field();
    // The widget is writable only for a writable field, and only in edit state or when the
    // source's autoEdit lets the first change start edit state.
    const bool editable = f && !f->readOnly() && (m_source->dataset()->isEditing() || m_source->autoEdit());
    setWritable(editable);
}

void BoundControl::reload()
{
    // While m_loading is set, the change signals that showValue causes reach userChanged and
    // return there, so loading a value never counts as a user change.
    m_loading = true;
    showValue(field());
    m_loading = false;
    // Anything typed is dropped: the widget now shows the field's value.
    m_modified = false;
    refreshEditable();
}

bool BoundControl::beginChange()
{
    // Returns false while loading, without a source, without a field, or on a read-only field.
    if (m_loading || !m_source)
        return false;
    Field *f = field();
    if (!f || f->readOnly())
        return false;
    bool ok = false;
    // If beginEdit does not return normally, ok keeps its false value.
    prompts::guarded([&] { ok = m_source->beginEdit(); });
    return ok;
}

void BoundControl::userChanged(bool storeNow)
{
    if (m_loading)
        return;
    if (!beginChange()) {
        // A refused change puts the field's value back, so the widget never shows text the row
        // cannot take.
        reload();
        return;
    }
    m_modified = true;
    if (storeNow)
        prompts::guarded([this] { store(); });
}

void BoundControl::store()
{
    Field *f = field();
    // Nothing to do without a field or without a pending change.
    if (!f || !m_modified)
        return;
    // Starts edit state if it is not already on; a refused edit leaves m_modified set.
    if (!m_source->dataset()->isEditing() && !m_source->beginEdit())
        return;
    m_storing = true;
    try {
        handOver(*f);
    } catch (...) {
        // The guard is cleared before rethrowing, so later fieldChanged signals still reload.
        // m_modified stays true, so the value is tried again on the next focus out or post.
        m_storing = false;
        throw;
    }
    m_storing = false;
    m_modified = false;
}

void BoundControl::storeOnFocusOut(Qt::FocusReason reason)
{
    // Stores only when there is a change and the focus really leaves the field, not when it moves
    // to a popup or another window.
    if (!m_modified || !leavesField(reason))
        return;
    try {
        store();
    } catch (const DbError &e) {
        prompts::error(e.message());
        QPointer<QWidget> self = m_self;
        // The refocus waits for the event loop because a focus change is still in progress. The
        // QPointer stops the call if the widget has been destroyed first.
        QTimer::singleShot(0, m_self, [self] {
            if (!self)
                return;
            self->setFocus();
            if (auto *edit = qobject_cast<QLineEdit *>(self.data()))
                edit->selectAll();
        });
    }
}

// ---------------------------------------------------------------- CharacterLimit

// Keeps a text within a number of whole characters, a surrogate pair counting as one,
// as the table's CHECK counts them. What was just typed or pasted (before the cursor)
// is cut first, as a maximum length does.
class CharacterLimit : public QValidator {
public:
    explicit CharacterLimit(QObject *parent) : QValidator(parent) {}
    int limit = 0; // 0: none

    State validate(QString &input, int &pos) const override
    {
        // A UTF-16 size within the limit means the character count is within it too, because each
        // character takes one or two code units.
        if (limit <= 0 || input.size() <= limit)
            return Acceptable;
        // The excess is counted in whole characters. Example: limit 3, text "abcde" after pasting
        // "de" with the cursor at 5, gives an excess of 2.
        qsizetype excess = input.toUcs4().size() - limit;
        auto width = [&input](qsizetype end) {
            // Width of the character ending at end: 2 when the code units before it form a
            // surrogate pair, else 1.
            return end >= 2 && input.at(end - 1).isLowSurrogate() && input.at(end - 2).isHighSurrogate() ? 2 : 1;
        };
        // In the example, 'e' and then 'd' are removed before the cursor, giving "abc" with pos 3.
        // When the cursor reaches 0 first, the rest of the excess is cut from the end of the text.
        for (; excess > 0 && pos > 0; --excess) {
            const int n = width(pos);
            input.remove(pos - n, n);
            pos -= n;
        }
        for (; excess > 0 && !input.isEmpty(); --excess)
            input.chop(width(input.size()));
        // The text is always cut down to fit, so it is always reported as Acceptable.
        return Acceptable;
    }
};

// ---------------------------------------------------------------- DbEdit

DbEdit::DbEdit(QWidget *parent) : Bound<QLineEdit>(parent), m_limit(new CharacterLimit(this))
{
    setValidator(m_limit);
    // textEdited fires only on user edits, not on setText. The change is held until focus out or
    // post.
    connect(this, &QLineEdit::textEdited, this, [this] { userChanged(false); });
}

bool DbEdit::acceptsKey(const QString &text) const
{
    Field *f = field();
    // Other fields, and keys that carry no text, are not filtered.
    if (!f || !f->isNumeric() || text.isEmpty())
        return true;
    const QChar separator = QLocale::system().decimalPoint().at(0);
    for (const QChar c : text) {
        if (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-'))
            continue;
        // Only FieldKind::Number also takes the system locale's decimal separator, '.', and
        // exponent letters. Other numeric kinds take only digits and signs.
        if (f->kind() == FieldKind::Number
            && (c == separator || c == QLatin1Char('.') || c == QLatin1Char('E') || c == QLatin1Char('e')))
            continue;
        return false;
    }
    return true;
}

void DbEdit::changeText(const QString &text)
{
    if (text == this->text())
        return;
    setText(text);
    userChanged(false);
}

void DbEdit::keyPressEvent(QKeyEvent *event)
{
    // Esc with a pending change restores the field's value. Without a change it goes on to
    // QLineEdit.
    if (event->key() == Qt::Key_Escape && fieldModified()) {
        reload();
        selectAll();
        event->accept();
        return;
    }
    const QString text = event->text();
    // Ctrl combinations are shortcuts, not typing.
    const bool typing = !text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier);
    // Paste and cut change the text, so they need edit state just like erasing.
    const bool erasing = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete
                         || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
    if (typing && !acceptsKey(text)) {
        QApplication::beep();
        event->accept();
        return;
    }
    // In a read-only edit these keys pass on, and QLineEdit itself refuses them. A refused
    // beginChange swallows the key so the text never changes without edit state.
    if ((typing || erasing) && !isReadOnly() && !beginChange()) {
        QApplication::beep();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DbEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // While the edit has the focus it shows the value to edit, not the display text.
    if (!m_format.isEmpty() && !fieldModified())
        reload();
}

void DbEdit::focusOutEvent(QFocusEvent *event)
{
    Bound<QLineEdit>::focusOutEvent(event);
    // Bound's handler has already tried to store. If that succeeded, or nothing was typed, the
    // formatted display text comes back. A failed store keeps the typed text.
    if (!fieldModified() && !m_format.isEmpty() && leavesField(event->reason()))
        reload();
}

void DbEdit::showValue(Field *f)
{
    // Text fields with a width get that many characters; other fields are not limited.
    m_limit->limit = f && f->isText() && f->width() > 0 ? f->width() : 0;
    if (!f) {
        setText(QString());
        return;
    }
    // The format applies only to unfocused, non-null numeric fields. A focused edit shows
    // asString, the value to edit; an unfocused one shows displayText.
    if (!hasFocus() && !m_format.isEmpty() && f->isNumeric() && !f->isNull())
        setText(formatNumber(f->asFloat(), m_format));
    else
        setText(hasFocus() ? f->asString() : f->displayText());
}

void DbEdit::handOver(Field &f)
{
    // The field converts the text and throws DbError on text it cannot take.
    f.setText(text());
}

// ---------------------------------------------------------------- DbMemo

DbMemo::DbMemo(QWidget *parent) : Bound<QPlainTextEdit>(parent)
{
    // Tab moves the focus instead of inserting a tab character.
    setTabChangesFocus(true);
    // textChanged also fires on setPlainText, but reload's m_loading makes userChanged ignore it.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { userChanged(false); });
}

void DbMemo::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // '\r' counts as typing because Enter inserts a line break.
    const bool typing = !text.isEmpty() && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\r'));
    const bool erasing = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete
                         || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
    if ((typing || erasing) && !isReadOnly() && !beginChange()) {
        QApplication::beep();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DbMemo::showValue(Field *f)
{
    setPlainText(f ? f->asString() : QString());
}

void DbMemo::handOver(Field &f)
{
    f.setText(toPlainText());
}

// ---------------------------------------------------------------- DbDateEdit

// Typing goes straight into the text as in a plain edit: the date sections of QDateEdit
// would scatter digits typed into an empty field. The text is read when the control is
// left, on Enter and when the row is posted.
DbDateEdit::DbDateEdit(QWidget *parent) : Bound<QDateEdit>(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The empty date is the minimum, so the spin box can hold it; textFromDateTime shows it blank.
    setMinimumDate(emptyDate());
    // The sections would move the cursor and re-read half-typed text on every cursor move.
    disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int,int)), this, nullptr);
    if (QCalendarWidget *calendar = calendarWidget())
        calendar->installEventFilter(this);
    // A calendar pick or a step stores at once. While text is being typed, the change only marks
    // the value modified.
    connect(this, &QDateEdit::dateChanged, this, [this] { userChanged(!m_typing); });
}

QDate DbDateEdit::parseTyped(const QString &text)
{
    const QString t = text.trimmed();
    // Empty or all-blank text means the empty date.
    if (t.isEmpty())
        return emptyDate();
    // Accepts "2024-5-6", "2024/05/06" or "2024 . 5 . 6". The compact form needs exactly eight
    // digits, as in "20240506".
    static const QRegularExpression separated(QStringLiteral(R"(^(\d{4})\s*[-/.]\s*(\d{1,2})\s*[-/.]\s*(\d{1,2})$)"));
    static const QRegularExpression compact(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})$)"));
    QRegularExpressionMatch m = separated.match(t);
    if (!m.hasMatch())
        m = compact.match(t);
    // Text of no known form gives an invalid QDate.
    if (!m.hasMatch())
        return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Impossible dates such as "2024-02-30" are invalid, and so are the empty date itself and
    // anything before it.
    return d.isValid() && d > emptyDate() ? d : QDate();
}

QValidator::State DbDateEdit::validate(QString &input, int &) const
{
    // Up to 12 digits, '/', '.', '-' or spaces; anything else refuses the keystroke.
    static const QRegularExpression allowed(QStringLiteral(R"(^[0-9/.\- ]{0,12}$)"));
    if (!allowed.match(input).hasMatch())
        return QValidator::Invalid;
    // A half-typed date such as "2024-0" is Intermediate, so it stays in the edit.
    return parseTyped(input).isValid() ? QValidator::Acceptable : QValidator::Intermediate;
}

// Does nothing, so intermediate text is left as typed.
void DbDateEdit::fixup(QString &) const {}

QDateTime DbDateEdit::dateTimeFromText(const QString &text) const
{
    const QDate d = parseTyped(text);
    // Text that cannot be parsed maps to the empty date here. Impossible text is rejected in
    // currentDate.
    return QDateTime(d.isValid() ? d : emptyDate(), QTime(0, 0));
}

QString DbDateEdit::textFromDateTime(const QDateTime &dateTime) const
{
    // The empty date, or anything before it, shows as blank.
    if (!dateTime.isValid() || dateTime.date() <= emptyDate())
        return {};
    return dateTime.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QDate DbDateEdit::currentDate() const
{
    // When nothing is being typed, the spin box's own date is the value.
    if (!m_typing)
        return date();
    const QDate d = parseTyped(lineEdit()->text());
    if (!d.isValid())
        throw DbError(QCoreApplication::translate("DbError", "'%1' is not a valid date").arg(lineEdit()->text().trimmed()));
    return d;
}

bool DbDateEdit::commitTyped()
{
    // Nothing is being typed, so there is nothing to commit.
    if (!m_typing)
        return true;
    QDate d;
    try {
        d = currentDate();
    } catch (const DbError &e) {
        prompts::error(e.message());
        QPointer<DbDateEdit> self = this;
        // Deferred like storeOnFocusOut, so the focus comes back after the current focus change
        // ends.
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->setFocus();
            self->lineEdit()->selectAll();
        });
        return false;
    }
    // m_typing is cleared before setDate, so the resulting dateChanged stores the date at once
    // through userChanged(true).
    m_typing = false;
    setDate(d);
    return true;
}

void DbDateEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const QString text = event->text();
    const bool typing = !text.isEmpty() && text.at(0).isPrint()
                        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool erasing = key == Qt::Key_Backspace || key == Qt::Key_Delete || event->matches(QKeySequence::Paste)
                         || event->matches(QKeySequence::Cut);
    // Editing keys go straight to the line edit, bypassing QDateEdit's section handling. m_typing
    // is set first, so the dateChanged this may cause does not store.
    if ((typing || erasing) && !isReadOnly()) {
        if (!beginChange()) {
            QApplication::beep();
            event->accept();
            return;
        }
        m_typing = true;
        QCoreApplication::sendEvent(lineEdit(), event);
        userChanged(false);
        return;
    }
    // While typing, cursor keys move the caret in the text instead of changing sections.
    if (m_typing && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End)) {
        QCoreApplication::sendEvent(lineEdit(), event);
        return;
    }
    // Enter takes the typed date first. An impossible date swallows the key.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !commitTyped()) {
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void DbDateEdit::stepBy(int steps)
{
    // Steps start from the typed date. Impossible text blocks the step.
    if (!commitTyped())
        return;
    // An empty date has nothing to step from.
    if (date() == emptyDate())
        return;
    QDateEdit::stepBy(steps);
}

void DbDateEdit::focusInEvent(QFocusEvent *event)
{
    // Coming back to a refused date keeps its text for correcting.
    const QString typed = lineEdit()->text();
    // The base handler can rewrite the text from the held date. The typed text is put back with
    // signals blocked, so this does not count as a change.
    Bound<QDateEdit>::focusInEvent(event);
    if (m_typing && lineEdit()->text() != typed) {
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(typed);
    }
}

void DbDateEdit::focusOutEvent(QFocusEvent *event)
{
    // An impossible date keeps its text and the focus; QDateEdit would quietly restore the old one.
    // A message box or another window taking the focus is no leaving.
    const bool impossible = m_typing && !parseTyped(lineEdit()->text()).isValid();
    // An impossible date, when errors are reported on post or the focus only moves to another
    // window, gets only the line edit's and QWidget's handlers. This skips QDateEdit's restore and
    // the store.
    if (impossible && (m_checkedOnPost || !leavesField(event->reason()))) {
        QCoreApplication::sendEvent(lineEdit(), event);
        QWidget::focusOutEvent(event);
        return;
    }
    // A refused commit returns here; commitTyped has already queued the refocus.
    if (!commitTyped())
        return;
    // This also reaches storeOnFocusOut through Bound.
    Bound<QDateEdit>::focusOutEvent(event);
}

bool DbDateEdit::focusNextPrevChild(bool next)
{
    // Tab leaves the control, as in every other field, instead of walking its sections.
    return QWidget::focusNextPrevChild(next);
}

bool DbDateEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == calendarWidget()) {
        if (m_typing) {
            // Text that can be parsed becomes the date, so the calendar opens on it. Other text is
            // dropped and the old date stays.
            const QDate d = parseTyped(lineEdit()->text());
            m_typing = false;
            if (d.isValid())
                setDate(d);
        }
        // The calendar of an empty date opens on today, not on the empty date's month.
        if (date() == emptyDate()) {
            const QDate today = QDate::currentDate();
            calendarWidget()->setCurrentPage(today.year(), today.month());
        }
    }
    return Bound<QDateEdit>::eventFilter(watched, event);
}

void DbDateEdit::showValue(Field *f)
{
    // A value that is not a QDateTime, null included, shows as the empty date. Since this runs
    // inside reload, the dateChanged it causes is ignored.
    m_typing = false;
    const QVariant v = f ? f->value() : QVariant();
    if (v.typeId() == QMetaType::QDateTime)
        setDate(v.toDateTime().date());
    else
        setDate(emptyDate());
}

void DbDateEdit::handOver(Field &f)
{
    // Throws DbError on impossible text, so a post with such text fails; setCheckedOnPost relies
    // on this.
    const QDate d = currentDate();
    // The empty date is stored as a null value.
    if (d == emptyDate())
        f.setValue(QVariant());
    else
        f.setValue(QDateTime(d, QTime(0, 0)));
}

// ---------------------------------------------------------------- DbTimeEdit

DbTimeEdit::DbTimeEdit(QWidget *parent) : Bound<QTimeEdit>(parent)
{
    setDisplayFormat(QStringLiteral("hh:mm"));
    // Every time change is stored at once.
    connect(this, &QTimeEdit::timeChanged, this, [this] { userChanged(true); });
}

void DbTimeEdit::showValue(Field *f)
{
    const QVariant v = f ? f->value() : QVariant();
    // A value that is not a QDateTime, null included, shows as 00:00.
    setTime(v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : QTime(0, 0));
}

void DbTimeEdit::handOver(Field &f)
{
    f.setValue(days::toDateTime(days::fromTime(time())));
}

// ---------------------------------------------------------------- DbSpinEdit

DbSpinEdit::DbSpinEdit(QWidget *parent) : Bound<QSpinBox>(parent)
{
    // The spin box only takes values between -999999 and 999999.
    setRange(-999999, 999999);
    // Changes are held until focus out or post.
    connect(this, &QSpinBox::valueChanged, this, [this] { userChanged(false); });
}

void DbSpinEdit::showValue(Field *f)
{
    // Null shows as 0. The int conversion truncates toward zero, so 2.7 shows as 2 and -2.7 as -2.
    setValue(f && !f->isNull() ? int(f->asFloat()) : 0);
}

void DbSpinEdit::handOver(Field &f)
{
    f.setValue(value());
}

// ---------------------------------------------------------------- DbComboBox

DbComboBox::DbComboBox(Style style, QWidget *parent) : Bound<QComboBox>(parent), m_style(style)
{
    setEditable(style == Style::Editable);
    // Typed text is never added to the list.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
    if (lineEdit()) {
        // Only the editable style has a line edit. Typing in it marks a change; picking an item
        // stores it at once.
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] { userChanged(false); });
    }
    connect(this, &QComboBox::activated, this, [this] { userChanged(true); });
}

void DbComboBox::setItems(const QStringList &items)
{
    // Clearing resets the edit text and the index. The text is put back for the editable style,
    // and reload selects the field's value again.
    const QString text = currentText();
    clear();
    addItems(items);
    if (m_style == Style::Editable)
        setEditText(text);
    reload();
}

void DbComboBox::setLookup(Dataset &list, const QString &listField)
{
    QStringList items;
    // Walks the dataset from its first row, so its current row moves and stays where the loop
    // ends.
    for (list.first(); !list.eof(); list.next())
        items << list.fieldByName(listField).asString();
    setItems(items);
}

void DbComboBox::setWritable(bool editable)
{
    if (lineEdit())
        lineEdit()->setReadOnly(!editable);
    // A list that may not change is not dropped down.
    view()->setEnabled(editable);
}

void DbComboBox::showValue(Field *f)
{
    const QString value = f ? f->asString() : QString();
    if (m_style == Style::Editable) {
        // Editable: selects the matching item, or none (-1), and shows the value as text either
        // way.
        setCurrentIndex(findText(value));
        setEditText(value);
    } else {
        // List: an empty value selects nothing, and so does a value not in the list, since
        // findText gives -1.
        setCurrentIndex(value.isEmpty() ? -1 : findText(value));
    }
}

void DbComboBox::handOver(Field &f)
{
    // A list with no selection hands over an empty text.
    f.setText(m_style == Style::Editable ? currentText() : (currentIndex() >= 0 ? itemText(currentIndex()) : QString()));
}
