#pragma once
#include "dataset.h"
#include "datasource.h"
#include "listwindow.h"

class DbComboBox;
class QAction;
class DbDateEdit;
class DbEdit;
class DbSpinEdit;
class EditorPanel;
class PanelEditor;
class frmdata;

// The reminders: its own table, an editor panel kept in the middle of the window, and the
// remaining days recomputed every time the window is shown.
class frmwarning : public ListWindow {
    Q_OBJECT
public:
    explicit frmwarning(frmdata &data, QWidget *parent = nullptr);

    Dataset tbl1;
    Dataset qry;
    DataSource ds1;

    DataGrid *grid() const { return m_grid; }
    EditorPanel *panel() const { return m_panel; }
    QPushButton *button(const QString &caption) const;
    QWidget *control(const QString &column) const;
    // Moves the list to the first row holding a reminder's values (reminders::reminderColumns()).
    bool showReminder(const QVariantList &reminder);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void opening();
    void proposeNumber();

    DataGrid *m_grid;
    EditorPanel *m_panel;
    PanelEditor *m_editor;
    DbComboBox *m_plate;
    QAction *m_allPlates = nullptr;
    bool m_openedNow = false;
};
