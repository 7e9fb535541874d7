#pragma once
#include "dbcontrols.h"

#include <QFrame>

class QLineEdit;

// A pocket calculator that drops down under an edit: keys are taken in the order
// pressed, each operator working on the result so far. "OK" hands the result over.
class Calculator : public QFrame {
    Q_OBJECT
public:
    explicit Calculator(QWidget *parent = nullptr);

    void start(double value);
    // "0"-"9", ".", "+", "-", "*", "/", "=", "C", "←"; "OK" finishes.
    void press(const QString &key);
    QString display() const;
    bool failed() const { return m_failed; }

signals:
    void accepted(double value);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void apply();
    void showNumber(double value);

    QLineEdit *m_display;
    double m_result = 0;
    QString m_entry;
    QChar m_pending;
    bool m_fresh = true;
    bool m_failed = false;
};

// Number edit with a drop-down button that opens the calculator on the field's value;
// the result goes into the field as if typed.
class DbCalcEdit : public DbNumberEdit {
    Q_OBJECT
public:
    explicit DbCalcEdit(QWidget *parent = nullptr);
    void dropDown();
    Calculator *calculator() const { return m_calculator; }
    QAction *dropDownAction() const { return m_drop; }

private:
    Calculator *m_calculator;
    QAction *m_drop;
};
