#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <functional>

class Dataset;
class DataSource;
class Field;

// One column of a data grid.
struct GridColumn {
    enum class Marker { None, Down, Up };
    enum class Footer { None, Sum, Count, Text };

    GridColumn(const QString &field = {}, const QString &title = {}, int width = 80, bool titleButton = false)
        : field(field), title(title), width(width), titleButton(titleButton) {}

    QString field;         // bound field name; empty for a column without a field
    QString title;         // the field name when empty
    int width = 80;        // pixels
    QString displayFormat; // overrides the field's own, e.g. "0.00", "￥0.00", "hh:mm"
    bool titleButton = false;
    Marker marker = Marker::None;
    Footer footer = Footer::None;
    QString footerText;    // for Footer::Text
    QString footerFormat;  // the footer's own display format; the column's when empty

    QString caption() const { return title.isEmpty() ? field : title; }
};

// The background of the data cells of a row: the first colour on odd record numbers, #DDDDFF on even.
QColor BandRowColour(int recNo, const QColor &firstColour);

class DataGrid;

// Sorts the grid's dataset by the clicked column and advances the markers.
// Ctrl held: the other columns keep their markers, and up advances to none.
void SortOnTitleClick(DataGrid &grid, int column, bool ctrlHeld);

// The grid's rows: the dataset's rows in its current order.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    GridModel(DataGrid *grid, DataSource *source);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    void resolveFields();
    int fieldIndex(int column) const;

private:
    friend class DataGrid;
    DataGrid *m_grid;
    DataSource *m_source;
    bool m_waiting = false; // no rows for the view until the grid first shows
    std::vector<int> m_fieldIndex;
};

// The header: draws each column's sort marker and reports title clicks.
class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GridHeader(DataGrid *grid);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    DataGrid *m_grid;
};

// A data grid bound to a dataset through its data source.
class DataGrid : public QWidget {
    Q_OBJECT
public:
    // OnceShown, for a grid in a tab that may never be chosen: its view is built, and lays out
    // the rows, only when the grid first shows or the view is first asked for. A view keeps a
    // little for every row, and building one costs more than reading a tab's first rows: on
    // each of many tabs that is opening time and memory for what nobody sees yet.
    enum class Rows { Now, OnceShown };
    DataGrid(DataSource *source, QWidget *parent = nullptr, Rows rows = Rows::Now);
    ~DataGrid() override;

    void setColumns(const QList<GridColumn> &columns);
    QList<GridColumn> &columns() { return m_columns; }
    const QList<GridColumn> &columns() const { return m_columns; }
    GridColumn &column(int i) { return m_columns[i]; }

    DataSource *dataSource() const { return m_source; }
    Dataset *dataset() const;
    // A grid whose view is not built yet asks for the room its view will.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Builds the view of a grid that has not shown yet.
    QTableView *view() const;
    // Runs setUp on the view and on the frozen columns' view once each exists, at once for
    // those that already do.
    void whenViewBuilt(const std::function<void(QAbstractItemView *)> &setUp);

    // Banding: off by default (the grid's own colours). One use of the row background.
    void setBanding(const QColor &firstColour);
    bool banding() const { return m_banding; }
    QColor firstColour() const { return m_firstColour; }

    // The background of every data cell of a row (0-based position in the current order);
    // an invalid colour keeps the grid's own. With overSelection the selected cell keeps
    // the row's colour instead of the highlight.
    using RowBackground = std::function<QColor(int row)>;
    void setRowBackground(RowBackground background, bool overSelection = false);
    QColor rowBackground(int row) const { return m_rowBackground ? m_rowBackground(row) : QColor(); }
    bool backgroundOverSelection() const { return m_overSelection; }

    // The leading columns that stay in place when the grid scrolls sideways.
    void setFrozenColumns(int count);
    int frozenColumns() const { return m_frozenCount; }
    QTableView *frozenView() const { return m_frozen; }

    // Widens every column that is narrower than its widest value or its footer, so that
    // no figure loses digits; wider columns keep their width.
    void widenToContents();

    // Export and print of a grid whose dataset is closed (a query closed it) fail with the
    // data layer's error instead of producing an empty list that looks real.
    void requireOpenDataset() const;

    // A double click on a title border fits the column to its content.
    void setFitOnBorderDoubleClick(bool on) { m_fitOnDoubleClick = on; }

    // Footer rows: the text each column's footer shows (sum, count or fixed text).
    bool hasFooter() const;
    QString footerText(int column) const;
    QVariant footerValue(int column) const; // sum/count as a number, else the text

    // The text the grid displays for a row and column.
    QString cellText(int row, int column) const;
    QVariant cellValue(int row, int column) const;
    Field *columnField(int column) const;

    // Ctrl+F: the grid's find dialog.
    void showFindDialog();
    // Finds text from the row after the current one; column -1 for all. True when found.
    bool findNext(const QString &text, int column);

    void titleClicked(int column);
    // Redraws the titles' sort markers, where the titles are shown.
    void updateTitles();

    // Keeps the column widths and order the user leaves in the settings under a key naming
    // the window and the grid, and applies what is stored there now and whenever new
    // columns are set. Columns not stored keep the widths the window gives them.
    void remember(const QString &key);
    void saveLayout() const;
    QString memoryKey() const { return m_memoryKey; }

signals:
    void doubleClicked();
    void titleClick(int column);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildView();
    // The columns set (widths, frozen ones, footer, the remembered layout) applied to the view.
    void applyColumns();
    void syncCurrent();
    void refreshFooter();
    void placeFrozen();

    DataSource *m_source;
    QPointer<Dataset> m_watched; // the dataset whose signals reach the grid
    QTableView *m_view = nullptr; // with its header and footer, built by buildView()
    GridHeader *m_header = nullptr;
    GridModel *m_model;
    class GridFooter *m_footer = nullptr;
    QList<std::function<void(QAbstractItemView *)>> m_viewSetUps;
    QList<GridColumn> m_columns;
    bool m_banding = false;
    QColor m_firstColour = Qt::white;
    bool m_fitOnDoubleClick = false;
    bool m_syncing = false;
    RowBackground m_rowBackground;
    bool m_overSelection = false;
    QTableView *m_frozen = nullptr;
    int m_frozenCount = 0;
    QString m_memoryKey;
};
