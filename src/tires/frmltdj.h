/*
 * Declares the tire registration window. It owns the table tbl1 over ltdj, the plate and brand
 * lookup queries, and the data source that both the grid and the panel use. Accessors expose the
 * grid, the panel, the buttons and the control bound to a given column. The datasets come before
 * m_data in declaration order, so they are constructed first, in the order listed.
 */
#pragma once
#include "dataset.h"
#include "datasource.h"
#include "listwindow.h"

class DbComboBox;
class DbDateEdit;
class DbEdit;
class DbNumberEdit;
class EditorPanel;
class PanelEditor;
class frmdata;

// Tire registration: every record of ltdj, changed only through the editor panel.
class frmltdj : public ListWindow {
    Q_OBJECT
public:
    explicit frmltdj(frmdata &data, QWidget *parent = nullptr);

    Dataset tbl1;
    Dataset qryplates;
    Dataset qryltcp;
    // ds1 is built from tbl1's address, so it must stay declared after tbl1.
    DataSource ds1;

    DataGrid *grid() const { return m_grid; }
    EditorPanel *panel() const { return m_panel; }
    QPushButton *button(const QString &caption) const;
    // Returns the panel control bound to the column name, or null.
    QWidget *control(const QString &column) const;
    QPushButton *brandsButton() const { return m_brands; }

    // "..." beside the brand: the brand dialog, then the brand list read again.
    void editBrands();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void openLists();
    void fillBrands();

    frmdata &m_data;
    DataGrid *m_grid;
    EditorPanel *m_panel;
    PanelEditor *m_editor;
    DbDateEdit *m_date;
    DbComboBox *m_plate;
    DbComboBox *m_use;
    DbEdit *m_tire;
    DbComboBox *m_brand;
    DbEdit *m_size;
    DbNumberEdit *m_reading;
    DbEdit *m_remark;
    QPushButton *m_brands;
    // Set once the connectButtons callback has run. From then on, resizing no longer recentres the
    // panel.
    bool m_placed = false;
};
