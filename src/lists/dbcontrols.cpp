#include "dbcontrols.h"
#include "dataset.h"
#include "datasource.h"
#include "datetime.h"
#include "dberror.h"
#include "prompts.h"

#include <QAbstractItemView>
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
    QObject::connect(ds, &Dataset::fieldChanged, m_self, [this](Field *f) {
        if (!m_storing && (!f || f == field()))
            reload();
    });
    QObject::connect(ds, &Dataset::stateChanged, m_self, [this] { refreshEditable(); });
    QObject::connect(ds, &Dataset::updateRecord, m_self, [this] {
        if (m_modified)
            store();
    });
    QObject::connect(ds, &Dataset::reset, m_self, [this] { reload(); });
    reload();
}

Field *BoundControl::field() const
{
    if (!m_source || !m_source->dataset()->isOpen())
        return nullptr;
    return m_source->dataset()->findField(m_fieldName);
}

void BoundControl::refreshEditable()
{
    Field *f = field();
    const bool editable = f && !f->readOnly() && (m_source->dataset()->isEditing() || m_source->autoEdit());
    setWritable(editable);
}

void BoundControl::reload()
{
    m_loading = true;
    showValue(field());
    m_loading = false;
    m_modified = false;
    refreshEditable();
}

bool BoundControl::beginChange()
{
    if (m_loading || !m_source)
        return false;
    Field *f = field();
    if (!f || f->readOnly())
        return false;
    bool ok = false;
    prompts::guarded([&] { ok = m_source->beginEdit(); });
    return ok;
}

void BoundControl::userChanged(bool storeNow)
{
    if (m_loading)
        return;
    if (!beginChange()) {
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
    if (!f || !m_modified)
        return;
    if (!m_source->dataset()->isEditing() && !m_source->beginEdit())
        return;
    m_storing = true;
    try {
        handOver(*f);
    } catch (...) {
        m_storing = false;
        throw;
    }
    m_storing = false;
    m_modified = false;
}

void BoundControl::storeOnFocusOut()
{
    if (!m_modified)
        return;
    try {
        store();
    } catch (const DbError &e) {
        prompts::error(e.message());
        QPointer<QWidget> self = m_self;
        QTimer::singleShot(0, m_self, [self] {
            if (!self)
                return;
            self->setFocus();
            if (auto *edit = qobject_cast<QLineEdit *>(self.data()))
                edit->selectAll();
        });
    }
}

// ---------------------------------------------------------------- DbEdit

DbEdit::DbEdit(QWidget *parent) : Bound<QLineEdit>(parent)
{
    connect(this, &QLineEdit::textEdited, this, [this] { userChanged(false); });
}

bool DbEdit::acceptsKey(const QString &text) const
{
    Field *f = field();
    if (!f || !f->isNumeric() || text.isEmpty())
        return true;
    const QChar separator = QLocale::system().decimalPoint().at(0);
    for (const QChar c : text) {
        if (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-'))
            continue;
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
    if (event->key() == Qt::Key_Escape && fieldModified()) {
        reload();
        selectAll();
        event->accept();
        return;
    }
    const QString text = event->text();
    const bool typing = !text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier);
    const bool erasing = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete
                         || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
    if (typing && !acceptsKey(text)) {
        QApplication::beep();
        event->accept();
        return;
    }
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
    if (!fieldModified() && !m_format.isEmpty())
        reload();
}

void DbEdit::showValue(Field *f)
{
    setMaxLength(f && f->isText() && f->width() > 0 ? f->width() : 32767);
    if (!f) {
        setText(QString());
        return;
    }
    if (!hasFocus() && !m_format.isEmpty() && f->isNumeric() && !f->isNull())
        setText(formatNumber(f->asFloat(), m_format));
    else
        setText(hasFocus() ? f->asString() : f->displayText());
}

void DbEdit::handOver(Field &f)
{
    f.setText(text());
}

// ---------------------------------------------------------------- DbMemo

DbMemo::DbMemo(QWidget *parent) : Bound<QPlainTextEdit>(parent)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { userChanged(false); });
}

void DbMemo::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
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

namespace {

// An empty field holds the earliest date; its calendar opens on today's month instead.
class TodayPage : public QObject {
public:
    explicit TodayPage(DbDateEdit *edit) : QObject(edit), m_edit(edit) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_edit->date() == DbDateEdit::emptyDate()) {
            const QDate today = QDate::currentDate();
            static_cast<QCalendarWidget *>(watched)->setCurrentPage(today.year(), today.month());
        }
        return false;
    }

private:
    DbDateEdit *m_edit;
};

} // namespace

DbDateEdit::DbDateEdit(QWidget *parent) : Bound<QDateEdit>(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setMinimumDate(emptyDate());
    setSpecialValueText(QStringLiteral(" "));
    calendarWidget()->installEventFilter(new TodayPage(this));
    connect(this, &QDateEdit::dateChanged, this, [this] { userChanged(true); });
}

void DbDateEdit::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !isReadOnly()
        && (date() == emptyDate() || lineEdit()->selectedText() == lineEdit()->text())) {
        setDate(emptyDate());
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void DbDateEdit::showValue(Field *f)
{
    const QVariant v = f ? f->value() : QVariant();
    if (v.typeId() == QMetaType::QDateTime)
        setDate(v.toDateTime().date());
    else
        setDate(emptyDate());
}

void DbDateEdit::handOver(Field &f)
{
    if (date() == emptyDate())
        f.setValue(QVariant());
    else
        f.setValue(QDateTime(date(), QTime(0, 0)));
}

// ---------------------------------------------------------------- DbTimeEdit

DbTimeEdit::DbTimeEdit(QWidget *parent) : Bound<QTimeEdit>(parent)
{
    setDisplayFormat(QStringLiteral("hh:mm"));
    connect(this, &QTimeEdit::timeChanged, this, [this] { userChanged(true); });
}

void DbTimeEdit::showValue(Field *f)
{
    const QVariant v = f ? f->value() : QVariant();
    setTime(v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : QTime(0, 0));
}

void DbTimeEdit::handOver(Field &f)
{
    f.setValue(days::toDateTime(days::fromTime(time())));
}

// ---------------------------------------------------------------- DbSpinEdit

DbSpinEdit::DbSpinEdit(QWidget *parent) : Bound<QSpinBox>(parent)
{
    setRange(-999999, 999999);
    connect(this, &QSpinBox::valueChanged, this, [this] { userChanged(false); });
}

void DbSpinEdit::showValue(Field *f)
{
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
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
    if (lineEdit()) {
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] { userChanged(false); });
    }
    connect(this, &QComboBox::activated, this, [this] { userChanged(true); });
}

void DbComboBox::setItems(const QStringList &items)
{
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
        setCurrentIndex(findText(value));
        setEditText(value);
    } else {
        setCurrentIndex(value.isEmpty() ? -1 : findText(value));
    }
}

void DbComboBox::handOver(Field &f)
{
    f.setText(m_style == Style::Editable ? currentText() : (currentIndex() >= 0 ? itemText(currentIndex()) : QString()));
}
