#pragma once
#include "dataset.h"
#include "datasource.h"

#include <QDialog>

class DataGrid;
class DbEdit;
class EditorPanel;
class PanelEditor;
class QPushButton;
class frmdata;

// The tire brands: a fixed modal dialog with its own table and an editor panel that stays
// in the middle of the dialog. Placed 93 pixels from the top of the screen, centred.
class frmltcp : public QDialog {
    Q_OBJECT
public:
    explicit frmltcp(frmdata &data, QWidget *parent = nullptr);

    Dataset tbl1;
    DataSource ds1;

    DataGrid *grid() const { return m_grid; }
    EditorPanel *panel() const { return m_panel; }
    PanelEditor *editor() const { return m_editor; }
    QPushButton *button(const QString &caption) const;
    DbEdit *numberEdit() const { return m_number; }
    DbEdit *brandEdit() const { return m_brand; }
    DbEdit *remarkEdit() const { return m_remark; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void proposeNumber();

    DataGrid *m_grid;
    EditorPanel *m_panel;
    PanelEditor *m_editor;
    DbEdit *m_number;
    DbEdit *m_brand;
    DbEdit *m_remark;
    QWidget *m_bar;
};
