#pragma once
#include "connection.h"
#include "dataset.h"
#include "datasource.h"
#include "editordialog.h"

class DbComboBox;
class frmdata;

// The vehicle editor, bound to the current row of the shared vehicles.
class frmcarsadd : public EditorDialog {
    Q_OBJECT
public:
    explicit frmcarsadd(frmdata &data, QWidget *parent = nullptr);

    QWidget *control(const QString &column) const;
    Dataset tbljsy;
    DataSource dsjsy;

protected:
    // A vehicle added is offered the maintenance items for its type.
    void rowPosted() override;

private:
    QHash<QString, QWidget *> m_controls;
};
