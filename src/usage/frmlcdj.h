#pragma once
#include "dataset.h"
#include "datasource.h"
#include "listwindow.h"

#include <QHash>

class DataGrid;
class DbCalcEdit;
class DbComboBox;
class DbEdit;
class EditorPanel;
class EnterChain;
class PanelEditor;
class QPushButton;
class frmdata;

// The trips with their odometer readings: a read-only grid over the whole table and an
// editor panel for adding and changing trips. The distance is computed once, on Enter in
// the return reading, and stored.
class frmlcdj : public ListWindow {
    Q_OBJECT
public:
    explicit frmlcdj(frmdata &data, QWidget *parent = nullptr);

    Dataset tbl1;
    DataSource ds1;
    Dataset qrycars;
    DataSource dscars;

    DataGrid *grid() const { return m_grid; }
    EditorPanel *panel() const { return m_panel; }
    // The panel's control bound to a column.
    QWidget *control(const QString &column) const { return m_controls.value(column); }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *closeButton() const { return m_close; }

    // return reading − departure reading, read from what the two fields show.
    void computeDistance();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildPanel();
    void placePanel();
    void choosePlate(int index);

    DataGrid *m_grid;
    EditorPanel *m_panel;
    bool m_panelPlaced = false;
    PanelEditor *m_editor;
    EnterChain *m_enter;
    QHash<QString, QWidget *> m_controls;
    DbComboBox *m_plate = nullptr;
    DbEdit *m_driver = nullptr;
    DbEdit *m_start = nullptr;
    DbEdit *m_end = nullptr;
    DbCalcEdit *m_distance = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_close = nullptr;
};
