#pragma once
#include "datagrid.h"
#include "dataset.h"
#include "datasource.h"
#include "registerwindow.h"

#include <QHash>

class FilterBar;
class QLabel;
class frmdata;

// The traffic violation register: a filter by plate and time above the list, the driver's
// points in his scoring year below it; rows whose driver is near or past 12 points stand out.
class frmviolations : public RegisterWindow {
    Q_OBJECT
public:
    explicit frmviolations(frmdata &data, QWidget *parent = nullptr);

    // The grid's columns; the import takes the titles from here too.
    static QList<GridColumn> columns();

    Dataset &rows() { return m_rows; }
    FilterBar *filter() const { return m_filter; }
    QLabel *pointsLine() const { return m_points; }
    // Reads the list again with the filter's conditions, and the drivers' points.
    void reload();

signals:
    // A violation was written or deleted: what is due may have changed.
    void changed();

private:
    void showPoints();

    frmdata &m_data;
    Dataset m_rows;
    DataSource m_source;
    Dataset m_scratch;
    FilterBar *m_filter;
    QLabel *m_points;
    QHash<QString, int> m_driverPoints;
};
