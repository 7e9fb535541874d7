/*
 * Shows the violation register: a filter bar above a grid of 违章登记 rows, and a line below with the
 * current row's driver and his points. reload builds the query from the filter's checkboxes, binds
 * only the parameters those conditions use, opens m_rows and refills m_driverPoints, the
 * per-driver totals that both the points line and the grid's row colours read. Each return of
 * m_rows to browse state and each removed row reads the totals again and emits changed. The editor
 * works on the same m_rows, so what it posts is what the grid shows.
 */
#include "frmviolations.h"
#include "paperlist.h"
#include "datamodule.h"
#include "datetime.h"
#include "filterbar.h"
#include "frmviolationadd.h"
#include "violations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// kWhen holds the date condition twice: once opening a where clause, once joining a clause already
// begun.
const QString kBase = QStringLiteral("select * from 违章登记 ");
// The time condition takes every moment of the last day too: :p2 is the day after it.
const DateCondition kWhen{QStringLiteral("where 发生时间 >= :p1 and 发生时间 < :p2"),
                          QStringLiteral(" and 发生时间 >= :p1 and 发生时间 < :p2")};

} // namespace

// m_scratch is a dataset of its own, so the filter's plate list is read without moving m_rows.
frmviolations::frmviolations(frmdata &data, QWidget *parent)
    : RegisterWindow(QStringLiteral("违章登记     "), parent), m_data(data),
      m_rows(&data.adoConn, QStringLiteral("qryviolations")), m_source(&m_rows, false),
      m_scratch(&data.adoConn, QStringLiteral("qryviolationplates"))
{
    // A violation deleted takes its papers with it.
    papers::removeWithRecords(m_rows, QStringLiteral("违章登记"));
    m_filter = new FilterBar(QStringLiteral("发生时间"), kBase, kWhen, this);
    area()->addWidget(m_filter);
    m_filter->loadPlates(m_scratch);
    connect(m_filter->queryButton(), &QPushButton::clicked, this, &frmviolations::reload);

    Page page;
    page.grid = addGrid(&m_source);
    page.printTitle = QStringLiteral("违章登记");
    page.exportName = QStringLiteral("违章登记");
    // The editor is built on m_rows, so its inserts and edits land in the dataset this grid shows.
    page.editor = [&data, this](QWidget *owner) { return new frmviolationadd(data, m_rows, owner); };
    // A new row starts as 未处理, the first processing state.
    page.presets = [](Dataset &ds) {
        ds.fieldByName(QStringLiteral("处理状态")).setValue(violations::processingStates().first());
    };
    addPage(page);
    page.grid->setColumns(columns());
    page.grid->setBanding(QColor(0xC4, 0xC4, 0xFF));
    // A driver with 9 or more points colours his rows (10 gives amber, 12 red). Otherwise, or when
    // the 驾驶员 field is missing, the row keeps the banding colour set above.
    page.grid->setRowBackground([this](int row) {
        const Field *driver = m_rows.findField(QStringLiteral("驾驶员"));
        const QColor colour = driver ? violations::pointsColour(
                                           m_driverPoints.value(m_rows.valueAt(row, driver->index()).toString().trimmed()))
                                     : QColor();
        return colour.isValid() ? colour : BandRowColour(row + 1, QColor(0xC4, 0xC4, 0xFF));
    });

    m_points = new QLabel(this);
    m_points->setObjectName(QStringLiteral("points"));
    m_points->setMargin(4);
    area()->addWidget(m_points);
    connect(&m_rows, &Dataset::currentChanged, this, &frmviolations::showPoints);
    // A post or a delete changes the points.
    connect(&m_rows, &Dataset::stateChanged, this, [this](Dataset::State state) {
        // Browse follows both a post and a cancel, so the totals are read from the database again
        // either way.
        if (state == Dataset::State::Browse) {
            m_driverPoints = violations::currentPoints(m_data.adoConn, QDate::currentDate());
            showPoints();
            emit changed();
        }
    });
    connect(&m_rows, &Dataset::rowRemoved, this, [this] {
        m_driverPoints = violations::currentPoints(m_data.adoConn, QDate::currentDate());
        showPoints();
        emit changed();
    });

    connect(addLeftButton(QStringLiteral("打印")), &QPushButton::clicked, this, &RegisterWindow::printList);
    connect(addLeftButton(QStringLiteral("保存成Excel")), &QPushButton::clicked, this, &RegisterWindow::exportList);
    addEditButtons();
    // Read last, once the filter, the grid and the points line it uses all exist.
    reload();
}

QList<GridColumn> frmviolations::columns()
{
    // Columns default to a width of 80 and no display format.
    const auto column = [](const char *field, int width = 80, const QString &format = {}) {
        GridColumn c(QString::fromUtf8(field), {}, width, false);
        c.displayFormat = format;
        return c;
    };
    return {
        column("发生时间", 120, QStringLiteral("yyyy-MM-dd hh:mm")), column("车牌号码"), column("驾驶员"),
        column("地点", 140), column("违章行为", 160), column("罚款", 70), column("扣分", 50),
        column("处理状态", 70), column("处理日期", 90), column("经手人"), column("备注", 140),
    };
}

void frmviolations::reload()
{
    const bool plate = m_filter->plateBox()->isChecked();
    const bool dates = m_filter->dateBox()->isChecked();
    m_rows.close();
    m_rows.setSql(ComposeFilterSql(kBase, kWhen, plate, dates)
                  + QStringLiteral(" order by 发生时间, 编号"));
    // Each parameter is bound only when its condition is in the SQL.
    if (plate)
        m_rows.setParam(QStringLiteral("p0"), m_filter->plates()->currentText().trimmed());
    if (dates) {
        m_rows.setParam(QStringLiteral("p1"), days::fromDate(m_filter->startDate()->date()));
        // p2 is the day after the end date, so with an end day D it binds D+1, and a violation
        // late in the evening of D still passes the < :p2 test.
        m_rows.setParam(QStringLiteral("p2"), days::fromDate(m_filter->endDate()->date().addDays(1)));
    }
    m_rows.open();
    // The editor shows the time to the minute, as it is typed.
    m_rows.fieldByName(QStringLiteral("发生时间")).setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm"));
    // Points are for today, whatever period the filter shows.
    m_driverPoints = violations::currentPoints(m_data.adoConn, QDate::currentDate());
    showPoints();
}

void frmviolations::showPoints()
{
    // Nothing is shown with the dataset closed or empty, or with a row whose driver is blank.
    const Field *driver = m_rows.isOpen() && !m_rows.isEmpty() ? m_rows.findField(QStringLiteral("驾驶员")) : nullptr;
    const QString name = driver ? driver->asString().trimmed() : QString();
    if (name.isEmpty()) {
        m_points->clear();
        m_points->setStyleSheet({});
        return;
    }
    // A driver with no counted violations is absent from the hash, so he reads as 0 points with no
    // colour.
    const int points = m_driverPoints.value(name);
    m_points->setText(QStringLiteral("驾驶员 %1 本记分周期累计扣分：%2 分").arg(name).arg(points));
    const QColor colour = violations::pointsColour(points);
    m_points->setStyleSheet(colour.isValid() ? QStringLiteral("background-color: %1").arg(colour.name()) : QString());
}
