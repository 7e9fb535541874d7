#include "datagrid.h"
#include "datamodule.h"
#include "dbcontrols.h"
#include "frmcarsadd.h"
#include "frmcarsregister.h"
#include "frmdriversadd.h"
#include "frmdriversregister.h"
#include "testsupport.h"

#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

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
    QTimer::singleShot(0, [steps] {
        auto *editor = qobject_cast<Editor *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        steps(*editor);
        // A failed check leaves the steps early: the dialog must not stay open.
        if (editor->isVisible())
            editor->reject();
    });
}

void type(QWidget *control, const QString &text)
{
    control->setFocus();
    if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->selectAll();
    // Typed as one key event carrying the text, as an input method delivers Chinese.
    QWidget *target = control;
    if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->lineEdit())
        target = combo->lineEdit();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

struct Fixture {
    TestDatabase db;
    PromptLog log;
    frmdata data;
    Fixture()
    {
        db.exec(QStringLiteral("insert into 驾驶人员 (姓名, 联系电话) values ('张伟', '1'), ('李娜', '2')"));
        data.qrydrivers.refresh();
    }
};

} // namespace

class VehiclesTest : public QObject {
    Q_OBJECT
private slots:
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
        QCOMPARE(f.data.qryCars.state(), Dataset::State::Browse);
        f.data.qryCars.first();
        QCOMPARE(f.data.qryCars.fieldByName(QStringLiteral("车身颜色")).asString(), QStringLiteral("银色"));

        // "添加" then "取消": nothing.
        whenShown<frmcarsadd>([](frmcarsadd &e) { e.cancelButton()->click(); });
        reg.addRecord();
        QCOMPARE(rows(f.data, QStringLiteral("车辆登记")), 2);
        QCOMPARE(f.data.qryCars.recordCount(), 2);
    }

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
        Dataset check(&f.data.adoConn, QStringLiteral("check"));
        check.setSql(QStringLiteral("select * from 车辆登记"));
        check.open();
        QCOMPARE(check.fieldByName(QStringLiteral("车辆类型")).asString(), QStringLiteral("轿车"));
        QVERIFY(check.fieldByName(QStringLiteral("车身颜色")).isNull());
    }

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

    void driverListIsReadFreshAndRenamesStayPut()
    {
        Fixture f;
        f.db.exec(QStringLiteral("insert into 车辆登记 (车牌号码, 驾驭员) values ('京A00001', '张伟')"));
        f.data.qryCars.refresh();
        {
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
        QCOMPARE(f.data.qryCars.fieldByName(QStringLiteral("驾驭员")).asString(), QStringLiteral("张伟"));
    }

    void titleSortingAndDeleting()
    {
        Fixture f;
        f.db.exec(QStringLiteral("insert into 车辆登记 (车牌号码, 车身颜色) values ('京A2', '红色'), ('京A1', '银色'), ('京A3', '黑色')"));
        f.data.qryCars.refresh();
        frmcarsregister reg(f.data);
        DataGrid *grid = reg.grid();
        QCOMPARE(grid->columns()[2].field, QStringLiteral("车身颜色"));
        grid->titleClicked(2);
        QCOMPARE(grid->cellText(0, 0), QStringLiteral("京A2"));
        QCOMPARE(grid->columns()[2].marker, GridColumn::Marker::None);
        grid->titleClicked(0);
        QCOMPARE(grid->cellText(0, 0), QStringLiteral("京A3"));
        grid->titleClicked(0);
        QCOMPARE(grid->cellText(0, 0), QStringLiteral("京A1"));
        QCOMPARE(grid->columns()[3].caption(), QStringLiteral("驾驶员"));

        f.log.answers << prompts::Answer::No;
        reg.deleteRecord();
        QCOMPARE(f.log.lastText(), QStringLiteral("确定删除当前记录吗?"));
        QCOMPARE(f.data.qryCars.recordCount(), 3);
        reg.deleteRecord();
        QCOMPARE(rows(f.data, QStringLiteral("车辆登记")), 2);
        reg.deleteRecord();
        reg.deleteRecord();
        QCOMPARE(f.data.qryCars.recordCount(), 0);
        f.log.clear();
        reg.deleteRecord(); // an empty list: the data layer's error, nothing else
        QCOMPARE(f.log.lastText(), QStringLiteral("Cannot perform this operation on an empty dataset"));
    }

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
            QTest::keyClick(resume, Qt::Key_Return);
            QVERIFY(e.focusWidget() != resume);
            QCOMPARE(qobject_cast<QPlainTextEdit *>(resume)->toPlainText(), QStringLiteral("司机"));
            QWidget *name = e.control(QStringLiteral("姓名"));
            name->setFocus();
            QTest::keyClick(name, Qt::Key_Return);
            QCOMPARE(e.focusWidget(), e.control(QStringLiteral("性别")));
            e.confirmButton()->click();
            type(e.control(QStringLiteral("姓名")), QStringLiteral("钱七"));
            e.confirmButton()->click();
            e.cancelButton()->click();
            Q_UNUSED(f);
        });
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
        emit reg.grid()->doubleClicked();
        QCOMPARE(f.data.qrydrivers.fieldByName(QStringLiteral("联系电话")).asString(), QStringLiteral("1"));
    }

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

        QVERIFY(!model->setData(model->index(1, 2), QStringLiteral("abc"), Qt::EditRole));
        QCOMPARE(f.log.lastText(), QStringLiteral("'abc' is not a valid date"));
        QVERIFY(!f.data.qrydrivers.isModified());
    }
};

QTEST_MAIN(VehiclesTest)
#include "tst_vehicles.moc"
