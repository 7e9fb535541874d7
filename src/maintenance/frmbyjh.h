#pragma once
#include "listwindow.h"
#include "servicedue.h"

#include <QDate>
#include <functional>
#include <optional>

class Connection;
class DataGrid;
struct GridColumn;
class DataSource;
class Dataset;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class frmdata;

// "保养计划": one vehicle's (or every vehicle's) maintenance plan with the next due by kilometres
// and by date, the service done ("完成保养"), the odometer readings from every source, the
// services recorded, and the items with their intervals.
class frmbyjh : public ListWindow {
    Q_OBJECT
public:
    explicit frmbyjh(frmdata &data, std::function<QDate()> today = {}, QWidget *parent = nullptr);
    ~frmbyjh() override;

    // Reads everything again for the chosen vehicle.
    Q_INVOKABLE void reload();
    // The columns of the items and of the plan rows as the office keeps them (an import's titles).
    static QList<GridColumn> itemColumns();
    static QList<GridColumn> planColumns();
    // Chooses a vehicle (all of them for an empty plate).
    Q_INVOKABLE void showVehicle(const QString &plate);

    QComboBox *plateChooser() const { return m_plate; }
    QLabel *odometerLabel() const { return m_odometer; }
    QTabWidget *tabs() const { return m_tabs; }
    QTableWidget *plans() const { return m_plans; }
    // The lists of the other tabs as they show: filled when first shown, so brought up to date here.
    QTableWidget *readingsTable();
    QTableWidget *history();
    DataGrid *itemGrid();
    // A button or control by its caption or name, the other tabs' pages made when it is on one.
    QPushButton *button(const QString &caption);
    QWidget *control(const QString &name);

    // The columns of the plan list.
    enum PlanColumn { Plate, Item, IntervalKm, IntervalMonths, LastDate, LastKm, NextKm, NextDate, RemainingKm,
                      RemainingDays, Estimate, State, PlanColumns };

private:
    struct Row {
        qint64 id = 0;
        QString plate, item;
        maintenance::Plan plan;
        QVariant stored[4]; // 提前公里, 提前天数, 备注, 上次日期 as read
        std::optional<double> odometer;
        maintenance::Judgement judgement;
        QDate estimate;
    };
    QDate today() const { return m_today(); }
    // The vehicle chosen; empty for the whole fleet's due items.
    QString chosenPlate() const;
    void fillPlans();
    // The chosen vehicle's readings and its odometer line; their list is filled apart.
    void readOdometer();
    void fillReadings();
    void fillHistory();
    // Fills the tab shown when its list is not up to date.
    void fillShownTab();
    // The other tabs' pages, each made once, when first needed.
    void makePages();
    void makeReadingPage();
    void makeHistoryPage();
    void makeItemPage();
    void connectAction(QPushButton *button, void (frmbyjh::*action)());
    // 录入读数 and 搁置/恢复 take a vehicle.
    void enableReadingButtons();
    void planChosen();
    void completeService();
    void savePlan();
    void removePlan();
    void offerItems();
    void applyItem();
    void addReading();
    void toggleSetAside();
    void printNotice();
    int chosenPlan() const;

    frmdata &m_data;
    Connection &m_connection;
    std::function<QDate()> m_today;
    std::vector<Row> m_rows;
    QList<maintenance::Reading> m_readingRows;
    // The kilometres a day of the chosen vehicle (of every vehicle for the due items).
    QHash<QString, double> m_pace;
    // The lists of the hidden tabs wait until they are shown.
    bool m_readingsStale = true, m_historyStale = true;
    QComboBox *m_plate;
    QLabel *m_odometer;
    QTabWidget *m_tabs;
    QTableWidget *m_plans;
    QWidget *m_readingPage, *m_historyPage, *m_itemPage;
    QTableWidget *m_readings = nullptr;
    QTableWidget *m_history = nullptr;
    QPushButton *m_addReading = nullptr, *m_setAside = nullptr;
    // 完成保养
    QDateEdit *m_serviceDate;
    QLineEdit *m_serviceKm;
    QLineEdit *m_serviceNote;
    // 计划设置
    QLineEdit *m_km, *m_months, *m_advKm, *m_advDays, *m_remark;
    QCheckBox *m_paused;
    // typed readings
    QDateEdit *m_readingDate = nullptr;
    QLineEdit *m_readingKm = nullptr;
    // items
    Dataset *m_items = nullptr;
    DataSource *m_itemSource = nullptr;
    DataGrid *m_itemGrid = nullptr;
};
