/*
 * Tests the vehicle and driver registers and their editor dialogs against a test database. Each
 * test builds a Fixture holding the database, the prompt log and the data module, opens a
 * register, and drives the editor. Because the editor runs modally, whenShown queues its steps
 * before the call that opens it; the modal loop then runs them. Results are checked through fresh
 * Dataset queries on the same connection, so they show what the table holds rather than what the
 * module's queries cache. The helpers type text as single key events and read back counts or one
 * stored value.
 */
#include "datagrid.h"
#include "datamodule.h"
#include "dbcontrols.h"
#include "frmcarsadd.h"
#include "frmcarsregister.h"
#include "frmdriversadd.h"
#include "frmdriversregister.h"
#include "testsupport.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QDateEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

// Counts the rows of a table with its own query, so the answer does not depend on the state or
// cache of the data module's datasets.
int rows(frmdata &data, const QString &table)
{
    Dataset ds(&data.adoConn, QStringLiteral("count"));
    ds.setSql(QStringLiteral("select * from ") + table);
    ds.open();
    return ds.recordCount();
}

// Runs steps on the editor dialog once it is shown modally.
template <typename Editor>
void whenShown(std::function<void(Editor &)> steps)
{
    // A zero timer fires only once an event loop runs, and here that is the modal loop started by
    // the call that follows whenShown. That call blocks until the dialog closes, so whenShown must
    // always come before it.
    QTimer::singleShot(0, [steps] {
        auto *editor = qobject_cast<Editor *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        steps(*editor);
        // A failed check leaves the steps early: the dialog must not stay open.
        if (editor->isVisible())
            editor->reject();
    });
}

// Focuses the control and selects its content, so the text replaces whatever the field held rather
// than being added to it.
void type(QWidget *control, const QString &text)
{
    control->setFocus();
    if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->selectAll();
    // Typed as one key event carrying the text, as an input method delivers Chinese.
    QWidget *target = control;
    // An editable combo box takes key input through its line edit, so the event goes there.
    if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->lineEdit())
        target = combo->lineEdit();
    // Key_unknown with text attached makes the receiving widget insert the text without mapping
    // any real key.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

// The value of a column in the only row of a table, as the file holds it.
QVariant stored(frmdata &data, const QString &table, const QString &column)
{
    // When the table does not hold exactly one row, a string such as "0 rows" comes back instead
    // of a value, so the failing QCOMPARE or QVERIFY2 prints the row count.
    Dataset ds(&data.adoConn, QStringLiteral("stored"));
    ds.setSql(QStringLiteral("select * from ") + table);
    ds.open();
    if (ds.recordCount() != 1)
        return QStringLiteral("%1 rows").arg(ds.recordCount());
    return ds.fieldByName(column).value();
}

// Members are constructed in declaration order: the database first, then the prompt log, then the
// data module.
struct Fixture {
    TestDatabase db;
    PromptLog log;
    frmdata data;
    Fixture()
    {
        // Two drivers are seeded. Later checks rely on them: a driver count of 2, then 4 after two
        // additions, and the phone "1" of 张伟.
        db.exec(QStringLiteral("insert into 驾驶人员 (姓名, 联系电话) values ('张伟', '1'), ('李娜', '2')"));
        // Refreshing makes the driver query see the rows inserted directly through the database.
        data.qrydrivers.refresh();
    }
};

} // namespace

class VehiclesTest : public QObject {
    Q_OBJECT
private slots:
    // In add mode the editor shows Confirm and not Save. Each Confirm stores a row and leaves the
    // dialog open for the next one, so two confirms give two rows.
    void severalVehiclesInOneOpening()
    {
        Fixture f;
        frmcarsregister reg(f.data);
        reg.show();
        whenShown<frmcarsadd>([](frmcarsadd &e) {
            QVERIFY(e.confirmButton()->isVisible());
            QVERIFY(!e.saveButton()->isVisible());
            type(e.control(QStringLiteral("车牌号码")), QStringLiteral("京A00001"));
            type(e.control(QStringLiteral("车身颜色")), QStringLiteral("银色"));
            e.confirmButton()->click();
            type(e.control(QStringLiteral("车牌号码")), QStringLiteral("京A00002"));
            e.confirmButton()->click();
            e.cancelButton()->click();
        });
        reg.addRecord();
        QCOMPARE(rows(f.data, QStringLiteral("车辆登记")), 2);
        QCOMPARE(f.data.qryCars.recordCount(), 2);
        // Cancelling after the last confirm leaves the dataset browsing, with no pending insert.
        QCOMPARE(f.data.qryCars.state(), Dataset::State::Browse);
        f.data.qryCars.first();
        QCOMPARE(f.data.qryCars.fieldByName(QStringLiteral("车身颜色")).asString(), QStringLiteral("银色"));

        // "添加" then "取消": nothing.
        whenShown<frmcarsadd>([](frmcarsadd &e) { e.cancelButton()->click(); });
        reg.addRecord();
        QCOMPARE(rows(f.data, QStringLiteral("车辆登记")), 2);
        QCOMPARE(f.data.qryCars.recordCount(), 2);
    }

    // An existing row opens in edit mode with Save. Cancel drops the typed 货车 and keeps 轿车.
    void modifyCancelAndRefusedPost()
    {
        Fixture f;
        f.db.exec(QStringLiteral("insert into 车辆登记 (车牌号码, 车辆类型) values ('京A00001', '轿车')"));
        f.data.qryCars.refresh();
        frmcarsregister reg(f.data);
        reg.show();
        whenShown<frmcarsadd>([](frmcarsadd &e) {
            QVERIFY(e.saveButton()->isVisible());
            type(e.control(QStringLiteral("车辆类型")), QStringLiteral("货车"));
            e.cancelButton()->click();
        });
        reg.modifyRecord();
        QCOMPARE(f.data.qryCars.fieldByName(QStringLiteral("车辆类型")).asString(), QStringLiteral("轿车"));

        // A value the database refuses: the fixed message, values kept, "取消" leaves the table as it was.
        whenShown<frmcarsadd>([&f](frmcarsadd &e) {
            type(e.control(QStringLiteral("车辆类型")), QStringLiteral("货车"));
            type(e.control(QStringLiteral("车身颜色")), QStringLiteral("非常非常非常特别的颜色"));
            e.saveButton()->click();
            QCOMPARE(f.log.lastText(), QStringLiteral("日期格式不对"));
            QCOMPARE(f.log.shown.last().caption, version::applicationTitle());
            QVERIFY(e.isVisible());
            QCOMPARE(f.data.qryCars.state(), Dataset::State::Edit);
            QCOMPARE(qobject_cast<QComboBox *>(e.control(QStringLiteral("车身颜色")))->currentText(),
                     QStringLiteral("非常非常非常特别的颜色"));
            e.cancelButton()->click();
        });
        reg.modifyRecord();
        // A separate query confirms that neither the refused change nor the colour reached the
        // table.
        Dataset check(&f.data.adoConn, QStringLiteral("check"));
        check.setSql(QStringLiteral("select * from 车辆登记"));
        check.open();
        QCOMPARE(check.fieldByName(QStringLiteral("车辆类型")).asString(), QStringLiteral("轿车"));
        QVERIFY(check.fieldByName(QStringLiteral("车身颜色")).isNull());
    }

    // With no rows, modifyRecord still opens the editor with Save, and saving adds one row. The
    // register is never shown here.
    void modifyOnAnEmptyListAddsARow()
    {
        Fixture f;
        frmcarsregister reg(f.data);
        whenShown<frmcarsadd>([](frmcarsadd &e) {
            QVERIFY(e.saveButton()->isVisible());
            type(e.control(QStringLiteral("车牌号码")), QStringLiteral("京B12345"));
            e.saveButton()->click();
        });
        reg.modifyRecord();
        QCOMPARE(rows(f.data, QStringLiteral("车辆登记")), 1);
    }

    // The driver combo is filled each time an editor is built. It gives 2 entries at first and 3
    // after 王芳 is added, and it does not accept free text.
    void driverListIsReadFreshAndRenamesStayPut()
    {
        Fixture f;
        f.db.exec(QStringLiteral("insert into 车辆登记 (车牌号码, 驾驭员) values ('京A00001', '张伟')"));
        f.data.qryCars.refresh();
        {
            // The editor is built directly on a dataset already in edit mode and closed with
            // reject; it never runs modally.
            f.data.qryCars.edit();
            frmcarsadd editor(f.data);
            auto *drivers = qobject_cast<QComboBox *>(editor.control(QStringLiteral("驾驭员")));
            QCOMPARE(drivers->count(), 2);
            QCOMPARE(drivers->currentText(), QStringLiteral("张伟"));
            QVERIFY(!drivers->isEditable());
            editor.reject();
        }
        // A driver added and one renamed in the driver register.
        f.data.qrydrivers.append();
        f.data.qrydrivers.fieldByName(QStringLiteral("姓名")).setValue(QStringLiteral("王芳"));
        f.data.qrydrivers.post();
        // The first driver row is the one renamed below.
        f.data.qrydrivers.first();
        f.data.qrydrivers.edit();
        f.data.qrydrivers.fieldByName(QStringLiteral("姓名")).setValue(QStringLiteral("张伟伟"));
        f.data.qrydrivers.post();
        {
            f.data.qryCars.edit();
            frmcarsadd editor(f.data);
            auto *drivers = qobject_cast<QComboBox *>(editor.control(QStringLiteral("驾驭员")));
            QCOMPARE(drivers->count(), 3);
            QVERIFY(drivers->findText(QStringLiteral("王芳")) >= 0);
            editor.reject();
        }
        // Renaming a driver does not rewrite the name already stored on the vehicle.
        QCOMPARE(f.data.qryCars.fieldByName(QStringLiteral("驾驭员")).asString(), QStringLiteral("张伟"));
    }

    // Three rows are inserted out of plate order, so any sorting shows in the first cell.
    void titleSortingAndDeleting()
    {
        Fixture f;
        f.db.exec(QStringLiteral("insert into 车辆登记 (车牌号码, 车身颜色) values ('京A2', '红色'), ('京A1', '银色'), ('京A3', '黑色')"));
        f.data.qryCars.refresh();
        frmcarsregister reg(f.data);
        DataGrid *grid = reg.grid();
        QCOMPARE(grid->columns()[2].field, QStringLiteral("车身颜色"));
        // Clicking the colour title leaves the insertion order and sets no marker: that column
        // does not sort.
        grid->titleClicked(2);
        QCOMPARE(grid->cellText(0, 0), QStringLiteral("京A2"));
        QCOMPARE(grid->columns()[2].marker, GridColumn::Marker::None);
        // The first click on the plate title puts 京A3 first, which is descending, and the second
        // click gives ascending with 京A1 first.
        grid->titleClicked(0);
        QCOMPARE(grid->cellText(0, 0), QStringLiteral("京A3"));
        grid->titleClicked(0);
        QCOMPARE(grid->cellText(0, 0), QStringLiteral("京A1"));
        QCOMPARE(grid->columns()[3].caption(), QStringLiteral("驾驶员"));

        // Only the first delete prompt is answered No. The later deletes go through, as the row
        // counts 2 and then 0 show.
        f.log.answers << prompts::Answer::No;
        reg.deleteRecord();
        QCOMPARE(f.log.lastText(), QStringLiteral("确定删除当前记录吗?"));
        QCOMPARE(f.data.qryCars.recordCount(), 3);
        reg.deleteRecord();
        QCOMPARE(rows(f.data, QStringLiteral("车辆登记")), 2);
        reg.deleteRecord();
        reg.deleteRecord();
        QCOMPARE(f.data.qryCars.recordCount(), 0);
        // Clearing the log means lastText comes only from the delete on the empty list.
        f.log.clear();
        reg.deleteRecord(); // an empty list: the data layer's error, nothing else
        QCOMPARE(f.log.lastText(), QStringLiteral("Cannot perform this operation on an empty dataset"));
    }

    // The driver register has 26 columns, and none of their titles is a button.
    void driverEditor()
    {
        Fixture f;
        frmdriversregister reg(f.data);
        QCOMPARE(reg.grid()->columns().size(), 26);
        for (const GridColumn &c : reg.grid()->columns())
            QVERIFY(!c.titleButton);
        whenShown<frmdriversadd>([&f](frmdriversadd &e) {
            type(e.control(QStringLiteral("姓名")), QStringLiteral("赵六"));
            type(e.control(QStringLiteral("准驾车型")), QStringLiteral("C1"));
            // Enter moves on everywhere, the résumé included.
            QWidget *resume = e.control(QStringLiteral("个人简历"));
            resume->setFocus();
            type(resume, QStringLiteral("司机"));
            // Return leaves the plain-text résumé without adding a line break, so the text stays
            // "司机".
            QTest::keyClick(resume, Qt::Key_Return);
            QVERIFY(e.focusWidget() != resume);
            QCOMPARE(qobject_cast<QPlainTextEdit *>(resume)->toPlainText(), QStringLiteral("司机"));
            QWidget *name = e.control(QStringLiteral("姓名"));
            name->setFocus();
            // From the name field, Return moves to the gender field.
            QTest::keyClick(name, Qt::Key_Return);
            QCOMPARE(e.focusWidget(), e.control(QStringLiteral("性别")));
            e.confirmButton()->click();
            type(e.control(QStringLiteral("姓名")), QStringLiteral("钱七"));
            e.confirmButton()->click();
            e.cancelButton()->click();
            // f is captured but not used inside the steps.
            Q_UNUSED(f);
        });
        // Two drivers confirmed plus the two seeded give 4 rows.
        reg.addRecord();
        QCOMPARE(rows(f.data, QStringLiteral("驾驶人员")), 4);
        Dataset check(&f.data.adoConn, QStringLiteral("check"));
        check.setSql(QStringLiteral("select * from 驾驶人员 where 姓名='赵六'"));
        check.open();
        QCOMPARE(check.fieldByName(QStringLiteral("准驾车型")).asString(), QStringLiteral("C1"));
        QCOMPARE(check.fieldByName(QStringLiteral("个人简历")).asString(), QStringLiteral("司机"));

        // Double click, change, close box: discarded.
        whenShown<frmdriversadd>([](frmdriversadd &e) {
            type(e.control(QStringLiteral("联系电话")), QStringLiteral("999"));
            e.close();
        });
        f.data.qrydrivers.first();
        // The double click opens the editor on the current row, the first driver, whose phone "1"
        // must survive closing with the close box.
        emit reg.grid()->doubleClicked();
        QCOMPARE(f.data.qrydrivers.fieldByName(QStringLiteral("联系电话")).asString(), QStringLiteral("1"));
    }

    // Grid cells edit the dataset directly. Setting a cell puts it in edit mode, and moving to
    // another row posts the change.
    void driverGridEditsInPlace()
    {
        Fixture f;
        frmdriversregister reg(f.data);
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        QAbstractItemModel *model = reg.grid()->view()->model();
        QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
        QVERIFY(model->setData(model->index(0, 0), QStringLiteral("张伟强"), Qt::EditRole));
        QCOMPARE(f.data.qrydrivers.state(), Dataset::State::Edit);
        f.data.qrydrivers.moveTo(1); // moving to another row posts
        QCOMPARE(f.data.qrydrivers.state(), Dataset::State::Browse);
        Dataset check(&f.data.adoConn, QStringLiteral("check"));
        check.setSql(QStringLiteral("select * from 驾驶人员 where 姓名='张伟强'"));
        check.open();
        QCOMPARE(check.recordCount(), 1);

        // Column 2 holds a date. "abc" is refused with the data layer's message, and the row is
        // left unmodified.
        QVERIFY(!model->setData(model->index(1, 2), QStringLiteral("abc"), Qt::EditRole));
        QCOMPARE(f.log.lastText(), QStringLiteral("'abc' is not a valid date"));
        QVERIFY(!f.data.qrydrivers.isModified());
    }

    // Dates typed into the empty date fields of a new vehicle or driver.
    void datesTypedIntoEmptyFields_data()
    {
        QTest::addColumn<bool>("driver");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        // A valid date also gives the expected stored value and its yyyy-MM-dd display. For
        // example, "20240506" shows as "2024-05-06".
        QTest::addColumn<QDate>("date"); // invalid: refused, then cleared
        QTest::newRow("vehicle, dashes") << false << "购置日期" << "2024-05-06" << QDate(2024, 5, 6);
        QTest::newRow("vehicle, slashes") << false << "购置日期" << "2024/5/6" << QDate(2024, 5, 6);
        QTest::newRow("vehicle, digits") << false << "购置日期" << "20240506" << QDate(2024, 5, 6);
        QTest::newRow("vehicle, impossible") << false << "购置日期" << "2023-02-30" << QDate();
        QTest::newRow("driver, slashes") << true << "出生日期" << "1980/1/2" << QDate(1980, 1, 2);
        QTest::newRow("driver, digits") << true << "领证日期" << "20011231" << QDate(2001, 12, 31);
        QTest::newRow("driver, impossible") << true << "领证日期" << "2023-13-01" << QDate();
    }
    void datesTypedIntoEmptyFields()
    {
        QFETCH(bool, driver);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        Fixture f;
        // The driver table is emptied so that the new driver is the only row, which stored()
        // requires. The vehicle table starts empty.
        f.db.exec(QStringLiteral("delete from 驾驶人员"));
        f.data.qrydrivers.refresh();
        // The unique_ptr holds either register as a QWidget and deletes it through QWidget's
        // virtual destructor.
        std::unique_ptr<QWidget> reg(driver ? static_cast<QWidget *>(new frmdriversregister(f.data))
                                            : static_cast<QWidget *>(new frmcarsregister(f.data)));
        reg->show();
        bool ran = false;
        // These steps are shared by both editors through their common base; first is the date
        // control being tested.
        auto steps = [&](EditorDialog &e, QWidget *first) {
            QVERIFY(QTest::qWaitForWindowActive(&e));
            auto *edit = qobject_cast<QDateEdit *>(first);
            QVERIFY(edit);
            QLineEdit *shown = edit->findChild<QLineEdit *>(); // what the user sees
            QVERIFY(shown->text().isEmpty());
            edit->setFocus();
            // Keys are typed one at a time, and the display must show them exactly as typed, with
            // no reformatting before the field is left.
            QTest::keyClicks(edit, typed);
            QCOMPARE(shown->text(), typed);
            // Leaving the field with Tab is what triggers the date check.
            QTest::keyClick(edit, Qt::Key_Tab);
            if (date.isValid()) {
                QVERIFY(e.focusWidget() != edit);
                QCOMPARE(shown->text(), date.toString(QStringLiteral("yyyy-MM-dd")));
                QVERIFY(f.log.shown.isEmpty());
            } else {
                QCOMPARE(f.log.lastText(), QStringLiteral("'%1' is not a valid date").arg(typed));
                // QTRY because focus comes back to the field only after the message has been
                // handled.
                QTRY_COMPARE(e.focusWidget(), edit);
                QCOMPARE(shown->text(), typed);
                // Cleared, the field is empty again and may be left.
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_Delete);
                QTest::keyClick(edit, Qt::Key_Tab);
                QVERIFY(e.focusWidget() != edit);
                QCOMPARE(f.log.shown.size(), 1);
            }
            // In add mode Confirm stores the row and keeps the dialog open, so Cancel is needed to
            // end the modal loop.
            click(e.confirmButton());
            QVERIFY(e.isVisible());
            click(e.cancelButton());
            // ran proves the steps reached their end, since a failed check inside the lambda only
            // returns from it.
            ran = true;
        };
        if (driver)
            whenShown<frmdriversadd>([&](frmdriversadd &e) {
                QWidget *name = e.control(QStringLiteral("姓名"));
                type(name, QStringLiteral("赵六"));
                steps(e, e.control(column));
            });
        else
            whenShown<frmcarsadd>([&](frmcarsadd &e) {
                type(e.control(QStringLiteral("车牌号码")), QStringLiteral("京A1"));
                steps(e, e.control(column));
            });
        // The register's "添加" button opens the editor. The click blocks until the editor closes.
        click(button(reg.get(), QStringLiteral("添加")));
        QVERIFY(ran);
        const QVariant v = stored(f.data, driver ? QStringLiteral("驾驶人员") : QStringLiteral("车辆登记"), column);
        // A refused date that was cleared must be stored as null. v.toString() carries "N rows"
        // into the failure text.
        if (date.isValid())
            QCOMPARE(v.toDate(), date);
        else
            QVERIFY2(v.isNull(), qPrintable(v.toString()));
    }

    // The calendar of an empty date field opens on today's month.
    void calendarOfAnEmptyDateOpensOnToday()
    {
        Fixture f;
        frmcarsregister reg(f.data);
        reg.show();
        whenShown<frmcarsadd>([](frmcarsadd &e) {
            QVERIFY(QTest::qWaitForWindowActive(&e));
            auto *edit = qobject_cast<QDateEdit *>(e.control(QStringLiteral("购置日期")));
            QLineEdit *shown = edit->findChild<QLineEdit *>();
            // A click 6 pixels inside the right edge lands on the drop-down arrow and opens the
            // calendar popup.
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 6, edit->height() / 2));
            QCalendarWidget *calendar = edit->calendarWidget();
            QTRY_VERIFY(calendar->isVisible());
            const QDate today = QDate::currentDate();
            QCOMPARE(calendar->yearShown(), today.year());
            QCOMPARE(calendar->monthShown(), today.month());
            calendar->window()->hide();
            // Hiding the popup without choosing a day leaves the field empty.
            QVERIFY(shown->text().isEmpty());
            click(e.cancelButton());
        });
        click(button(&reg, QStringLiteral("添加")));
    }

    // Pasted text is cut to the column's width in whole characters.
    void pastedTextCutInWholeCharacters_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        // A limit of 20 characters counted as whole code points, where an emoji is two UTF-16
        // units. 19 digits plus an emoji makes 20 and is kept. 20 digits plus an emoji drops the
        // emoji. 18 digits, two emoji and a 9 drops only the 9.
        QTest::newRow("emoji as the 20th character") << "1234567890123456789😀" << "1234567890123456789😀";
        QTest::newRow("emoji as the 21st") << "12345678901234567890😀" << "12345678901234567890";
        QTest::newRow("cut before an emoji") << "123456789012345678😀😀9" << "123456789012345678😀😀";
    }
    void pastedTextCutInWholeCharacters()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        Fixture f;
        // The table is emptied so that stored() finds exactly the one new driver.
        f.db.exec(QStringLiteral("delete from 驾驶人员"));
        f.data.qrydrivers.refresh();
        frmdriversregister reg(f.data);
        reg.show();
        whenShown<frmdriversadd>([&](frmdriversadd &e) {
            type(e.control(QStringLiteral("姓名")), QStringLiteral("赵六"));
            auto *id = qobject_cast<QLineEdit *>(e.control(QStringLiteral("身份证")));
            id->setFocus();
            QGuiApplication::clipboard()->setText(pasted);
            QTest::keyClick(id, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(id->text(), kept);
            click(e.confirmButton());
            // The cut value stores without any prompt.
            QVERIFY(f.log.shown.isEmpty());
            click(e.cancelButton());
        });
        click(button(&reg, QStringLiteral("添加")));
        QCOMPARE(stored(f.data, QStringLiteral("驾驶人员"), QStringLiteral("身份证")).toString(), kept);
    }

    // Esc neither closes the editor nor drops the typed row.
    void escKeepsTheEditorOpen()
    {
        Fixture f;
        frmcarsregister reg(f.data);
        reg.show();
        whenShown<frmcarsadd>([&f](frmcarsadd &e) {
            QVERIFY(QTest::qWaitForWindowActive(&e));
            QWidget *plate = e.control(QStringLiteral("车牌号码"));
            type(plate, QStringLiteral("京A7"));
            QTest::keyClick(plate, Qt::Key_Tab);
            QWidget *type = e.control(QStringLiteral("车辆类型"));
            QCOMPARE(e.focusWidget(), type);
            // Esc is pressed both on the focused field and on the dialog itself; neither closes
            // the dialog or cancels the insert.
            QTest::keyClick(type, Qt::Key_Escape);
            QTest::keyClick(&e, Qt::Key_Escape);
            QVERIFY(e.isVisible());
            QCOMPARE(f.data.qryCars.state(), Dataset::State::Insert);
            click(e.confirmButton());
            click(e.cancelButton());
        });
        click(button(&reg, QStringLiteral("添加")));
        QCOMPARE(stored(f.data, QStringLiteral("车辆登记"), QStringLiteral("车牌号码")).toString(), QStringLiteral("京A7"));
    }

    // A double click on an empty register opens the editor in edit mode on a new row.
    void doubleClickOnAnEmptyRegister()
    {
        Fixture f;
        frmcarsregister reg(f.data);
        // The size makes sure the point (100, 100) lies inside the grid's viewport.
        reg.resize(800, 500);
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        bool opened = false;
        whenShown<frmcarsadd>([&](frmcarsadd &e) {
            opened = true;
            QVERIFY(e.saveButton()->isVisible());
            QCOMPARE(f.data.qryCars.state(), Dataset::State::Insert);
            type(e.control(QStringLiteral("车牌号码")), QStringLiteral("京B1"));
            click(e.saveButton());
        });
        // A double click on empty grid space opens the editor with Save on a new inserting row,
        // and saving stores 京B1.
        QTest::mouseDClick(reg.grid()->view()->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
        QVERIFY(opened);
        QCOMPARE(stored(f.data, QStringLiteral("车辆登记"), QStringLiteral("车牌号码")).toString(), QStringLiteral("京B1"));
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test. The moc include is
// needed because the Q_OBJECT class lives in this source file.
QTEST_MAIN(VehiclesTest)
#include "tst_vehicles.moc"
