/*
 * Drives the trip-record window frmlcdj and the vehicle board frmcldt with simulated mouse and key
 * events against a seeded test database. Each test then checks both the widgets and the rows the
 * database actually holds. Every slot builds its own Fixture, shows the window active so key
 * events reach the focused widget, and reads stored rows back through a separate Dataset.
 * PromptLog collects every message box, so a test can require that none appeared or compare the
 * exact text. Each data-driven slot has a _data function that supplies its rows, which the body
 * reads with QFETCH.
 */
#include "calcedit.h"
#include "datagrid.h"
#include "datamodule.h"
#include "dbcontrols.h"
#include "editorpanel.h"
#include "frmcldt.h"
#include "frmlcdj.h"
#include "frmmain.h"
#include "testsupport.h"
#include "windows.h"

#include <QGroupBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {

// A click near the left end of a field puts the focus there without opening anything.
void clickInto(QWidget *field)
{
    // The vertical point is height()/2, so the click stays centred whatever the field's height: a
    // 24-pixel field is clicked at (6, 12).
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(6, field->height() / 2));
}

// Replaces the field's text, typed as one key event carrying the text, as an input
// method delivers Chinese.
void type(QWidget *field, const QString &text)
{
    // Events go to an editable combo's line edit, because that child holds the text and takes the
    // focus; any other field receives them directly.
    QWidget *target = field;
    if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->lineEdit())
        target = combo->lineEdit();
    clickInto(target);
    // Ctrl+A selects everything first, so the following text event replaces the old contents
    // instead of being inserted at the cursor.
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier); // replaces what was there
    // A single Key_unknown event carrying the whole string arrives as one commit. QTest::keyClicks
    // would instead split it into one key per character.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

// Combos answer with their current text. Any other field must be a QLineEdit, because the result
// of the cast is used without a check.
QString textOf(QWidget *field)
{
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return combo->currentText();
    return qobject_cast<QLineEdit *>(field)->text();
}

bool showActive(QWidget &w)
{
    // The same size in every test gives the same geometry, which the clicks computed from
    // visualRect and header positions depend on.
    w.resize(1300, 800);
    w.show();
    w.activateWindow();
    // Key clicks only reach the focus widget of an active window, so the caller wraps this result
    // in QVERIFY rather than continuing blind.
    return QTest::qWaitForWindowActive(&w);
}

// Members are built in declaration order: the test database and prompt log exist before frmdata is
// constructed, and they are destroyed after it.
struct Fixture {
    TestDatabase db;
    PromptLog log;
    frmdata data;
    Fixture()
    {
        // Seeds three vehicle cases: one whose driver is registered, one with a NULL driver, and
        // one whose driver 赵六 has no row in 驾驶人员. The plate-choice tests walk through these cases.
        db.exec(QStringLiteral("insert into 驾驶人员 (姓名, 联系电话) values ('张伟', '13800000001'), ('李娜', '13800000002')"));
        db.exec(QStringLiteral("insert into 车辆登记 (车牌号码, 车辆类型, 驾驭员) values ('京A12345', '轿车', '张伟'), "
                               "('京B00002', '货车', NULL), ('京C00003', '客车', '赵六')"));
    }
    // The rows of a statement, each as its values.
    QList<QVariantList> rows(const QString &sql)
    {
        // Opens its own Dataset on the window's connection, so it sees only what has been posted,
        // not what is still being typed in a panel.
        Dataset ds(&data.adoConn, QStringLiteral("check"));
        ds.setSql(sql);
        ds.open();
        QList<QVariantList> out;
        // Copies every field of every row in order. A statement with no rows ends at once and
        // returns an empty list.
        for (ds.first(); !ds.eof(); ds.next()) {
            QVariantList row;
            for (int i = 0; i < ds.fieldCount(); ++i)
                row << ds.field(i).value();
            out << row;
        }
        return out;
    }
};

QDateTime today()
{
    // Midnight of the current date, because the date fields the windows fill in on 添加 compare
    // equal only to a QDateTime with a zero time.
    return QDateTime(QDate::currentDate(), QTime(0, 0));
}

} // namespace

// QTEST_MAIN runs each private slot as one test. No slot shares widgets or a Fixture with another.
class UsageTest : public QObject {
    Q_OBJECT
private slots:
    void openedFromTheToolbar()
    {
        Fixture f;
        // provideWindows registers the forms with the given frmdata, so the toolbar buttons of the
        // main window built next can open them.
        provideWindows(f.data);
        MainWindowOptions options;
        options.startDialogs = false;
        frmmain main(options);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Each pair holds a toolbar item's text and the object name that childReference looks up
        // after the click.
        const QList<std::pair<QString, QString>> windows{{QStringLiteral("里程登记"), QStringLiteral("frmlcdj")},
                                                        {QStringLiteral("车辆状态"), QStringLiteral("frmcldt")}};
        for (const auto &[item, form] : windows) {
            QToolButton *tool = main.toolButton(item);
            QVERIFY(tool && tool->isEnabled());
            QTest::mouseClick(tool, Qt::LeftButton);
            QWidget *w = childReference(form);
            QVERIFY2(w, qPrintable(form));
            // Each newly opened window must become the active MDI subwindow and open maximized.
            QVERIFY(main.mdiArea()->activeSubWindow()->isMaximized());
        }
        // The titles are compared including their trailing spaces, so the exact strings must stay
        // as they are.
        QCOMPARE(childReference(QStringLiteral("frmlcdj"))->windowTitle(), QStringLiteral("使用记录       "));
        QCOMPARE(childReference(QStringLiteral("frmcldt"))->windowTitle(), QStringLiteral("车辆动态      "));
        // Opening both windows must not raise any message box.
        QVERIFY(f.log.shown.isEmpty());
    }

    void distanceOnEnter_data()
    {
        QTest::addColumn<QString>("typedFirst"); // into 行驶公里 before the readings
        QTest::addColumn<QString>("departure");
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("message");
        // Enter computes arrival minus departure: 1350.5 − 1200 = 150.5, shown with two decimals
        // as "150.50" and stored as 150.5.
        QTest::newRow("Enter") << "" << "1200" << "1350.5" << int(Qt::Key_Return) << "150.50" << QVariant(150.5) << "";
        // Tab leaves the distance empty, so the posted row holds NULL in 行驶公里.
        QTest::newRow("Tab") << "" << "1200" << "1350.5" << int(Qt::Key_Tab) << "" << QVariant() << "";
        // A smaller arrival is not rejected: 1200 − 1350 gives "-150.00" and stores −150.
        QTest::newRow("smaller return") << "" << "1350" << "1200" << int(Qt::Key_Return) << "-150.00" << QVariant(-150.0) << "";
        // With an empty departure, the conversion error is shown once and the distance typed
        // earlier, 99, is kept and stored.
        QTest::newRow("empty departure") << "99" << "" << "1350" << int(Qt::Key_Return) << "99" << QVariant(99.0)
                                         << "'' is not a valid floating point value";
    }
    void distanceOnEnter()
    {
        QFETCH(QString, typedFirst);
        QFETCH(QString, departure);
        QFETCH(QString, arrival);
        QFETCH(int, key);
        QFETCH(QString, shown);
        QFETCH(QVariant, stored);
        QFETCH(QString, message);
        Fixture f;
        frmlcdj w(f.data);
        QVERIFY(showActive(w));
        click(button(&w, QStringLiteral("添加")));
        auto *distance = qobject_cast<QLineEdit *>(w.control(QStringLiteral("行驶公里")));
        auto *start = qobject_cast<QLineEdit *>(w.control(QStringLiteral("起始里程")));
        auto *end = qobject_cast<QLineEdit *>(w.control(QStringLiteral("终止里程")));
        if (!typedFirst.isEmpty()) {
            clickInto(distance);
            QTest::keyClicks(distance, typedFirst);
        }
        clickInto(start);
        QTest::keyClicks(start, departure);
        clickInto(end);
        QTest::keyClicks(end, arrival);
        // The key column is declared int, so it is cast back to Qt::Key before being sent.
        QTest::keyClick(end, Qt::Key(key));
        QCOMPARE(distance->text(), shown);
        // Only Return moves the focus on to the distance field. With Tab, the assertion requires
        // that it does not land there.
        QCOMPARE(distance->hasFocus(), key == Qt::Key_Return);
        QCOMPARE(f.log.texts(), message.isEmpty() ? QStringList() : QStringList{message});

        click(w.okButton());
        const auto rows = f.rows(QStringLiteral("select 行驶公里, 终止里程 from 使用记录"));
        // The statement reads every row, so the count of 1 also proves that no extra row was
        // posted.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0], stored);
        // The arrival reading is stored as the double of the typed text, for example "1350.5"
        // becomes 1350.5.
        QCOMPARE(rows[0][1], QVariant(arrival.toDouble()));
    }

    // Choosing a plate copies its driver; showing a row does not, and a plate that is no
    // longer registered stays on its trip.
    void plateChoiceAndModify()
    {
        Fixture f;
        // The second trip's plate 京X99999 is not in 车辆登记, so it tests that an unregistered plate
        // survives a modify.
        f.db.exec(QStringLiteral("insert into 使用记录 (车牌号码, 驾驶员, 事由) values ('京A12345', '王五', '公务'), "
                                 "('京X99999', '李四', '旧车')"));
        frmlcdj w(f.data);
        QVERIFY(showActive(w));
        // The grid neither edits nor sorts (F2 is every list's modify key, tested with the keys).
        QTableView *view = w.grid()->view();
        // A click on column 13 followed by a key shows that the grid opens no editor: the focus
        // stays on the view and tbl1 stays in Browse.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 13)).center());
        QTest::keyClick(view, Qt::Key_X);
        QCOMPARE(QApplication::focusWidget(), view);
        QCOMPARE(w.tbl1.state(), Dataset::State::Browse);
        QHeaderView *header = view->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
        // After the header click, the first cell still holds 京A12345, meaning no sort was applied.
        QCOMPARE(w.grid()->cellText(0, 0), QStringLiteral("京A12345"));

        click(button(&w, QStringLiteral("添加")));
        QWidget *plate = w.control(QStringLiteral("车牌号码"));
        auto *driver = qobject_cast<QLineEdit *>(w.control(QStringLiteral("驾驶员")));
        QVERIFY(plate->hasFocus());
        // The first Down on the plate picks the first registered vehicle, copies its driver 张伟 and
        // moves the focus to the driver field.
        QTest::keyClick(plate, Qt::Key_Down);
        QCOMPARE(textOf(plate), QStringLiteral("京A12345"));
        QCOMPARE(driver->text(), QStringLiteral("张伟"));
        QVERIFY(driver->hasFocus());
        QTest::keyClick(plate, Qt::Key_Down); // a vehicle without a driver
        QCOMPARE(textOf(plate), QStringLiteral("京B00002"));
        QCOMPARE(driver->text(), QString());
        // A vehicle without a driver leaves the field NULL, not an empty string.
        QVERIFY(w.tbl1.fieldByName(QStringLiteral("驾驶员")).isNull());
        // Closing discards the new row, so only the two seeded trips remain for the checks below.
        click(w.closeButton());

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
        click(button(&w, QStringLiteral("修改")));
        QVERIFY(w.control(QStringLiteral("行驶公里"))->hasFocus());
        // Modify shows the stored driver 王五, not 张伟 from 车辆登记. Showing a row copies nothing.
        QCOMPARE(driver->text(), QStringLiteral("王五"));
        click(w.okButton());
        QVERIFY(!w.panel()->isVisible());

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
        // recNo counts from 1, so grid row index 1 is record 2.
        QCOMPARE(w.tbl1.recNo(), 2);
        click(button(&w, QStringLiteral("修改")));
        type(w.control(QStringLiteral("事由")), QStringLiteral("新事由"));
        click(w.okButton());
        // The rows are ordered by 编号 so they can be compared in a fixed order; the edited row
        // keeps its unregistered plate and driver.
        QCOMPARE(f.rows(QStringLiteral("select 车牌号码, 驾驶员, 事由 from 使用记录 order by 编号")),
                 (QList<QVariantList>{{QStringLiteral("京A12345"), QStringLiteral("王五"), QStringLiteral("公务")},
                                      {QStringLiteral("京X99999"), QStringLiteral("李四"), QStringLiteral("新事由")}}));
        QVERIFY(f.log.shown.isEmpty());
    }

    void continuousEntry()
    {
        Fixture f;
        frmlcdj w(f.data);
        QVERIFY(showActive(w));
        click(button(&w, QStringLiteral("添加")));
        QVERIFY(w.panel()->isVisible());
        // While the panel is open, the grid is disabled so the current record cannot change under
        // the entry.
        QVERIFY(!w.grid()->isEnabled());
        QCOMPARE(w.tbl1.fieldByName(QStringLiteral("发车日期")).value(), QVariant(today()));
        QCOMPARE(w.tbl1.fieldByName(QStringLiteral("截止日期")).value(), QVariant(today()));
        QWidget *plate = w.control(QStringLiteral("车牌号码"));
        // Down fills the plate with 京A12345 and the driver with 张伟, matching the stored row
        // checked below.
        QTest::keyClick(plate, Qt::Key_Down);
        auto *start = w.control(QStringLiteral("起始里程"));
        auto *end = w.control(QStringLiteral("终止里程"));
        clickInto(start);
        QTest::keyClicks(start, QStringLiteral("1200"));
        QTest::keyClick(start, Qt::Key_Return);
        // Return in 起始里程 moves the focus to 终止里程. Return there computes the distance, and Return
        // in the distance moves on to 备注.
        QVERIFY(end->hasFocus());
        QTest::keyClicks(end, QStringLiteral("1350.5"));
        QTest::keyClick(end, Qt::Key_Return);
        QWidget *distance = w.control(QStringLiteral("行驶公里"));
        QTest::keyClick(distance, Qt::Key_Return);
        QWidget *remarks = w.control(QStringLiteral("备注"));
        QVERIFY(remarks->hasFocus());
        type(remarks, QStringLiteral("送文件"));
        // Return in 备注 posts the row and begins a new insert at once, which is what the checks
        // after it rely on.
        QTest::keyClick(remarks, Qt::Key_Return);

        // Stored, and a fresh row without dates waits with the focus on the plate.
        const auto stored = QList<QVariantList>{{QStringLiteral("京A12345"), QStringLiteral("张伟"), 150.5,
                                                 QStringLiteral("送文件"), today()}};
        QCOMPARE(f.rows(QStringLiteral("select 车牌号码, 驾驶员, 行驶公里, 备注, 发车日期 from 使用记录")), stored);
        // The window stays in Insert, with the dates of the new row left NULL rather than set to
        // today again.
        QCOMPARE(w.tbl1.state(), Dataset::State::Insert);
        QVERIFY(w.tbl1.fieldByName(QStringLiteral("发车日期")).isNull());
        QVERIFY(w.tbl1.fieldByName(QStringLiteral("截止日期")).isNull());
        QVERIFY(plate->hasFocus());
        QVERIFY(w.panel()->isVisible());

        click(w.closeButton());
        // Closing drops only the empty new row. The posted row is still stored, and the dataset
        // holds one record.
        QCOMPARE(f.rows(QStringLiteral("select 车牌号码, 驾驶员, 行驶公里, 备注, 发车日期 from 使用记录")), stored);
        QCOMPARE(w.tbl1.recordCount(), 1);
        QVERIFY(!w.panel()->isVisible());
        QVERIFY(w.grid()->isEnabled());

        click(button(&w, QStringLiteral("修改")));
        // Modify puts the focus on 行驶公里. The OK that follows writes back an unchanged row and
        // returns to Browse.
        QVERIFY(distance->hasFocus());
        click(w.okButton());
        QVERIFY(!w.panel()->isVisible());
        QCOMPARE(w.tbl1.state(), Dataset::State::Browse);
        QVERIFY(f.log.shown.isEmpty());
    }

    // Tab walks each panel in its own order, from the first control round to the last.
    void tabOrder()
    {
        Fixture f;
        // The focus starts on the first control. For each step, Tab is pressed until the focus
        // leaves the previous control, at most four times, because a date or time edit consumes
        // Tabs on its sections first.
        const auto walk = [](QWidget &w, const QList<QWidget *> &order) {
            QVERIFY(showActive(w));
            click(button(&w, QStringLiteral("添加")));
            order.first()->setFocus();
            for (int i = 1; i < order.size(); ++i) {
                // A date or time edit takes Tab through its sections before it lets go.
                QWidget *now = QApplication::focusWidget();
                for (int presses = 0; presses < 4 && (now == order[i - 1] || order[i - 1]->isAncestorOf(now)); ++presses) {
                    QTest::keyClick(now, Qt::Key_Tab);
                    now = QApplication::focusWidget();
                }
                // Landing on a child of the expected control also counts, for example a combo's
                // line edit. A failure reports the step number and the class of the widget
                // reached.
                QVERIFY2(now == order[i] || order[i]->isAncestorOf(now),
                         qPrintable(QStringLiteral("step %1 reached %2").arg(i).arg(now ? now->metaObject()->className() : "")));
            }
        };
        frmlcdj lcdj(f.data);
        QList<QWidget *> trips;
        // The list is the panel's expected Tab chain, not the column order, and it continues past
        // OK and Close to 驾驶员.
        for (const char *column : {"备注", "发车日期", "车牌号码", "行驶公里", "终止里程", "起始里程", "发车地点", "到达地点",
                                   "截止日期", "使用单位", "事由", "发车时间", "截止时间"})
            trips << lcdj.control(QString::fromUtf8(column));
        trips << lcdj.okButton() << lcdj.closeButton() << lcdj.control(QStringLiteral("驾驶员"));
        walk(lcdj, trips);

        frmcldt cldt(f.data);
        // On the board, the chain starts at ddsj and fcsj, goes through the two buttons, then
        // through the remaining columns.
        QList<QWidget *> board{cldt.control(QStringLiteral("ddsj")), cldt.control(QStringLiteral("fcsj")), cldt.okButton(),
                               cldt.closeButton()};
        for (const char *column : {"cphm", "zt", "jsy", "rq", "lxfs", "sfd", "mdd", "bz", "cllx", "czhw"})
            board << cldt.control(QString::fromUtf8(column));
        walk(cldt, board);
    }

    void calculatorFillsTheDistance()
    {
        Fixture f;
        frmlcdj w(f.data);
        QVERIFY(showActive(w));
        click(button(&w, QStringLiteral("添加")));
        auto *distance = qobject_cast<DbCalcEdit *>(w.control(QStringLiteral("行驶公里")));
        QToolButton *drop = nullptr;
        // The drop-down arrow is found as the tool button whose default action is the edit's
        // dropDownAction.
        for (QToolButton *b : distance->findChildren<QToolButton *>())
            if (b->defaultAction() == distance->dropDownAction())
                drop = b;
        click(drop);
        Calculator *calculator = distance->calculator();
        QVERIFY(calculator->isVisible());
        // Traced key by key: 12 × 3 = 36, then "0.57", from which ← removes the 7, leaving 0.5. OK
        // gives 36 − 0.5 = 35.5.
        for (const QString &key : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("*"), QStringLiteral("3"),
                                  QStringLiteral("-"), QStringLiteral("0"), QStringLiteral("."), QStringLiteral("5"),
                                  QStringLiteral("7"), QStringLiteral("←"), QStringLiteral("OK")})
            click(button(calculator, key));
        // OK hides the calculator and writes the result straight into the 行驶公里 field of tbl1.
        QVERIFY(!calculator->isVisible());
        QCOMPARE(w.tbl1.fieldByName(QStringLiteral("行驶公里")).value(), QVariant(35.5));
    }

    // Closing either window with its panel open drops the row being typed.
    void closingDiscardsTheUnsavedRow()
    {
        Fixture f;
        // QPointer becomes null when the window is deleted. QTRY_VERIFY keeps the event loop
        // running until the deletion, queued by close, has happened.
        QPointer<frmlcdj> lcdj = new frmlcdj(f.data);
        QVERIFY(showActive(*lcdj));
        click(button(lcdj, QStringLiteral("添加")));
        QTest::keyClick(lcdj->control(QStringLiteral("车牌号码")), Qt::Key_Down);
        type(lcdj->control(QStringLiteral("事由")), QStringLiteral("送文件"));
        lcdj->close();
        QTRY_VERIFY(!lcdj);

        QPointer<frmcldt> cldt = new frmcldt(f.data);
        QVERIFY(showActive(*cldt));
        click(button(cldt, QStringLiteral("添加")));
        QTest::keyClick(cldt->control(QStringLiteral("cphm")), Qt::Key_Down);
        cldt->close();
        QTRY_VERIFY(!cldt);
        // Neither half-typed row reached its table.
        QCOMPARE(f.rows(QStringLiteral("select * from 使用记录")).size(), 0);
        QCOMPARE(f.rows(QStringLiteral("select * from cldt")).size(), 0);
        QVERIFY(f.log.shown.isEmpty());
    }

    void emptyTableDoesNothing()
    {
        Fixture f;
        frmlcdj lcdj(f.data);
        QVERIFY(showActive(lcdj));
        frmcldt cldt(f.data);
        QVERIFY(showActive(cldt));
        // Both windows are handled as ListWindow, so the same 删除 and 修改 clicks are checked on an
        // empty table for each.
        for (ListWindow *w : QList<ListWindow *>{&lcdj, &cldt}) {
            click(button(w, QStringLiteral("删除")));
            click(button(w, QStringLiteral("修改")));
            // With no current row, neither button opens the editor panel, and no message box
            // appears.
            QVERIFY(!w->findChild<EditorPanel *>()->isVisible());
        }
        QCOMPARE(lcdj.tbl1.state(), Dataset::State::Browse);
        QCOMPARE(cldt.qrydt.state(), Dataset::State::Browse);
        QVERIFY(f.log.shown.isEmpty());
    }

    void statusColours_data()
    {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QColor>("colour"); // invalid: the grid's own
        // Blanks around the status are ignored when it is matched, so " 出车 " is coloured like 出车.
        QTest::newRow("out, blanks around") << QVariant(QStringLiteral(" 出车 ")) << QColor(0, 128, 0);
        QTest::newRow("standing by") << QVariant(QStringLiteral("待命")) << QColor(Qt::white);
        QTest::newRow("under repair") << QVariant(QStringLiteral("维修")) << QColor(255, 0, 0);
        QTest::newRow("another word") << QVariant(QStringLiteral("空闲")) << QColor();
        QTest::newRow("null") << QVariant() << QColor();
    }
    void statusColours()
    {
        QFETCH(QVariant, status);
        QFETCH(QColor, colour);
        Fixture f;
        // A NULL status is written unquoted; any other status is quoted. The second row's fixed 维修
        // gives the grid another coloured row next to the one under test.
        f.db.exec(QStringLiteral("insert into cldt (rq, cphm, jsy, sfd, zt) values (45000, '京A12345', '张伟', '机场', %1)")
                      .arg(status.isNull() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(status.toString())));
        f.db.exec(QStringLiteral("insert into cldt (rq, cphm, jsy, sfd, zt) values (45001, '京B00002', '李娜', '车站', '维修')"));
        frmcldt w(f.data);
        QVERIFY(showActive(w));
        QTableView *view = w.grid()->view();
        // All ten columns of row 0 must return the same BackgroundRole colour. An invalid QColor
        // means the model supplies no background.
        for (int c = 0; c < 10; ++c)
            QCOMPARE(view->model()->data(view->model()->index(0, c), Qt::BackgroundRole).value<QColor>(), colour);

        // The selected cell keeps the status colour; without one it shows the selection.
        const QModelIndex cell = view->model()->index(0, 2);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        QCOMPARE(view->currentIndex(), cell);
        // The viewport is grabbed and every pixel of the cell, shrunk by 3 pixels on each side to
        // avoid the grid lines, is compared with the active Highlight colour.
        const QImage image = view->viewport()->grab().toImage();
        const QRect inside = view->visualRect(cell).adjusted(3, 3, -3, -3);
        const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
        int highlighted = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                highlighted += QColor(image.pixel(x, y)) == highlight;
        // A coloured row must show no highlight pixel at all, and an uncoloured row must show at
        // least one.
        QCOMPARE(highlighted > 0, !colour.isValid());
    }

    // The board's cells are overwritten in place, the frozen ones too, and posted when
    // the user moves to another row.
    void boardCellsEditInPlace()
    {
        Fixture f;
        f.db.exec(QStringLiteral("insert into cldt (rq, cphm, jsy, sfd) values (45000, '京A12345', '张伟', '机场'), "
                                 "(45001, '京B00002', '李娜', '车站')"));
        frmcldt w(f.data);
        QVERIFY(showActive(w));
        // The leading columns live in a separate frozen view. Editing its cell must open the
        // QLineEdit inside that view's viewport.
        QTableView *frozen = w.grid()->frozenView();
        QTableView *view = w.grid()->view();
        const auto clickCell = [](QTableView *v, int row, int column) {
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, column)).center());
        };
        clickCell(frozen, 0, 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor && editor->isVisible());
        QVERIFY(frozen->viewport()->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        // The new name arrives as one text event, as an input method delivers it, replacing the
        // text selected by Ctrl+A.
        QKeyEvent typing(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("王五"));
        QApplication::sendEvent(editor, &typing);
        QTest::keyClick(editor, Qt::Key_Return);
        clickCell(view, 0, 3);
        QTest::keyClick(view, Qt::Key_F2);
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("2"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Pressing Return alone does not post: the database still holds 张伟 until the cursor leaves
        // the row. == is used because the row value is a QVariant.
        QVERIFY(f.rows(QStringLiteral("select jsy from cldt where 编号=1")).first().first() == QStringLiteral("张伟"));
        // Clicking a cell of row 1 moves the cursor and posts row 0 with both edited cells.
        clickCell(view, 1, 3);
        QCOMPARE(f.rows(QStringLiteral("select jsy, mdd from cldt order by 编号")),
                 (QList<QVariantList>{{QStringLiteral("王五"), QStringLiteral("2")}, {QStringLiteral("李娜"), QVariant()}}));

        // A query run with a cell overwritten but not posted keeps what was typed.
        QTest::keyClick(view, Qt::Key_F2);
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("9"));
        QTest::keyClick(editor, Qt::Key_Return); // the editor hands its text over on the next turn
        // QTRY_COMPARE waits for the dataset to enter Edit, because the editor's text is handed
        // over on a later turn of the event loop.
        QTRY_COMPARE(w.qrydt.state(), Dataset::State::Edit);
        // The query pane is opened, and choosing 京B00002 requeries. The pending edit is posted
        // first, so 9 is stored and one record is listed.
        w.splitter()->toggleFirst();
        QListWidget *vehicles = w.vehicleList();
        QTest::mouseClick(vehicles->viewport(), Qt::LeftButton, {}, vehicles->visualItemRect(vehicles->item(1)).center());
        QCOMPARE(w.qrydt.recordCount(), 1);
        QCOMPARE(f.rows(QStringLiteral("select mdd from cldt where 编号=2")), QList<QVariantList>{{QStringLiteral("9")}});
        QVERIFY(f.log.shown.isEmpty());
    }

    // Typing straight into a cell opens one editor, whichever part of the grid holds the
    // cell: the text stored is exactly what was typed.
    void typedCellsStoreWhatWasTyped_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::newRow("frozen 驾驶人员") << 0 << "jsy" << "QW";
        QTest::newRow("frozen 联系方式") << 1 << "lxfs" << "abc";
        QTest::newRow("ordinary 始发地") << 2 << "sfd" << "xyz";
    }
    void typedCellsStoreWhatWasTyped()
    {
        QFETCH(int, column);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        Fixture f;
        f.db.exec(QStringLiteral("insert into cldt (rq, cphm, jsy, lxfs, sfd) values (45000, '京A12345', '张伟', '1', '机场'), "
                                 "(45001, '京B00002', '李娜', '2', '车站')"));
        frmcldt w(f.data);
        QVERIFY(showActive(w));
        // A column below frozenColumns is clicked in the frozen view, and any other column in the
        // main view.
        QTableView *view = column < w.grid()->frozenColumns() ? w.grid()->frozenView() : w.grid()->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, column)).center());
        // Each key to whatever has the focus, as the keyboard sends it: the first opens the editor.
        for (const QChar c : typed)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->text(), typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // Clicking row 1 posts row 0. Row 1 must still match the dataset's current values, and the
        // dataset returns to Browse.
        QTest::mouseClick(w.grid()->view()->viewport(), Qt::LeftButton, {},
                          w.grid()->view()->visualRect(w.grid()->view()->model()->index(1, 3)).center());
        QCOMPARE(f.rows(QStringLiteral("select %1 from cldt order by 编号").arg(field)),
                 (QList<QVariantList>{{typed}, {w.qrydt.fieldByName(field).value()}}));
        QCOMPARE(w.qrydt.state(), Dataset::State::Browse);
        QVERIFY(f.log.shown.isEmpty());
    }

    void boardEntryCarriesOver()
    {
        Fixture f;
        frmcldt w(f.data);
        QVERIFY(showActive(w));
        click(button(&w, QStringLiteral("添加")));
        QVERIFY(w.panel()->isVisible());
        QCOMPARE(w.qrydt.fieldByName(QStringLiteral("rq")).value(), QVariant(today()));
        QWidget *plate = w.control(QStringLiteral("cphm"));
        QVERIFY(plate->hasFocus());
        // Reads the type, driver and phone controls that choosing a plate fills in.
        const auto shown = [&] {
            return QStringList{textOf(w.control(QStringLiteral("cllx"))), textOf(w.control(QStringLiteral("jsy"))),
                               textOf(w.control(QStringLiteral("lxfs")))};
        };
        // The first vehicle fills its type and registered driver, and the phone number is taken
        // from 驾驶人员: 13800000001.
        QTest::keyClick(plate, Qt::Key_Down);
        QCOMPARE(shown(), (QStringList{QStringLiteral("轿车"), QStringLiteral("张伟"), QStringLiteral("13800000001")}));
        QTest::keyClick(plate, Qt::Key_Down);
        // Three Downs reach 京C00003. Its driver is unregistered, so driver and phone are cleared
        // and jsy stays NULL.
        QTest::keyClick(plate, Qt::Key_Down); // its driver 赵六 is not registered
        QCOMPARE(textOf(plate), QStringLiteral("京C00003"));
        QCOMPARE(shown(), (QStringList{QStringLiteral("客车"), QString(), QString()}));
        QVERIFY(w.qrydt.fieldByName(QStringLiteral("jsy")).isNull());
        // Two Ups return to 京A12345, which fills the five carried fields again.
        QTest::keyClick(plate, Qt::Key_Up);
        QTest::keyClick(plate, Qt::Key_Up);
        type(w.control(QStringLiteral("zt")), QStringLiteral("出车"));
        type(w.control(QStringLiteral("sfd")), QStringLiteral("机场"));

        // OK posts the row and starts a new insert that carries the five fields and today's date,
        // while the origin sfd starts empty.
        click(w.okButton());
        const QVariantList five{QStringLiteral("京A12345"), QStringLiteral("轿车"), QStringLiteral("出车"),
                                QStringLiteral("张伟"), QStringLiteral("13800000001")};
        QVariantList first = five;
        first << QStringLiteral("机场") << today();
        QCOMPARE(f.rows(QStringLiteral("select cphm, cllx, zt, jsy, lxfs, sfd, rq from cldt")), QList<QVariantList>{first});
        // The next row already carries the five and today, not the origin.
        QCOMPARE(w.qrydt.state(), Dataset::State::Insert);
        QVariantList next;
        for (const char *column : {"cphm", "cllx", "zt", "jsy", "lxfs"})
            next << w.qrydt.fieldByName(QString::fromUtf8(column)).value();
        QCOMPARE(next, five);
        QCOMPARE(w.qrydt.fieldByName(QStringLiteral("rq")).value(), QVariant(today()));
        QVERIFY(w.qrydt.fieldByName(QStringLiteral("sfd")).isNull());
        QVERIFY(plate->hasFocus());

        // Closing drops the pre-filled next row, so the table and the dataset keep only the posted
        // one.
        click(w.closeButton());
        QCOMPARE(f.rows(QStringLiteral("select cphm, cllx, zt, jsy, lxfs, sfd, rq from cldt")), QList<QVariantList>{first});
        QCOMPARE(w.qrydt.recordCount(), 1);
        QVERIFY(!w.panel()->isVisible());
        QVERIFY(f.log.shown.isEmpty());
    }

    // The lists query on a choice: a click, also on the item already current, or a key
    // that moves or takes an item; tabbing into a list chooses nothing.
    void listsQueryOnAChoice()
    {
        Fixture f;
        // 京A12345 has two entries, dated 45010 and 45000, and 京B00002 has one, which gives each
        // choice below a distinct result.
        f.db.exec(QStringLiteral("insert into cldt (rq, cphm, jsy) values (45010, '京A12345', '张伟'), "
                                 "(45000, '京A12345', '李娜'), (45005, '京B00002', '李娜')"));
        frmcldt w(f.data);
        QVERIFY(showActive(w));
        w.splitter()->toggleFirst();
        QListWidget *vehicles = w.vehicleList();
        QListWidget *drivers = w.driverList();
        QVERIFY(QTest::qWaitForWindowExposed(vehicles));
        const auto pick = [](QListWidget *list, int row) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        };
        // Joins the first cell of every listed record with commas, for example "李娜,张伟" for the two
        // 京A12345 entries.
        const auto keys = [&] {
            QStringList out;
            for (int r = 0; r < w.qrydt.recordCount(); ++r)
                out << w.grid()->cellText(r, 0);
            return out.join(u',');
        };

        // Tabbing into the list makes item 0 current, but no query runs: the SQL stays unfiltered
        // and byVehicle stays unchecked.
        vehicles->setFocus(Qt::TabFocusReason);
        QCOMPARE(vehicles->currentRow(), 0); // the list makes its first item current
        QCOMPARE(w.qrydt.sql(), QStringLiteral("select * from cldt"));
        QCOMPARE(w.qrydt.recordCount(), 3);
        QVERIFY(!w.byVehicle()->isChecked());

        pick(vehicles, 0);
        // The entries are listed by date: 45000 (李娜) before 45010 (张伟).
        QCOMPARE(keys(), QStringLiteral("李娜,张伟"));
        pick(drivers, 1);
        // Driver item 1 is 李娜, with the entries dated 45000 and 45005, and choosing it checks
        // byDriver.
        QCOMPARE(keys(), QStringLiteral("李娜,李娜"));
        QVERIFY(w.byDriver()->isChecked());
        // The vehicle that is still current in its list is listed again.
        pick(vehicles, 0);
        QCOMPARE(keys(), QStringLiteral("李娜,张伟"));
        QVERIFY(w.byVehicle()->isChecked());
        // Down moves to 京B00002 and queries at once, listing its single entry.
        QTest::keyClick(vehicles, Qt::Key_Down);
        QCOMPARE(keys(), QStringLiteral("李娜"));
        pick(drivers, 0);
        QCOMPARE(keys(), QStringLiteral("张伟"));
        // Return on the current vehicle item queries again, even though the current item has not
        // changed.
        QTest::keyClick(vehicles, Qt::Key_Return);
        QCOMPARE(keys(), QStringLiteral("李娜"));
        QVERIFY(f.log.shown.isEmpty());
    }

    void queries()
    {
        // The key is the text before the first double space. A single space stays part of the key,
        // as "京A 12345" shows.
        QCOMPARE(ItemKey(QStringLiteral("京A12345  轿车")), QStringLiteral("京A12345"));
        QCOMPARE(ItemKey(QStringLiteral("张伟  138  x")), QStringLiteral("张伟"));
        QCOMPARE(ItemKey(QStringLiteral("京A 12345")), QStringLiteral("京A 12345"));

        Fixture f;
        f.db.exec(QStringLiteral("insert into cldt (rq, cphm, jsy, czhw) values (45010, '京A12345', '张伟', '钢材'), "
                                 "(45000, '京A12345', '张伟', NULL), (45005, '京B00002', '李娜', '水泥')"));
        frmcldt w(f.data);
        QVERIFY(showActive(w));
        QCOMPARE(w.qrydt.recordCount(), 3);
        QVERIFY(w.splitter()->firstCollapsed());
        // The pane starts collapsed, and a click at the splitter handle's hot spot opens it.
        QTest::mouseClick(w.splitter()->handle(1), Qt::LeftButton, {}, w.splitter()->hotSpot().center());
        QVERIFY(!w.splitter()->firstCollapsed());
        QVERIFY(QTest::qWaitForWindowExposed(w.vehicleList()));

        const auto pick = [](QListWidget *list, int row) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        };
        QCOMPARE(w.vehicleList()->item(0)->text(), QStringLiteral("京A12345  轿车"));
        pick(w.vehicleList(), 0);
        QVERIFY(w.byVehicle()->isChecked());
        QCOMPARE(w.qrydt.recordCount(), 2);
        // The cursor lands on record 2, the entry with the latest date 45010, whose cargo is 钢材.
        QCOMPARE(w.qrydt.recNo(), 2); // the latest date
        QCOMPARE(w.qrydt.fieldByName(QStringLiteral("czhw")).asString(), QStringLiteral("钢材"));

        QCOMPARE(w.driverList()->item(1)->text(), QStringLiteral("李娜  13800000002"));
        pick(w.driverList(), 1);
        QVERIFY(w.byDriver()->isChecked());
        QCOMPARE(w.qrydt.recordCount(), 1);

        // Cargo with an empty edit: every entry that has a cargo text.
        QTest::mouseClick(w.cargoEdit(), Qt::LeftButton);
        QVERIFY(w.byCargo()->isChecked());
        click(w.findButton());
        QCOMPARE(w.qrydt.recordCount(), 2);
        QCOMPARE(w.grid()->cellText(0, 4), QStringLiteral("水泥"));
        QCOMPARE(w.grid()->cellText(1, 4), QStringLiteral("钢材"));
        QVERIFY(f.log.shown.isEmpty());

        // Nothing found: the message, an empty grid, and "删除" / "修改" do nothing.
        pick(w.vehicleList(), 2);
        QCOMPARE(f.log.shown.size(), 1);
        QCOMPARE(f.log.shown[0].text, QStringLiteral("没有查到数据"));
        QCOMPARE(f.log.shown[0].caption, QStringLiteral("提示"));
        QCOMPARE(f.log.shown[0].icon, prompts::Icon::Information);
        QCOMPARE(w.grid()->view()->model()->rowCount(), 0);
        click(button(&w, QStringLiteral("删除")));
        click(button(&w, QStringLiteral("修改")));
        QVERIFY(!w.panel()->isVisible());
        // On the empty grid, 删除 and 修改 add no further message: the count is still 1.
        QCOMPARE(f.log.shown.size(), 1);

        // While an entry is typed the query pane cannot reopen the rows under it.
        pick(w.vehicleList(), 0);
        click(button(&w, QStringLiteral("添加")));
        QVERIFY(!w.queryPane()->isEnabled());
        pick(w.vehicleList(), 1);
        click(w.findButton());
        // With the pane disabled, neither the list click nor find requeries. The two 京A12345 rows
        // plus the new one make 3 records, still in Insert.
        QCOMPARE(w.qrydt.state(), Dataset::State::Insert);
        QCOMPARE(w.qrydt.recordCount(), 3);
        type(w.control(QStringLiteral("sfd")), QStringLiteral("机场"));
        click(w.okButton());
        // Only the row entered under the disabled pane has an origin, which proves that it was
        // posted.
        QCOMPARE(f.rows(QStringLiteral("select sfd from cldt where sfd is not null")),
                 QList<QVariantList>{{QStringLiteral("机场")}});
        click(w.closeButton());
        // Closing the panel enables the query pane again, and the single message from before is
        // still the only one.
        QVERIFY(w.queryPane()->isEnabled());
        QCOMPARE(f.log.shown.size(), 1);
    }
};

// QTEST_MAIN creates the application object and runs every slot. The moc include after it is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(UsageTest)
#include "tst_usage.moc"
