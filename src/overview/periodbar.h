#pragma once
#include "overviewengine.h"

#include <QWidget>

class QComboBox;
class QDateEdit;

// The period at the top of the overview windows: 本月, 本季度, 本年, 近12个月, 自定义 with
// its two date edits (enabled for 自定义 only). Every change of the period is signalled once.
// A start after the end is refused with a message: the date edited goes back to what it was.
class PeriodBar : public QWidget {
    Q_OBJECT
public:
    explicit PeriodBar(overview::PeriodChoice initial, QWidget *parent = nullptr);

    overview::Period period() const;
    QComboBox *choiceBox() const { return m_choice; }
    QDateEdit *startDate() const { return m_start; }
    QDateEdit *endDate() const { return m_end; }
    // Sets 自定义 with the given days, without signalling.
    void setCustom(const overview::Period &period);
    // The day the choices count from; today unless a test says otherwise.
    void setToday(const QDate &today);

signals:
    void changed();

private:
    void choiceChanged();
    void showPeriod();
    void dateEdited(QDateEdit *edit);

    QComboBox *m_choice;
    QDateEdit *m_start;
    QDateEdit *m_end;
    QDate m_today;
    overview::Period m_shown; // the period the edits showed last, start not after end
    bool m_quiet = false;
};
