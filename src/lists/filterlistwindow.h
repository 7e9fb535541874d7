#pragma once
#include "filterbar.h"
#include "listwindow.h"

#include <memory>

class Dataset;
class DataSource;
class frmdata;

// A list window over a query of its own with the filter bar at the top and
// "直接打印", "保存为Excel" and "退出" at the bottom.
class FilterListWindow : public ListWindow {
    Q_OBJECT
public:
    struct Setup {
        QString caption;
        QString datasetName;  // the window's own query
        QString openingSql;   // the statement it starts with: every record
        QString base;         // the filter bar's base text
        QString dateCaption;
        DateCondition date;
        QString printTitle;
        QString exportName;
    };

    FilterListWindow(frmdata &data, const Setup &setup, QWidget *parent = nullptr);
    ~FilterListWindow() override;

    Dataset *dataset() const { return m_query.get(); }
    DataGrid *grid() const { return m_grid; }
    FilterBar *filterBar() const { return m_filter; }
    QPushButton *printButton() const { return m_print; }
    QPushButton *exportButton() const { return m_export; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    Setup m_setup;
    std::unique_ptr<Dataset> m_query;
    std::unique_ptr<Dataset> m_plates;
    std::unique_ptr<DataSource> m_source;
    FilterBar *m_filter;
    DataGrid *m_grid;
    QPushButton *m_print;
    QPushButton *m_export;
};
