/*
 * Shows a Dataset, reached through a DataSource, as a table view whose GridModel reads cells and
 * footers back from the grid. The view is built lazily: with Rows::OnceShown the model reports no
 * rows and nothing is built until the grid shows or view() is called. Set-ups queued through
 * whenViewBuilt are replayed on each view as it is made. The dataset's current record and the
 * view's current index follow each other, and m_syncing stops the echo. Optional frozen columns
 * are a second view laid over the left edge that shares the model and selection. Column widths and
 * order are saved and restored under a key built from the captions.
 */
#include "datagrid.h"
#include "dataset.h"
#include "datasource.h"
#include "datetime.h"
#include "dberror.h"
#include "prompts.h"
#include "settings.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

// recNo is 1-based. Odd records get firstColour, while even records and any recNo of 0 or less get
// the fixed light blue.
QColor BandRowColour(int recNo, const QColor &firstColour)
{
    if (recNo > 0 && recNo % 2 == 1)
        return firstColour;
    return QColor(0xDD, 0xDD, 0xFF);
}

// The sort is chosen from the marker before it advances. From None or Up the column sorts
// descending and shows Down; from Down it sorts ascending and shows Up. With Ctrl held, Up
// advances to None and the other columns keep their markers; without Ctrl, every other column's
// marker is cleared.
void SortOnTitleClick(DataGrid &grid, int column, bool ctrlHeld)
{
    using Marker = GridColumn::Marker;
    GridColumn &c = grid.column(column);
    Dataset *ds = grid.dataset();
    ds->sort(c.marker == Marker::Down ? c.field : c.field + QStringLiteral(" DESC"));
    switch (c.marker) {
    case Marker::None: c.marker = Marker::Down; break;
    case Marker::Down: c.marker = Marker::Up; break;
    case Marker::Up: c.marker = ctrlHeld ? Marker::None : Marker::Down; break;
    }
    if (!ctrlHeld)
        for (int i = 0; i < grid.columns().size(); ++i)
            if (i != column)
                grid.column(i).marker = Marker::None;
    grid.updateTitles();
}

// ---------------------------------------------------------------- GridModel

GridModel::GridModel(DataGrid *grid, DataSource *source) : QAbstractTableModel(grid), m_grid(grid), m_source(source)
{
    // The dataset's signals are turned into model notifications. A reset re-resolves field indexes
    // because the dataset's fields may have changed.
    Dataset *ds = source->dataset();
    connect(ds, &Dataset::reset, this, [this] {
        beginResetModel();
        resolveFields();
        endResetModel();
    });
    connect(ds, &Dataset::rowInserted, this, [this](int pos) {
        beginInsertRows({}, pos, pos);
        endInsertRows();
    });
    connect(ds, &Dataset::rowRemoved, this, [this](int pos) {
        beginRemoveRows({}, pos, pos);
        endRemoveRows();
    });
    // A negative position means no particular row, so no cells are refreshed.
    connect(ds, &Dataset::rowChanged, this, [this](int pos) {
        if (pos >= 0)
            emit dataChanged(index(pos, 0), index(pos, columnCount() - 1));
    });
}

// Column i's dataset field index, or -1 when the column has no field or names a field the dataset
// lacks. Cells and footers of such columns are empty.
void GridModel::resolveFields()
{
    m_fieldIndex.clear();
    for (const GridColumn &c : m_grid->columns()) {
        Field *f = c.field.isEmpty() ? nullptr : m_source->dataset()->findField(c.field);
        m_fieldIndex.push_back(f ? f->index() : -1);
    }
}

int GridModel::fieldIndex(int column) const
{
    return column >= 0 && column < int(m_fieldIndex.size()) ? m_fieldIndex[column] : -1;
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    // While the grid is waiting to be shown, the model reports no rows, so a view built early lays
    // out nothing.
    return parent.isValid() || m_waiting ? 0 : m_source->dataset()->recordCount();
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_grid->columns().size());
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_grid->cellText(index.row(), index.column());
    // The editor starts from the field's own format of the raw value (the false argument), not
    // from the grid's display format.
    case Qt::EditRole: {
        Field *f = m_grid->columnField(index.column());
        return f ? f->format(m_grid->cellValue(index.row(), index.column()), false) : QString();
    }
    case Qt::BackgroundRole: {
        // A failing row colour leaves the cell as the grid paints it.
        QColor colour;
        // A row colour callback that throws is swallowed here, because data() is called during
        // painting.
        try {
            colour = m_grid->rowBackground(index.row());
        } catch (...) {
        }
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case Qt::TextAlignmentRole: {
        Field *f = m_grid->columnField(index.column());
        if (f && f->isNumeric())
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_grid->columns().size())
        return m_grid->columns()[section].caption();
    return {};
}

// Cells are editable only when the source edits in place and the column has a writable field.
Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Field *f = m_grid->columnField(index.column());
    if (m_source->autoEdit() && f && !f->readOnly())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !m_source->autoEdit())
        return false;
    Field *f = m_grid->columnField(index.column());
    if (!f)
        return false;
    // Moves the dataset to the edited row and enters edit mode before setting the text. If
    // beginEdit refuses, nothing is written. The result of guarded is what the view receives as
    // success.
    return prompts::guarded([&] {
        Dataset *ds = m_source->dataset();
        ds->moveTo(index.row());
        if (!m_source->beginEdit())
            return;
        f->setText(value.toString());
    });
}

// ---------------------------------------------------------------- GridHeader

GridHeader::GridHeader(DataGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
}

// Measuring a title shapes its text, and a window of many grids has the view ask for every
// title of every grid many times while it is built and laid out: a title measures the same
// in the same font and style, so it is measured once (on the interface's thread only).
QSize GridHeader::sectionSizeFromContents(int logicalIndex) const
{
    if (logicalIndex >= m_grid->columns().size())
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    // The cache is shared by every grid and is never cleared. The key parts are joined with a
    // unit-separator character so that adjacent parts cannot run together into the same key.
    static QHash<QString, QSize> measured;
    const QString key = QStringList{style()->name(), font().key(), QString::number(isSortIndicatorShown()),
                                    m_grid->columns()[logicalIndex].caption()}
                            .join(QChar(0x1f));
    auto found = measured.constFind(key);
    if (found == measured.cend())
        found = measured.insert(key, QHeaderView::sectionSizeFromContents(logicalIndex));
    return *found;
}

namespace {

// The grid's row marker: a column as narrow as set, never sized from the rows, which the
// view would otherwise measure (the first and last hundred) whenever its geometry changes.
class RowMarkers : public QHeaderView {
public:
    explicit RowMarkers(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
    {
        // As a table view's own row header.
        setSectionsClickable(true);
        setHighlightSections(true);
    }
    // The width is the minimum width, which buildView fixes at 12, so the view never measures rows
    // to size the marker column.
    QSize sizeHint() const override { return {minimumWidth(), defaultSectionSize()}; }
};

} // namespace

// The sort triangle is drawn 9 pixels in from the section's right edge and clipped to the section.
// Down points downward and Up points upward.
void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The style leaves the painter clipped and transformed for the title: the marker
    // is drawn on the painter as it was before.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex >= m_grid->columns().size())
        return;
    const auto marker = m_grid->columns()[logicalIndex].marker;
    if (marker == GridColumn::Marker::None)
        return;
    painter->save();
    painter->setClipRect(rect);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0x40, 0x40, 0x40));
    const int cx = rect.right() - 9, cy = rect.center().y();
    QPolygon triangle;
    if (marker == GridColumn::Marker::Down)
        triangle << QPoint(cx - 4, cy - 2) << QPoint(cx + 4, cy - 2) << QPoint(cx, cy + 3);
    else
        triangle << QPoint(cx - 4, cy + 3) << QPoint(cx + 4, cy + 3) << QPoint(cx, cy - 2);
    painter->drawPolygon(triangle);
    painter->restore();
}

// ---------------------------------------------------------------- GridFooter

class GridFooter : public QWidget {
public:
    explicit GridFooter(DataGrid *grid) : QWidget(grid), m_grid(grid)
    {
        // One text line plus 8 pixels of padding, using the grid's font.
        setFixedHeight(grid->fontMetrics().height() + 8);
    }
    QStringList texts;

protected:
    // Each footer cell is placed under its header section by adding the section's viewport
    // position, the row marker width when shown, and the view's frame. The sectionResized and
    // scroll connections in buildView trigger repaints so the cells follow. Texts are
    // right-aligned, and extra texts beyond the header's count are not drawn.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        QHeaderView *header = m_grid->view()->horizontalHeader();
        const int offset = m_grid->view()->verticalHeader()->isVisible() ? m_grid->view()->verticalHeader()->width() : 0;
        for (int i = 0; i < texts.size() && i < header->count(); ++i) {
            const int x = header->sectionViewportPosition(i) + offset + m_grid->view()->frameWidth();
            const QRect cell(x, 0, header->sectionSize(i), height());
            p.setPen(palette().mid().color());
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            p.setPen(palette().buttonText().color());
            p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight, texts[i]);
        }
    }

private:
    DataGrid *m_grid;
};

// ---------------------------------------------------------------- GridDelegate

// Paints the selected cell on its row's own background when the grid asks for that.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
    // Only cells that have a background brush lose their selected state. Cells without a row
    // colour still show the selection highlight.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_grid->backgroundOverSelection() && option->backgroundBrush.style() != Qt::NoBrush)
            option->state &= ~QStyle::State_Selected;
    }

private:
    DataGrid *m_grid;
};

// ---------------------------------------------------------------- GridView

// Scrolling to a cell keeps the frozen columns in mind: a frozen cell needs no sideways
// scroll, and any other cell is brought out from under them.
class GridView : public QTableView {
public:
    explicit GridView(QWidget *parent) : QTableView(parent) {}
    int frozen = 0;

    // Example: two frozen columns 80 and 60 wide cover 140 pixels. If the target column would
    // start at x=100, the view scrolls 40 pixels further left so the column starts at 140, just
    // right of the frozen part.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override
    {
        if (frozen <= 0 || !index.isValid()) {
            QTableView::scrollTo(index, hint);
            return;
        }
        const int sideways = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        // A frozen cell is always visible, so any sideways scroll the base class made is undone.
        if (index.column() < frozen) {
            horizontalScrollBar()->setValue(sideways);
            return;
        }
        int covered = 0;
        for (int c = 0; c < frozen; ++c)
            covered += columnWidth(c);
        const int x = columnViewportPosition(index.column());
        if (x < covered)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (covered - x));
    }
};

// The frozen columns' view lies inside the grid's own view. A key that opens an editor
// here is done with: passed on to the grid underneath, it would open a second editor on
// the same cell and type its first character twice.
class FrozenView : public QTableView {
public:
    explicit FrozenView(QWidget *parent) : QTableView(parent) {}

protected:
    // The event is accepted only when this key press opened the editor; other keys propagate as
    // usual.
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool wasEditing = state() == EditingState;
        QTableView::keyPressEvent(event);
        if (!wasEditing && state() == EditingState)
            event->accept();
    }
};

namespace {
// The key under which a column's width and place are remembered.
QStringList captions(const QList<GridColumn> &columns)
{
    QStringList out;
    for (const GridColumn &c : columns)
        out << c.caption();
    return out;
}

// What a grid's view asks for, by style: measured once on a view made for that alone, so
// that a window sized before its tabs' grids are built is laid out as if they were.
std::pair<QSize, QSize> viewHints(const QWidget *grid)
{
    static QHash<QString, std::pair<QSize, QSize>> hints;
    const QString style = grid->style()->name();
    auto it = hints.find(style);
    if (it == hints.end()) {
        QTableView view;
        view.setStyle(grid->style());
        view.setFrameShape(QFrame::StyledPanel);
        it = hints.insert(style, {view.sizeHint(), view.minimumSizeHint()});
    }
    return *it;
}
} // namespace

// ---------------------------------------------------------------- DataGrid

DataGrid::DataGrid(DataSource *source, QWidget *parent, Rows rows) : QWidget(parent), m_source(source)
{
    m_model = new GridModel(this, source);
    // In the waiting state the model reports no rows until showEvent ends it.
    m_model->m_waiting = rows == Rows::OnceShown;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Dataset *ds = source->dataset();
    // Kept so that the destructor can cut every dataset connection to this grid.
    m_watched = ds;
    connect(ds, &Dataset::currentChanged, this, [this] { syncCurrent(); });
    connect(ds, &Dataset::reset, this, [this] { syncCurrent(); refreshFooter(); });
    connect(ds, &Dataset::rowInserted, this, [this] { refreshFooter(); });
    connect(ds, &Dataset::rowRemoved, this, [this] { refreshFooter(); });
    connect(ds, &Dataset::rowChanged, this, [this] { refreshFooter(); });
    if (rows == Rows::Now)
        buildView();
}

// Building on first access lets callers configure the view before the grid is ever shown.
QTableView *DataGrid::view() const
{
    const_cast<DataGrid *>(this)->buildView();
    return m_view;
}

QSize DataGrid::sizeHint() const
{
    // Before the view exists, a hint from a stand-alone table view in the same style takes the
    // view's place in layout.
    return m_view ? QWidget::sizeHint() : viewHints(this).first;
}

QSize DataGrid::minimumSizeHint() const
{
    return m_view ? QWidget::minimumSizeHint() : viewHints(this).second;
}

// The set-up is kept as well as run: it runs now on whichever views exist, and later on the main
// or frozen view when that is created.
void DataGrid::whenViewBuilt(const std::function<void(QAbstractItemView *)> &setUp)
{
    m_viewSetUps << setUp;
    if (m_view)
        setUp(m_view);
    if (m_frozen)
        setUp(m_frozen);
}

void DataGrid::buildView()
{
    // Idempotent; every entry point that needs the view calls this first.
    if (m_view)
        return;
    m_view = new GridView(this);
    m_header = new GridHeader(this);
    m_view->setHorizontalHeader(m_header);
    m_view->setVerticalHeader(new RowMarkers(m_view));
    // A column can be dragged to another place (remembered with its width), except in a
    // grid whose leading columns stay in place.
    m_header->setSectionsMovable(true);
    // The rows' height is set before the rows arrive: set after, it is set row by row.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    m_view->verticalHeader()->setFixedWidth(12);
    m_view->setModel(m_model);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Edit triggers are fixed from autoEdit at build time. Any key or the edit key opens an
    // editor; otherwise cells are never edited in the view.
    m_view->setEditTriggers(m_source->autoEdit() ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                                                 : QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->setFrameShape(QFrame::StyledPanel);
    m_footer = new GridFooter(this);
    // Hidden until applyColumns finds a column with a footer.
    m_footer->hide();
    layout()->addWidget(m_view);
    layout()->addWidget(m_footer);

    // Moves the dataset when the user changes rows. The guard skips changes made by syncCurrent,
    // and the row check skips a move to the record already current (recNo is 1-based). If the move
    // fails, the view is put back on the dataset's row after the current selection change has
    // finished, which is why the call is queued.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (m_syncing || !current.isValid())
                    return;
                Dataset *d = dataset();
                if (current.row() == d->recNo() - 1)
                    return;
                if (!prompts::guarded([&] { d->moveTo(current.row()); }))
                    QMetaObject::invokeMethod(this, [this] { syncCurrent(); }, Qt::QueuedConnection);
            });
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int section) { titleClicked(section); });
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this, [this](int section) {
        if (m_fitOnDoubleClick)
            m_view->resizeColumnToContents(section);
    });
    connect(m_header, &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_view, &QTableView::doubleClicked, this, [this] { emit doubleClicked(); });
    // A double click below the rows counts too: on an empty list it is how "修改" starts a row.
    m_view->viewport()->installEventFilter(this);

    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), m_view);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &DataGrid::showFindDialog);

    // What the window set while there was no view.
    if (m_overSelection)
        m_view->setItemDelegate(new GridDelegate(this));
    for (const auto &setUp : m_viewSetUps)
        setUp(m_view);
    // Applies widths, the footer, the current row and any remembered layout. This has to follow
    // the set-ups so the frozen view copies their settings.
    applyColumns();
    // Built while the grid shows: a child added now is shown and laid out by hand.
    if (isVisible()) {
        m_view->show();
        layout()->activate();
    }
}

void DataGrid::setBanding(const QColor &firstColour)
{
    m_banding = true;
    m_firstColour = firstColour;
    // The callback receives a 0-based row and BandRowColour expects 1-based. Row 0 becomes 1 and
    // gets firstColour, and row 1 becomes 2 and gets the light blue.
    setRowBackground([this](int row) { return BandRowColour(row + 1, m_firstColour); });
}

// Only installs the delegate and never removes it, so asking once for colour over the selection
// keeps that behaviour when later calls pass false.
void DataGrid::setRowBackground(RowBackground background, bool overSelection)
{
    m_rowBackground = std::move(background);
    m_overSelection = overSelection;
    if (!m_view)
        return;
    if (overSelection && !dynamic_cast<GridDelegate *>(m_view->itemDelegate())) {
        m_view->setItemDelegate(new GridDelegate(this));
        if (m_frozen)
            m_frozen->setItemDelegate(new GridDelegate(this));
    }
    m_view->viewport()->update();
}

// The frozen columns are a second view over the same rows and selection, laid over the
// left end of the grid; it scrolls up and down with the grid but never sideways.
void DataGrid::setFrozenColumns(int count)
{
    // Negative counts are treated as 0. The count is stored even without a view, and buildView
    // applies it through applyColumns.
    m_frozenCount = std::max(0, count);
    if (!m_view)
        return;
    static_cast<GridView *>(m_view)->frozen = m_frozenCount;
    // Columns can be moved only when nothing is frozen, because the frozen view always shows the
    // first m_frozenCount model columns.
    m_header->setSectionsMovable(m_frozenCount == 0);
    if (!m_frozen && m_frozenCount > 0) {
        // A child of the main view, so it moves with it and can be stacked over its viewport.
        m_frozen = new FrozenView(m_view);
        auto *header = new GridHeader(this);
        m_frozen->setHorizontalHeader(header);
        m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->verticalHeader()->setDefaultSectionSize(m_view->verticalHeader()->defaultSectionSize());
        m_frozen->setModel(m_model);
        // Sharing the selection model keeps one current cell across both views.
        m_frozen->setSelectionModel(m_view->selectionModel());
        // A delegate of its own: a shared one hands each view the other's editors.
        if (dynamic_cast<GridDelegate *>(m_view->itemDelegate()))
            m_frozen->setItemDelegate(new GridDelegate(this));
        m_frozen->setSelectionMode(m_view->selectionMode());
        m_frozen->setSelectionBehavior(m_view->selectionBehavior());
        // Its cells are edited where they show, not under it in the grid.
        m_frozen->setEditTriggers(m_view->editTriggers());
        m_frozen->setFocusPolicy(Qt::ClickFocus);
        // Its own frame lies on the grid's and draws the line where the frozen part ends.
        m_frozen->setFrameShape(m_view->frameShape());
        m_frozen->setWordWrap(false);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->verticalHeader()->setFixedWidth(m_view->verticalHeader()->width());
        // Both headers get the same fixed height so that rows line up across the two views.
        m_frozen->horizontalHeader()->setFixedHeight(m_view->horizontalHeader()->sizeHint().height());
        m_view->horizontalHeader()->setFixedHeight(m_view->horizontalHeader()->sizeHint().height());
        m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The frozen view sits above the main viewport and covers its leading columns.
        m_view->viewport()->stackUnder(m_frozen);
        // Resize and layout events of the main view reach eventFilter, which calls placeFrozen.
        m_view->installEventFilter(this);

        // Vertical scrolling is mirrored both ways. Setting the same value again does not emit, so
        // the pair does not loop.
        connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, m_view->verticalScrollBar(), &QScrollBar::setValue);
        connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(), &QScrollBar::setValue);
        // Widths are mirrored both ways for frozen columns only. The size check stops the two
        // resize signals from echoing each other.
        connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
            if (column < m_frozenCount && m_frozen->columnWidth(column) != size)
                m_frozen->setColumnWidth(column, size);
            placeFrozen();
        });
        connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
            if (column < m_frozenCount && m_view->columnWidth(column) != size)
                m_view->setColumnWidth(column, size);
        });
        connect(header, &QHeaderView::sectionClicked, this, [this](int section) { titleClicked(section); });
        connect(m_frozen, &QTableView::doubleClicked, this, [this] { emit doubleClicked(); });
        // A model reset can change the columns, so hidden columns and widths are applied again.
        // The block above runs once, so these connections are made only once.
        connect(m_model, &QAbstractItemModel::modelReset, this, [this] { setFrozenColumns(m_frozenCount); });
        for (const auto &setUp : m_viewSetUps)
            setUp(m_frozen);
    }
    if (!m_frozen)
        return;
    // Runs on every call: the frozen view hides every column from the count on and copies the main
    // view's current widths.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        m_frozen->setColumnHidden(c, c >= m_frozenCount);
        m_frozen->setColumnWidth(c, m_view->columnWidth(c));
    }
    m_frozen->setVisible(m_frozenCount > 0);
    placeFrozen();
}

// Example: a 12-pixel row marker and frozen columns 80 and 60 wide give width 152. With a frame of
// 1, the overlay is 154 wide and is shifted so that its frame lies on the main view's frame.
void DataGrid::placeFrozen()
{
    if (!m_frozen || m_frozenCount <= 0)
        return;
    int width = m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0;
    for (int c = 0; c < m_frozenCount && c < m_model->columnCount(); ++c)
        width += m_view->columnWidth(c);
    const int frame = m_frozen->frameWidth();
    m_frozen->setGeometry(m_view->frameWidth() - frame, m_view->frameWidth() - frame, width + 2 * frame,
                          m_view->viewport()->height() + m_view->horizontalHeader()->height() + 2 * frame);
    // Aligns a newly placed overlay with the main view's current vertical scroll position.
    m_frozen->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value());
}

DataGrid::~DataGrid()
{
    // The view and its header ask the model for captions while they are torn down, and the
    // model asks this grid: they go now, while the columns still exist. The dataset outlives
    // the grid and must not reach it half destroyed.
    saveLayout();
    hide();
    if (m_watched)
        disconnect(m_watched, nullptr, this, nullptr);
    if (m_view) {
        // Filters are removed before the view is deleted, so its destruction sends no events to
        // this half-destroyed grid.
        m_view->removeEventFilter(this);
        m_view->viewport()->removeEventFilter(this);
        delete m_view;
        delete m_footer;
    }
    delete m_model;
}

// On first show the view is built with waiting already ended, so it lays out the rows from the
// start. If view() built the view earlier, the model is reset instead so the view picks up the
// rows, and the current row is synced.
void DataGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_view) {
        // Built as it shows: the view lays out the rows from the start.
        m_model->m_waiting = false;
        buildView();
        return;
    }
    if (!m_model->m_waiting)
        return;
    m_model->beginResetModel();
    m_model->m_waiting = false;
    m_model->endResetModel();
    syncCurrent();
}

// Without a view there is nothing to watch. A left double-click on empty viewport space emits
// doubleClicked; a double-click on a cell emits it through the view's own signal.
bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_view)
        return QWidget::eventFilter(watched, event);
    if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeFrozen();
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && !m_view->indexAt(mouse->position().toPoint()).isValid())
            emit doubleClicked();
    }
    return QWidget::eventFilter(watched, event);
}

Dataset *DataGrid::dataset() const
{
    return m_source->dataset();
}

// The reset tells the view that the column count changed. Field indexes are re-resolved because
// they are stored per column position.
void DataGrid::setColumns(const QList<GridColumn> &columns)
{
    m_model->beginResetModel();
    m_columns = columns;
    m_model->resolveFields();
    m_model->endResetModel();
    if (m_view)
        applyColumns();
}

void DataGrid::applyColumns()
{
    // Widths from the column definitions are set before restoreHeader, so remembered widths and
    // order override them.
    for (int i = 0; i < m_columns.size(); ++i)
        m_view->setColumnWidth(i, m_columns[i].width);
    // The frozen view copies the main view's settings: it follows the window's set-ups.
    if (m_frozenCount > 0)
        setFrozenColumns(m_frozenCount);
    m_footer->setVisible(hasFooter());
    refreshFooter();
    syncCurrent();
    if (!m_memoryKey.isEmpty())
        settings::restoreHeader(m_memoryKey, m_view->horizontalHeader(), captions(m_columns));
}

// Restoring waits for applyColumns when the view does not exist yet, because the key is simply
// stored here.
void DataGrid::remember(const QString &key)
{
    m_memoryKey = key;
    if (m_view)
        settings::restoreHeader(m_memoryKey, m_view->horizontalHeader(), captions(m_columns));
}

// Skipped when there are no columns, so a grid that never had any does not overwrite the stored
// layout.
void DataGrid::saveLayout() const
{
    if (m_view && !m_memoryKey.isEmpty() && !m_columns.isEmpty())
        settings::saveHeader(m_memoryKey, m_view->horizontalHeader(), captions(m_columns));
}

void DataGrid::requireOpenDataset() const
{
    if (!dataset()->isOpen())
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// Columns only grow to fit, never shrink. Every record's display text is measured, so the cost
// grows with rows times columns. The footer text is considered only when it is shown for an open
// dataset.
void DataGrid::widenToContents()
{
    buildView();
    const QFontMetrics cells = m_view->fontMetrics();
    const QFontMetrics footer = m_footer->fontMetrics();
    // The cell's margins on both sides and the grid line, as the view draws them.
    const int margin = 2 * (m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1) + 4;
    const int records = dataset()->isOpen() ? dataset()->recordCount() : 0;
    const bool footerShown = hasFooter() && dataset()->isOpen();
    for (int c = 0; c < m_columns.size(); ++c) {
        int widest = 0;
        for (int r = 0; r < records; ++r)
            widest = std::max(widest, cells.horizontalAdvance(cellText(r, c)) + margin);
        if (footerShown)
            widest = std::max(widest, footer.horizontalAdvance(footerText(c)) + 8);
        if (widest > m_columns[c].width) {
            m_columns[c].width = widest;
            m_view->setColumnWidth(c, widest);
        }
    }
    // Copies the new widths to the frozen view and places it again.
    if (m_frozen)
        setFrozenColumns(m_frozenCount);
    m_footer->update();
}

Field *DataGrid::columnField(int column) const
{
    const int fi = m_model->fieldIndex(column);
    Dataset *ds = dataset();
    // The bounds check covers a field index resolved before the dataset's fields changed.
    return fi >= 0 && fi < ds->fieldCount() ? &ds->field(fi) : nullptr;
}

QVariant DataGrid::cellValue(int row, int column) const
{
    return dataset()->valueAt(row, m_model->fieldIndex(column));
}

// Without a display format, the dataset's own display text is used. With one, null cells are
// empty, date-times go through the day count, and numbers through formatNumber. Other types fall
// back to the dataset's text.
QString DataGrid::cellText(int row, int column) const
{
    const int fi = m_model->fieldIndex(column);
    if (fi < 0)
        return {};
    const QString &format = m_columns[column].displayFormat;
    if (format.isEmpty())
        return dataset()->displayAt(row, fi);
    const QVariant v = dataset()->valueAt(row, fi);
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return days::display(days::fromDateTime(v.toDateTime()), format);
    case QMetaType::Double:
    case QMetaType::LongLong:
        return formatNumber(v.toDouble(), format);
    default:
        return dataset()->displayAt(row, fi);
    }
}

bool DataGrid::hasFooter() const
{
    for (const GridColumn &c : m_columns)
        if (c.footer != GridColumn::Footer::None)
            return true;
    return false;
}

// Sum adds every non-null value of the column's field and is 0 for a column without a field. Count
// is returned as a double so that footerText formats it like a sum.
QVariant DataGrid::footerValue(int column) const
{
    const GridColumn &c = m_columns[column];
    switch (c.footer) {
    case GridColumn::Footer::Sum: {
        double sum = 0;
        const int fi = m_model->fieldIndex(column);
        for (int r = 0, n = dataset()->recordCount(); r < n && fi >= 0; ++r) {
            const QVariant v = dataset()->valueAt(r, fi);
            if (v.isValid() && !v.isNull())
                sum += v.toDouble();
        }
        return sum;
    }
    case GridColumn::Footer::Count:
        return double(dataset()->recordCount());
    case GridColumn::Footer::Text:
        return c.footerText;
    case GridColumn::Footer::None:
        return QString();
    }
    return {};
}

QString DataGrid::footerText(int column) const
{
    const QVariant v = footerValue(column);
    if (v.typeId() == QMetaType::Double) {
        const GridColumn &c = m_columns[column];
        // The footer's own format takes precedence; the column's display format is used when none
        // is given.
        return formatNumber(v.toDouble(), c.footerFormat.isEmpty() ? c.displayFormat : c.footerFormat);
    }
    return v.toString();
}

void DataGrid::refreshFooter()
{
    // A grid without footer columns keeps an empty text list, and the hidden footer paints
    // nothing.
    if (!m_footer || !hasFooter())
        return;
    m_footer->texts.clear();
    for (int i = 0; i < m_columns.size(); ++i)
        m_footer->texts << (dataset()->isOpen() ? footerText(i) : QString());
    m_footer->update();
}

void DataGrid::syncCurrent()
{
    Dataset *ds = dataset();
    // recNo is 1-based, so "no current record" becomes -1 and the view is left alone. The same
    // happens for a row the waiting model does not yet report.
    const int row = ds->recNo() - 1;
    if (!m_view)
        return;
    m_syncing = true;
    if (row >= 0 && row < m_model->rowCount()) {
        // Keeps the current column when moving rows, using column 0 when there is none.
        const int col = std::max(0, m_view->currentIndex().column());
        m_view->setCurrentIndex(m_model->index(row, col));
        m_view->scrollTo(m_model->index(row, col));
    }
    m_syncing = false;
}

void DataGrid::titleClicked(int column)
{
    // Only columns with titleButton sort, and the Ctrl state is read at the time of the click.
    // titleClick is emitted even when sorting fails inside guarded.
    if (column < 0 || column >= m_columns.size() || !m_columns[column].titleButton)
        return;
    const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    prompts::guarded([&] { SortOnTitleClick(*this, column, ctrl); });
    emit titleClick(column);
}

void DataGrid::updateTitles()
{
    if (m_header)
        m_header->viewport()->update();
    if (m_frozen)
        m_frozen->horizontalHeader()->viewport()->update();
}

// Searches each column's display text case-insensitively, starting after the current cell and
// wrapping around. Example with n=3, start row 1, current column 2: step 0 checks row 1 from
// column 3, steps 1–2 check rows 2 and 0, and step 3 checks all of row 1 again. column -1 means
// all columns.
bool DataGrid::findNext(const QString &text, int column)
{
    Dataset *ds = dataset();
    const int n = ds->recordCount();
    if (text.isEmpty() || n == 0)
        return false;
    const int start = std::max(0, ds->recNo() - 1);
    buildView();
    const int startCol = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : -1;
    for (int step = 0; step <= n; ++step) {
        const int row = (start + step) % n;
        for (int c = 0; c < m_columns.size(); ++c) {
            if (column >= 0 && c != column)
                continue;
            if (step == 0 && c <= startCol)
                continue;
            if (cellText(row, c).contains(text, Qt::CaseInsensitive)) {
                // The dataset moves first, so the current-row handler finds the row already
                // current and makes no second move.
                ds->moveTo(row);
                m_view->setCurrentIndex(m_model->index(row, c));
                return true;
            }
        }
    }
    return false;
}

void DataGrid::showFindDialog()
{
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("查找"));
    auto *text = new QLineEdit(dialog);
    auto *where = new QComboBox(dialog);
    where->addItem(QStringLiteral("全部列"));
    for (const GridColumn &c : m_columns)
        where->addItem(c.caption());
    if (m_view->currentIndex().isValid())
        where->setCurrentIndex(m_view->currentIndex().column() + 1);
    auto *next = new QPushButton(QStringLiteral("查找下一个"), dialog);
    auto *close = new QPushButton(QStringLiteral("关闭"), dialog);
    next->setDefault(true);
    auto *form = new QVBoxLayout(dialog);
    auto *row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("查找内容:"), dialog));
    row1->addWidget(text);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("查找范围:"), dialog));
    row2->addWidget(where);
    auto *row3 = new QHBoxLayout;
    row3->addStretch();
    row3->addWidget(next);
    row3->addWidget(close);
    form->addLayout(row1);
    form->addLayout(row2);
    form->addLayout(row3);
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    connect(next, &QPushButton::clicked, this, [this, text, where] {
        prompts::guarded([&] {
            if (!findNext(text->text(), where->currentIndex() - 1))
                prompts::plain(QStringLiteral("找不到“%1”").arg(text->text()));
        });
    });
    // Modeless and deleted on close, so the grid stays usable between searches.
    dialog->show();
}
