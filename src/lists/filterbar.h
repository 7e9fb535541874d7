#pragma once
#include <QString>
#include <QWidget>

class Dataset;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;

// The date condition of a filter bar, in its two forms.
struct DateCondition {
    QString first;  // "where 日期 between :p1 and :p2"
    QString second; // " and 日期 between :p1 and :p2"
};

// The statement a filter bar composes from its base text and its two check boxes.
QString ComposeFilterSql(const QString &base, const DateCondition &date, bool plateChecked, bool dateChecked);

// The filter bar: "车牌" with the plate list, the date box with its range, "查询".
class FilterBar : public QWidget {
    Q_OBJECT
public:
    FilterBar(const QString &dateCaption, const QString &base, const DateCondition &date, QWidget *parent = nullptr);

    // Fills the plate list from the vehicles; run when the window is created.
    void loadPlates(Dataset &scratch);
    // Presets: start today minus 30 days, end today, both boxes cleared.
    void reset();
    // Runs the composed statement on the dataset.
    void query(Dataset &dataset);

    QCheckBox *plateBox() const { return m_plateBox; }
    QComboBox *plates() const { return m_plates; }
    QCheckBox *dateBox() const { return m_dateBox; }
    QDateEdit *startDate() const { return m_start; }
    QDateEdit *endDate() const { return m_end; }
    QPushButton *queryButton() const { return m_query; }

private:
    QString m_base;
    DateCondition m_date;
    QCheckBox *m_plateBox;
    QComboBox *m_plates;
    QCheckBox *m_dateBox;
    QDateEdit *m_start;
    QDateEdit *m_end;
    QPushButton *m_query;
};
