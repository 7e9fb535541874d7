#pragma once
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTimeEdit>
#include "datasource.h"

class DataSource;
class Dataset;
class Field;

// The binding of one control to a field of the current row through a data source.
// The control shows the field's value; what the user changes goes into the row when
// the control loses the focus and when the row is posted.
class BoundControl {
public:
    explicit BoundControl(QWidget *self) : m_self(self) {}
    virtual ~BoundControl() = default;

    void bind(DataSource *source, const QString &fieldName);
    DataSource *dataSource() const { return m_source; }
    QString fieldName() const { return m_fieldName; }
    Field *field() const;
    bool fieldModified() const { return m_modified; }

    // Hands the control's value to the field now; throws DbError on a value the field cannot take.
    void store();
    // Shows the field's value again, dropping what was typed.
    void reload();

protected:
    virtual void showValue(Field *field) = 0; // field null: nothing to show
    virtual void handOver(Field &field) = 0;  // throws DbError
    virtual void setWritable(bool writable) = 0;

    // The user is about to change the control: starts edit state where the source allows it.
    bool beginChange();
    // The user changed the control: edit state where the source allows it, else the
    // field's value comes back. With storeNow the value goes into the row at once.
    void userChanged(bool storeNow);
    // On focus out: store, or show the conversion message and bring the focus back.
    // The focus leaves the window for a message box or another window without leaving the
    // field: the half-typed text (".", "1e") stays as it is, with its caret, and nothing is stored.
    void storeOnFocusOut(Qt::FocusReason reason);
    static bool leavesField(Qt::FocusReason reason)
    {
        return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
    }
    bool loading() const { return m_loading; }
    void refreshEditable();

private:
    QWidget *m_self;
    QPointer<DataSource> m_source;
    QString m_fieldName;
    bool m_loading = false;
    bool m_storing = false;
    bool m_modified = false;
};

// A Qt control with its binding: the value goes into the row when it loses the focus.
template <typename Control>
class Bound : public Control, public BoundControl {
public:
    explicit Bound(QWidget *parent) : Control(parent), BoundControl(this) {}

protected:
    void focusOutEvent(QFocusEvent *event) override
    {
        Control::focusOutEvent(event);
        storeOnFocusOut(event->reason());
    }
    void setWritable(bool writable) override
    {
        if constexpr (requires(Control &c) { c.setReadOnly(true); })
            this->setReadOnly(!writable);
    }
};

// Single-line edit. On number fields it accepts only keys a number of that kind can hold.
class DbEdit : public Bound<QLineEdit> {
    Q_OBJECT
public:
    explicit DbEdit(QWidget *parent = nullptr);
    void setDisplayFormat(const QString &format) { m_format = format; }
    // Puts text into the edit as a change of the row, like typing it; for values a window computes.
    void changeText(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showValue(Field *field) override;
    void handOver(Field &field) override;

private:
    bool acceptsKey(const QString &text) const;
    QString m_format;
    class CharacterLimit *m_limit;
};

// Number edit: shows "0.00" while it does not have the focus.
class DbNumberEdit : public DbEdit {
    Q_OBJECT
public:
    explicit DbNumberEdit(QWidget *parent = nullptr) : DbEdit(parent) { setDisplayFormat(QStringLiteral("0.00")); }
};

// Multi-line text box.
class DbMemo : public Bound<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit DbMemo(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showValue(Field *field) override;
    void handOver(Field &field) override;
};

// Date edit with a drop-down calendar; date only, an empty date allowed (shown blank).
// Dates are typed as text ("2024-05-06", "2024/5/6", "20240506") and taken on leaving;
// clearing the text empties the date.
class DbDateEdit : public Bound<QDateEdit> {
    Q_OBJECT
public:
    explicit DbDateEdit(QWidget *parent = nullptr);
    static QDate emptyDate() { return QDate(1899, 12, 30); }
    // The date a typed text stands for: empty text gives emptyDate(), an invalid date an invalid QDate.
    static QDate parseTyped(const QString &text);
    // Impossible dates are not reported on leaving: the text stays and the post that hands
    // it over fails, for editors that report every failed post with their own message.
    void setCheckedOnPost(bool onPost) { m_checkedOnPost = onPost; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    QDateTime dateTimeFromText(const QString &text) const override;
    QString textFromDateTime(const QDateTime &dateTime) const override;
    void showValue(Field *field) override;
    void handOver(Field &field) override;

private:
    // The date the control holds now: the typed text while typing. Throws DbError on an impossible date.
    QDate currentDate() const;
    // Takes the typed text as the date; an impossible date is reported and the focus kept.
    bool commitTyped();
    bool m_typing = false;
    bool m_checkedOnPost = false;
};

// Time edit, "hh:mm".
class DbTimeEdit : public Bound<QTimeEdit> {
    Q_OBJECT
public:
    explicit DbTimeEdit(QWidget *parent = nullptr);

protected:
    void showValue(Field *field) override;
    void handOver(Field &field) override;
};

// Spin edit for whole numbers.
class DbSpinEdit : public Bound<QSpinBox> {
    Q_OBJECT
public:
    explicit DbSpinEdit(QWidget *parent = nullptr);

protected:
    void showValue(Field *field) override;
    void handOver(Field &field) override;
};

// Drop-down: editable (items offered, any text taken), a plain list (only its items),
// or a lookup list (the values of a field of another dataset, only those).
class DbComboBox : public Bound<QComboBox> {
    Q_OBJECT
public:
    enum class Style { Editable, List };
    explicit DbComboBox(Style style = Style::Editable, QWidget *parent = nullptr);
    void setItems(const QStringList &items);
    // Lookup: lists the field of every row of the dataset, in its order.
    void setLookup(Dataset &list, const QString &listField);

protected:
    void showValue(Field *field) override;
    void handOver(Field &field) override;
    void setWritable(bool writable) override;

private:
    Style m_style;
};
