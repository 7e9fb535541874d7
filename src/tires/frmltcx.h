#pragma once
#include "dataset.h"
#include "datasource.h"
#include "listwindow.h"

class FilterBar;
class frmdata;

// Tire query: every record until the first "查询", then the filtered ones; printed and exported.
class frmltcx : public ListWindow {
    Q_OBJECT
public:
    explicit frmltcx(frmdata &data, QWidget *parent = nullptr);

    Dataset qryltdj;
    Dataset qryplates;
    DataSource dsltdj;

    DataGrid *grid() const { return m_grid; }
    FilterBar *filterBar() const { return m_filter; }
    QPushButton *button(const QString &caption) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    DataGrid *m_grid;
    FilterBar *m_filter;
    bool m_shown = false;
};
