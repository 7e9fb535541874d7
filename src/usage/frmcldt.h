#pragma once
#include "dataset.h"
#include "datasource.h"
#include "listwindow.h"

#include <QHash>
#include <QSplitter>

class DataGrid;
class DbComboBox;
class DbEdit;
class EditorPanel;
class PanelEditor;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;
class frmdata;

// A splitter whose handle carries a hot spot: a click on it folds the first pane away
// or opens it again; the rest of the handle drags as usual.
class HotSpotSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit HotSpotSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);
    void toggleFirst();
    bool firstCollapsed() const { return !sizes().isEmpty() && sizes().first() == 0; }
    // The hot spot in the coordinates of the first handle.
    QRect hotSpot() const;

protected:
    QSplitterHandle *createHandle() override;

private:
    int m_openSize = 0;
};

// The background of a row by its status: "待命" white, "出车" green, "维修" red, blanks
// around ignored; null or any other word: an invalid colour (the grid's own).
QColor StatusColour(const QVariant &status);

// The text of a vehicle or driver item up to the first two blanks.
QString ItemKey(const QString &itemText);

// The dispatcher's log of what each vehicle is doing, coloured by status, with a query
// pane for one vehicle, one driver or a cargo word, and an editor panel.
class frmcldt : public ListWindow {
    Q_OBJECT
public:
    explicit frmcldt(frmdata &data, QWidget *parent = nullptr);
    ~frmcldt() override;

    Dataset qrydt;
    DataSource dsdt;
    Dataset qry1;

    DataGrid *grid() const { return m_grid; }
    EditorPanel *panel() const { return m_panel; }
    HotSpotSplitter *splitter() const { return m_splitter; }
    QGroupBox *queryPane() const { return m_queryPane; }
    QGroupBox *gridPane() const { return m_gridPane; }
    QListWidget *vehicleList() const { return m_vehicles; }
    QListWidget *driverList() const { return m_drivers; }
    QLineEdit *cargoEdit() const { return m_cargo; }
    QToolButton *findButton() const { return m_find; }
    QRadioButton *byVehicle() const { return m_byVehicle; }
    QRadioButton *byDriver() const { return m_byDriver; }
    QRadioButton *byCargo() const { return m_byCargo; }
    QWidget *control(const QString &column) const { return m_controls.value(column); }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *closeButton() const { return m_close; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildQueryPane();
    void buildPanel();
    void placePanel();
    void fillPickLists();
    void runQuery(const QString &sql, const QString &p1);
    void choosePlate(int index);
    void confirm();

    DataGrid *m_grid;
    EditorPanel *m_panel;
    bool m_panelPlaced = false;
    PanelEditor *m_editor;
    HotSpotSplitter *m_splitter;
    QGroupBox *m_queryPane;
    QGroupBox *m_gridPane;
    QListWidget *m_vehicles = nullptr;
    QListWidget *m_drivers = nullptr;
    QLineEdit *m_cargo = nullptr;
    QToolButton *m_find = nullptr;
    QRadioButton *m_byVehicle = nullptr;
    QRadioButton *m_byDriver = nullptr;
    QRadioButton *m_byCargo = nullptr;
    QHash<QString, QWidget *> m_controls;
    DbComboBox *m_plate = nullptr;
    DbEdit *m_type = nullptr;
    DbComboBox *m_status = nullptr;
    DbComboBox *m_driver = nullptr;
    DbEdit *m_contact = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_close = nullptr;
    QStringList m_plates;
    QStringList m_names;
    QStringList m_carried; // plate, type, status, driver, contact shown when "OK" was pressed
};
