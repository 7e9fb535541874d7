/*
 * Qt Test suite that drives the tire brand dialog (frmltcp), the tire registration window
 * (frmltdj) and the tire query (frmltcx) with real mouse and key events against a fresh test
 * database. Each test builds a Fixture: a temporary database, a PromptLog that answers every
 * message box, and the frmdata whose connection all windows share. The scalar and count helpers
 * read the database through that same connection, so the checks see what the windows actually
 * posted rather than what their datasets hold. A data-driven test also pins how SequenceNumber
 * pads a posted count.
 */
#include "datagrid.h"
#include "datamodule.h"
#include "dbcontrols.h"
#include "editorpanel.h"
#include "filterbar.h"
#include "frmltcp.h"
#include "frmltcx.h"
#include "frmltdj.h"
#include "sequence.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

// Opens a throwaway dataset named "check" on the fixture's connection and returns its first
// field's value, so checks bypass the windows' own datasets.
QVariant scalar(frmdata &data, const QString &sql)
{
    Dataset ds(&data.adoConn, QStringLiteral("check"));
    ds.setSql(sql);
    ds.open();
    return ds.field(0).value();
}

// The table name is appended as is, so it may carry a where clause, as in "ltdj where 车牌号码 is not
// null or 登记日期 is not null".
int count(frmdata &data, const QString &table)
{
    return scalar(data, QStringLiteral("select count(*) from ") + table).toInt();
}

// Goes through typeKeys, which types over the selected old text, so each call replaces the field's
// content instead of adding to it.
void type(QWidget *control, const QString &text)
{
    typeKeys(control, text);
}

// Runs steps on the brand dialog once it is shown modally.
void whenBrandsShown(std::function<void(frmltcp &)> steps)
{
    // The click that opens the dialog blocks inside the dialog's modal loop, so the steps are
    // queued first and run from that loop once it turns. A dialog still visible afterwards is
    // rejected, so a failed step cannot leave the test stuck in the modal loop.
    QTimer::singleShot(0, [steps] {
        auto *dialog = qobject_cast<frmltcp *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        steps(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Reads the text of a drop-down or line edit; any other widget, such as a date edit, gives an
// empty string.
QString text(QWidget *w)
{
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    return {};
}

// Members are built in declaration order. db comes first, so the folder is current and the
// settings are emptied before frmdata starts. They are destroyed in reverse, so data goes before
// the folder. The two plates feed the plate drop-down, where 京A00001 is the first entry.
struct Fixture {
    TestDatabase db;
    PromptLog log;
    frmdata data;
    Fixture()
    {
        db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A00001'), ('京A00002')"));
    }
};

// Waits for activation so that focus checks and key clicks reach this window; a failed QVERIFY
// here returns only from this helper.
template <typename Window>
void showActive(Window &w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

} // namespace

class TiresTest : public QObject {
    Q_OBJECT
private slots:
    // The posted count maps to count+1, padded only below ten: 0→"01", 8→"09", 9→"10", and
    // 99→"100" shows there is no two-digit cap.
    void sequenceNumber_data()
    {
        QTest::addColumn<int>("posted");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("empty") << 0 << QStringLiteral("01");
        QTest::newRow("eight") << 8 << QStringLiteral("09");
        QTest::newRow("nine") << 9 << QStringLiteral("10");
        QTest::newRow("ninety-nine") << 99 << QStringLiteral("100");
    }
    void sequenceNumber()
    {
        QFETCH(int, posted);
        QFETCH(QString, proposed);
        QCOMPARE(SequenceNumber(posted), proposed);
    }

    void brandNumbersFollowTheCount()
    {
        Fixture f;
        {
            // The inner scope destroys the dialog before the rows are counted below.
            frmltcp dialog(f.data);
            showActive(dialog);
            QCOMPARE(QApplication::focusWidget(), dialog.button(QStringLiteral("添加")));
            click(dialog.button(QStringLiteral("添加")));
            QVERIFY(dialog.panel()->isVisible());
            QVERIFY(!dialog.grid()->isEnabled());
            QCOMPARE(dialog.numberEdit()->text(), QStringLiteral("01"));
            QCOMPARE(QApplication::focusWidget(), dialog.brandEdit());
            type(dialog.brandEdit(), QStringLiteral("朝阳"));
            // "确定" posts 01 but keeps the panel open for continuous entry, proposing 02 with the
            // focus back on the brand.
            click(dialog.panel()->findChild<QPushButton *>(QStringLiteral("确定")));
            QVERIFY(dialog.panel()->isVisible());
            QCOMPARE(dialog.numberEdit()->text(), QStringLiteral("02"));
            QCOMPARE(QApplication::focusWidget(), dialog.brandEdit());
            // The Enter chain: number → brand → remarks → "确定".
            dialog.numberEdit()->setFocus();
            QTest::keyClick(dialog.numberEdit(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), dialog.brandEdit());
            type(dialog.brandEdit(), QStringLiteral("玲珑"));
            QTest::keyClick(dialog.brandEdit(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), dialog.remarkEdit());
            // Enter on the remarks acts as "确定": it posts 02 and proposes 03.
            QTest::keyClick(dialog.remarkEdit(), Qt::Key_Return);
            QCOMPARE(dialog.numberEdit()->text(), QStringLiteral("03"));
            type(dialog.brandEdit(), QStringLiteral("米其林"));
            QTest::keyClick(dialog.brandEdit(), Qt::Key_Return);
            QTest::keyClick(dialog.remarkEdit(), Qt::Key_Return);
            // After 03 is posted by the remarks' Enter, "取消" drops the next proposal without
            // writing anything and gives the grid back.
            click(dialog.panel()->findChild<QPushButton *>(QStringLiteral("取消")));
            QVERIFY(!dialog.panel()->isVisible());
            QVERIFY(dialog.grid()->isEnabled());
        }
        QCOMPARE(count(f.data, QStringLiteral("ltcp")), 3);
        QCOMPARE(scalar(f.data, QStringLiteral("select group_concat(序号) from ltcp")).toString(),
                 QStringLiteral("01,02,03"));

        // 01, 02, 03 less 02: the count proposes 03 again.
        frmltcp dialog(f.data);
        showActive(dialog);
        // Picks the middle record, 02, so the count of two left afterwards proposes a number equal
        // to the surviving 03.
        dialog.tbl1.moveTo(1);
        click(dialog.button(QStringLiteral("删除")));
        // PromptLog answers Yes when no answer is queued, so the confirmation is accepted and the
        // row is deleted.
        QCOMPARE(f.log.lastText(), QStringLiteral("确定删除当前记录吗？"));
        QCOMPARE(count(f.data, QStringLiteral("ltcp")), 2);
        click(dialog.button(QStringLiteral("添加")));
        QCOMPARE(dialog.numberEdit()->text(), QStringLiteral("03"));
        click(dialog.panel()->findChild<QPushButton *>(QStringLiteral("取消")));
        QCOMPARE(count(f.data, QStringLiteral("ltcp")), 2);
    }

    void brandContinuousEntryAndEmptyList()
    {
        Fixture f;
        frmltcp dialog(f.data);
        showActive(dialog);
        // "修改" and "删除" on an empty list do nothing, without a message.
        click(dialog.button(QStringLiteral("修改")));
        QVERIFY(!dialog.panel()->isVisible());
        click(dialog.button(QStringLiteral("删除")));
        QVERIFY(f.log.shown.isEmpty());
        // Neither click may leave the dataset in an edit or insert state.
        QCOMPARE(dialog.tbl1.state(), Dataset::State::Browse);

        click(dialog.button(QStringLiteral("添加")));
        type(dialog.brandEdit(), QStringLiteral("朝阳"));
        click(dialog.panel()->findChild<QPushButton *>(QStringLiteral("确定")));
        // "取消" after a "确定" ends continuous entry with the one posted brand kept.
        click(dialog.panel()->findChild<QPushButton *>(QStringLiteral("取消")));
        QCOMPARE(dialog.tbl1.recordCount(), 1);
        QCOMPARE(count(f.data, QStringLiteral("ltcp")), 1);
        QCOMPARE(scalar(f.data, QStringLiteral("select 轮胎厂牌 from ltcp")).toString(), QStringLiteral("朝阳"));

        // "修改": the brand field takes the focus; "确定" posts and closes the panel.
        click(dialog.button(QStringLiteral("修改")));
        QCOMPARE(QApplication::focusWidget(), dialog.brandEdit());
        type(dialog.brandEdit(), QStringLiteral("双钱"));
        click(dialog.panel()->findChild<QPushButton *>(QStringLiteral("确定")));
        QVERIFY(!dialog.panel()->isVisible());
        QCOMPARE(count(f.data, QStringLiteral("ltcp")), 1);
        QCOMPARE(scalar(f.data, QStringLiteral("select 轮胎厂牌 from ltcp")).toString(), QStringLiteral("双钱"));
    }

    void brandDialogIsFixedAndPlaced()
    {
        Fixture f;
        frmltcp dialog(f.data);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("轮胎厂牌"));
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(dialog.y(), 93);
        const int screen = QGuiApplication::primaryScreen()->geometry().width();
        // Centred on the primary screen with nearbyint rounding, e.g. a 1920-pixel screen and a
        // 601-pixel dialog give 659.5, which rounds to 660.
        QCOMPARE(dialog.x(), int(std::nearbyint((screen - dialog.width()) / 2.0)));
        showActive(dialog);
        const QRect p = dialog.panel()->geometry();
        // The tolerance of one pixel covers odd widths, where halving truncates.
        QVERIFY(qAbs(p.center().x() - dialog.width() / 2) <= 1);
        QCOMPARE(dialog.grid()->columns().size(), 3);
        // No column of the brand grid has a title button.
        for (const GridColumn &c : dialog.grid()->columns())
            QVERIFY(!c.titleButton);
    }

    void brandAddedThroughTheDotsCanBePickedAtOnce()
    {
        Fixture f;
        // The preset brand makes the nested dialog propose 02 and starts the drop-down at one
        // entry.
        f.db.exec(QStringLiteral("insert into ltcp (序号, 轮胎厂牌) values ('01', '朝阳')"));
        frmltdj window(f.data);
        showActive(window);
        click(window.button(QStringLiteral("添加")));
        auto *brand = qobject_cast<QComboBox *>(window.control(QStringLiteral("车胎厂牌")));
        QCOMPARE(brand->count(), 1);
        type(window.control(QStringLiteral("轮胎编号")), QStringLiteral("T-001"));
        type(window.control(QStringLiteral("轮胎规格")), QStringLiteral("205/55R16"));

        // Queued before the click because window.brandsButton() opens the dialog modally and the
        // click returns only once it closes.
        whenBrandsShown([](frmltcp &dialog) {
            QCOMPARE(dialog.y(), 93);
            click(dialog.button(QStringLiteral("添加")));
            QCOMPARE(dialog.numberEdit()->text(), QStringLiteral("02"));
            type(dialog.brandEdit(), QStringLiteral("玲珑"));
            click(dialog.panel()->findChild<QPushButton *>(QStringLiteral("确定")));
            click(dialog.panel()->findChild<QPushButton *>(QStringLiteral("取消")));
            // "退出" closes the dialog, so the modal loop returns and whenBrandsShown's reject is
            // skipped.
            click(dialog.button(QStringLiteral("退出")));
        });
        click(window.brandsButton());

        // The tire record is still pending, with what was typed.
        QCOMPARE(window.tbl1.state(), Dataset::State::Insert);
        QCOMPARE(text(window.control(QStringLiteral("轮胎编号"))), QStringLiteral("T-001"));
        QCOMPARE(text(window.control(QStringLiteral("轮胎规格"))), QStringLiteral("205/55R16"));
        // The drop-down is reloaded with the new brand while the tire record is still being
        // inserted.
        QCOMPARE(brand->count(), 2);
        brand->setFocus();
        // Two Down presses end on index 1 whether the box started empty or on the first entry, so
        // 玲珑 must be listed second.
        QTest::keyClick(brand, Qt::Key_Down);
        QTest::keyClick(brand, Qt::Key_Down);
        QCOMPARE(brand->currentText(), QStringLiteral("玲珑"));
        click(window.panel()->findChild<QPushButton *>(QStringLiteral("确定")));
        QCOMPARE(count(f.data, QStringLiteral("ltdj")), 1);
        QCOMPARE(scalar(f.data, QStringLiteral("select 车胎厂牌 || '|' || 轮胎编号 || '|' || 轮胎规格 from ltdj")).toString(),
                 QStringLiteral("玲珑|T-001|205/55R16"));
    }

    void tireRecordEntry()
    {
        Fixture f;
        frmltdj window(f.data);
        showActive(window);
        // The trailing spaces are part of the expected title and are compared exactly.
        QCOMPARE(window.windowTitle(), QStringLiteral("轮胎登记    "));
        click(window.button(QStringLiteral("添加")));
        QWidget *date = window.control(QStringLiteral("登记日期"));
        QCOMPARE(QApplication::focusWidget(), date);
        // A new record starts with today's date; the field holds it at midnight.
        QCOMPARE(qobject_cast<QDateEdit *>(date)->date(), QDate::currentDate());
        QCOMPARE(window.tbl1.fieldByName(QStringLiteral("登记日期")).value().toDateTime(),
                 QDateTime(QDate::currentDate(), QTime(0, 0)));

        // Enter in the date edit does nothing; in the tire number it posts the half-filled record.
        QTest::keyClick(date, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), date);
        QCOMPARE(count(f.data, QStringLiteral("ltdj")), 0);
        QWidget *tire = window.control(QStringLiteral("轮胎编号"));
        type(tire, QStringLiteral("A1"));
        // Enter in the tire number posts the record with only the date and A1 filled in.
        QTest::keyClick(tire, Qt::Key_Return);
        QCOMPARE(count(f.data, QStringLiteral("ltdj")), 1);
        QCOMPARE(scalar(f.data, QStringLiteral("select 轮胎编号 from ltdj")).toString(), QStringLiteral("A1"));

        // The continued record: date edit focused, no date.
        QVERIFY(window.panel()->isVisible());
        QCOMPARE(window.tbl1.state(), Dataset::State::Insert);
        QCOMPARE(QApplication::focusWidget(), date);
        // Unlike the first record, the continued one gets no default date.
        QVERIFY(window.tbl1.fieldByName(QStringLiteral("登记日期")).isNull());

        // A plate outside 车辆登记 cannot be chosen: typing it picks nothing.
        auto *plate = qobject_cast<QComboBox *>(window.control(QStringLiteral("车牌号码")));
        QCOMPARE(plate->count(), 2);
        // Not editable, so the typed keys only search the two entries; with no match, the
        // selection stays below 0.
        QVERIFY(!plate->isEditable());
        QTest::keyClicks(plate, QStringLiteral("XYZ"));
        QVERIFY(plate->currentIndex() < 0);
        type(window.control(QStringLiteral("轮胎规格")), QStringLiteral("S"));
        QTest::keyClick(window.control(QStringLiteral("轮胎规格")), Qt::Key_Return);
        QCOMPARE(count(f.data, QStringLiteral("ltdj")), 2);
        // Only the A1 record has a date and neither has a plate, so one row matches.
        QCOMPARE(count(f.data, QStringLiteral("ltdj where 车牌号码 is not null or 登记日期 is not null")), 1);
        // "取消" drops the third, still empty continued record; the two posted rows stay.
        click(window.panel()->findChild<QPushButton *>(QStringLiteral("取消")));
        QCOMPARE(count(f.data, QStringLiteral("ltdj")), 2);
        QCOMPARE(window.tbl1.recordCount(), 2);

        // "修改" lands on the tire number; "确定" closes the panel.
        window.tbl1.first();
        click(window.button(QStringLiteral("修改")));
        QCOMPARE(QApplication::focusWidget(), tire);
        plate->setFocus();
        // Down from no plate selects the first entry, 京A00001.
        QTest::keyClick(plate, Qt::Key_Down);
        // In edit mode, Enter in the remarks posts and closes the panel instead of continuing as
        // an insert does.
        QTest::keyClick(window.control(QStringLiteral("备注")), Qt::Key_Return);
        QVERIFY(!window.panel()->isVisible());
        QVERIFY(window.buttonBar()->isEnabled());
        QCOMPARE(scalar(f.data, QStringLiteral("select 车牌号码 from ltdj where 轮胎编号='A1'")).toString(),
                 QStringLiteral("京A00001"));
    }

    // A record another desk changed meanwhile: "确定" of the panel says so, the panel goes and
    // the list drops the stale record; nothing of this desk's edit is written.
    void panelSaveOfAChangedRecord()
    {
        Fixture f;
        f.db.exec(QStringLiteral("insert into ltdj (轮胎编号, 轮胎规格) values ('A1', '旧')"));
        frmltdj window(f.data);
        showActive(window);
        window.tbl1.first();
        click(window.button(QStringLiteral("修改")));
        type(window.control(QStringLiteral("备注")), QStringLiteral("本机"));
        // The change from outside makes the record loaded for editing stale before "确定" is
        // pressed.
        f.db.exec(QStringLiteral("update ltdj set 轮胎规格 = '另一台'"));
        click(window.panel()->findChild<QPushButton *>(QStringLiteral("确定")));
        QCOMPARE(f.log.texts(), QStringList{QStringLiteral("该记录已被其他用户修改或删除，未能保存。\n这条过时的记录已从列表中移除，重新启动程序后可看到最新内容。")});
        QVERIFY(!window.panel()->isVisible());
        QVERIFY(window.buttonBar()->isEnabled());
        QCOMPARE(window.tbl1.state(), Dataset::State::Browse);
        QCOMPARE(window.tbl1.recordCount(), 0);
        // coalesce turns a null remark into "-", showing that this desk's "本机" was never written.
        QCOMPARE(scalar(f.data, QStringLiteral("select coalesce(备注, '-') from ltdj")).toString(), QStringLiteral("-"));
    }

    void tireQuery()
    {
        Fixture f;
        // Four of the five rows are on 京A00001, dated on both sides of the 1 to 10 March range
        // used below.
        f.db.exec(QStringLiteral(
            "insert into ltdj (登记日期, 车牌号码, 轮胎编号) values "
            "(julianday('2026-03-01') - 2415018.5, '京A00001', 'A-17'),"
            "(julianday('2026-03-10') - 2415018.5, '京A00001', 'B-03'),"
            "(julianday('2026-03-11') - 2415018.5, '京A00001', 'T300'),"
            "(julianday('2026-02-28') - 2415018.5, '京A00001', 'T050'),"
            "(julianday('2026-03-05') - 2415018.5, '京A00002', 'T900')"));
        frmltcx query(f.data);
        showActive(query);
        FilterBar *bar = query.filterBar();
        QCOMPARE(bar->startDate()->date(), QDate::currentDate().addDays(-30));
        QCOMPARE(bar->endDate()->date(), QDate::currentDate());
        QCOMPARE(query.qryltdj.recordCount(), 5);

        // Print and export under the list's title; the export dialog cancelled writes nothing.
        click(query.button(QStringLiteral("保存为Excel")));
        // No file is queued in PromptLog, so the one save dialog is cancelled.
        QCOMPARE(f.log.fileRequests.size(), 1);
        QCOMPARE(f.log.fileRequests.last().presetName, QStringLiteral("车 辆 轮 胎 使 用 记 录 表"));

        // Nothing checked: every row.
        click(bar->queryButton());
        QCOMPARE(query.qryltdj.recordCount(), 5);

        // Plate and dates: that plate between both end days, both included.
        bar->plateBox()->setChecked(true);
        bar->plates()->setCurrentIndex(0);
        bar->dateBox()->setChecked(true);
        bar->startDate()->setDate(QDate(2026, 3, 1));
        bar->endDate()->setDate(QDate(2026, 3, 10));
        click(bar->queryButton());
        // 京A00001 from 1 to 10 March keeps A-17 (1 March) and B-03 (10 March). T050 (28 February)
        // and T300 (11 March) fall just outside, and T900 is on the other plate.
        QCOMPARE(query.qryltdj.recordCount(), 2);

        // The tire number sorts descending on the first click, ascending on the second.
        const int column = 4;
        QCOMPARE(query.grid()->columns()[column].field, QStringLiteral("轮胎编号"));
        // Descending puts B-03 above A-17; the second click reverses the order.
        clickTitle(query.grid(), column);
        QCOMPARE(query.grid()->cellText(0, column), QStringLiteral("B-03"));
        clickTitle(query.grid(), column);
        QCOMPARE(query.grid()->cellText(0, column), QStringLiteral("A-17"));

        // A record added in the registration window appears only after "查询".
        {
            // The window is destroyed at the end of the scope, after Enter in the tire number has
            // posted T777 dated 2 March, inside the range.
            frmltdj window(f.data);
            showActive(window);
            click(window.button(QStringLiteral("添加")));
            auto *plate = qobject_cast<QComboBox *>(window.control(QStringLiteral("车牌号码")));
            plate->setFocus();
            QTest::keyClick(plate, Qt::Key_Down);
            QCOMPARE(plate->currentText(), QStringLiteral("京A00001"));
            qobject_cast<QDateEdit *>(window.control(QStringLiteral("登记日期")))->setDate(QDate(2026, 3, 2));
            type(window.control(QStringLiteral("轮胎编号")), QStringLiteral("T777"));
            QTest::keyClick(window.control(QStringLiteral("轮胎编号")), Qt::Key_Return);
        }
        // The query keeps its rows until it runs again; the rerun picks up T777 as a third match.
        QCOMPARE(query.qryltdj.recordCount(), 2);
        click(bar->queryButton());
        QCOMPARE(query.qryltdj.recordCount(), 3);
    }
};

// QTEST_MAIN creates the QApplication the widgets need. The moc include follows because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(TiresTest)
#include "tst_tires.moc"
