/*
 * Drives the accident register and its editor through the user interface against a test database.
 * Each test builds a Fixture, which holds the database with three vehicle rows, a log of prompts
 * and file requests, and the data module, and then builds a frmaccident window. A click that opens
 * the modal editor blocks until the editor closes, so whenShown queues the steps to run inside the
 * dialog's own event loop and closes the dialog afterwards if they left it open. The checks read
 * back through scalar straight from the tables, or through the shared qryaccident dataset and the
 * grid.
 */
#include "datagrid.h"
#include "datamodule.h"
#include "datetime.h"
#include "dbcontrols.h"
#include "frmaccident.h"
#include "frmaccidentadd.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

QString scalar(frmdata &data, const QString &sql)
{
    // A dataset of its own, so the checks never move or reopen the datasets the windows use. The
    // result is the first field of the first row, as text.
    Dataset ds(&data.adoConn, QStringLiteral("check"));
    ds.setSql(sql);
    ds.open();
    return ds.field(0).asString();
}

void type(QWidget *control, const QString &text)
{
    typeKeys(control, text);
}

// Runs steps on the accident editor once it is shown modally.
void whenShown(std::function<void(frmaccidentadd &)> steps)
{
    // A zero-timeout single shot fires once an event loop runs again, which here is the modal
    // dialog's loop, started by the click.
    QTimer::singleShot(0, [steps] {
        auto *editor = qobject_cast<frmaccidentadd *>(QApplication::activeModalWidget());
        // On failure QVERIFY returns only from this lambda, so the steps are skipped without
        // ending the test function.
        QVERIFY(editor);
        steps(*editor);
        // Rejecting an editor that the steps left open lets the blocking click return.
        if (editor->isVisible())
            editor->reject();
    });
}

struct Fixture {
    // Members are built in declaration order, so the database and the prompt log exist before the
    // data module.
    TestDatabase db;
    PromptLog log;
    frmdata data;
    Fixture()
    {
        // The same plate twice: the editor lists every row as returned.
        db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A00001'), ('京A00002'), ('京A00001')"));
    }
};

} // namespace

class AccidentsTest : public QObject {
    Q_OBJECT
private slots:
    void severalAccidentsInOneOpening()
    {
        Fixture f;
        frmaccident reg(f.data);
        reg.show();
        // The caption keeps its trailing blanks, the same as in the registry row for 事故管理.
        QCOMPARE(reg.windowTitle(), QStringLiteral("交通事故管理         "));
        QStringList captions;
        for (QPushButton *b : reg.buttonBar()->findChildren<QPushButton *>())
            captions << b->text();
        QCOMPARE(captions, (QStringList{QStringLiteral("直接打印"), QStringLiteral("保存Excel"), QStringLiteral("增加"),
                                        QStringLiteral("修改"), QStringLiteral("删除"), QStringLiteral("退出")}));
        QStringList plates;
        {
            Dataset all(&f.data.adoConn, QStringLiteral("check"));
            all.setSql(QStringLiteral("select 车牌号码 from 车辆登记"));
            all.open();
            for (; !all.eof(); all.next())
                plates << all.field(0).asString();
        }
        whenShown([&plates, &f](frmaccidentadd &e) {
            auto *plate = qobject_cast<QComboBox *>(e.control(QStringLiteral("车牌号码")));
            QStringList items;
            for (int i = 0; i < plate->count(); ++i)
                items << plate->itemText(i);
            QCOMPARE(items, plates);
            QVERIFY(f.data.qry.isOpen());
            // Opened by 增加, the editor shows its confirm button. The later tests fall back to the
            // save button when the confirm button is hidden.
            QVERIFY(e.confirmButton()->isVisible());
            // A plate outside the vehicle register is taken as typed.
            type(plate, QStringLiteral("沪Z99999"));
            type(e.control(QStringLiteral("公司暂时负担金额")), QStringLiteral("1000"));
            type(e.control(QStringLiteral("公司给对方的暂时负担金额")), QStringLiteral("200"));
            // Typed with a leading zero. The check below reads it back unchanged, so the value
            // goes in as the typed text.
            type(e.control(QStringLiteral("本公司负担差额(相抵)")), QStringLiteral("0750.50"));
            // Enter moves nowhere and confirms nothing.
            QWidget *age = e.control(QStringLiteral("对方年龄"));
            type(age, QStringLiteral("35"));
            QTest::keyClick(age, Qt::Key_Return);
            QCOMPARE(e.focusWidget(), age);
            // The memos take new lines.
            auto *summary = qobject_cast<QPlainTextEdit *>(e.control(QStringLiteral("事故概要")));
            type(summary, QStringLiteral("追尾"));
            QTest::keyClick(summary, Qt::Key_Return);
            type(summary, QStringLiteral("无人受伤"));
            QCOMPARE(summary->toPlainText(), QStringLiteral("追尾\n无人受伤"));
            // Confirm posts and keeps the editor open. The second plate is then typed and
            // confirmed in the same opening, and cancel closes the editor with two rows stored.
            click(e.confirmButton());
            type(e.control(QStringLiteral("车牌号码")), QStringLiteral("京A00002"));
            click(e.confirmButton());
            click(e.cancelButton());
        });
        click(button(&reg, QStringLiteral("增加")));
        QCOMPARE(scalar(f.data, QStringLiteral("select count(*) from 事故管理")), QStringLiteral("2"));
        click(button(&reg, QStringLiteral("保存Excel")));
        QCOMPARE(f.log.fileRequests.size(), 1);
        QCOMPARE(f.log.fileRequests.last().presetName, QStringLiteral("交通事故"));
        // After the editor closes, the shared dataset holds both accidents and is back in browse
        // state.
        QCOMPARE(f.data.qryaccident.recordCount(), 2);
        QCOMPARE(f.data.qryaccident.state(), Dataset::State::Browse);
        QCOMPARE(scalar(f.data, QStringLiteral("select \"本公司负担差额(相抵)\" from 事故管理 where 车牌号码='沪Z99999'")),
                 QStringLiteral("0750.50"));
        QCOMPARE(scalar(f.data, QStringLiteral("select 事故概要 || '|' || 对方年龄 from 事故管理 where 车牌号码='沪Z99999'")),
                 QStringLiteral("追尾\n无人受伤|35"));
    }

    // Two triggers reject 对方姓名 '拒绝' on insert and on update, so 增加 and 修改 meet the same failure.
    void refusedPostKeepsTheRow()
    {
        Fixture f;
        f.db.exec(QStringLiteral("insert into 事故管理 (车牌号码, 对方姓名) values ('京A00001', '王五')"));
        // The database refuses one name, as it would a value it cannot take.
        f.db.exec(QStringLiteral("create trigger refuse_insert before insert on 事故管理 when new.对方姓名 = '拒绝' "
                                 "begin select raise(abort, 'refused'); end;"
                                 "create trigger refuse_update before update on 事故管理 when new.对方姓名 = '拒绝' "
                                 "begin select raise(abort, 'refused'); end;"));
        // Refreshed so that the row inserted through SQL is in the shared dataset before the
        // window opens.
        f.data.qryaccident.refresh();
        frmaccident reg(f.data);
        reg.show();
        for (const char *caption : {"增加", "修改"}) {
            f.log.clear();
            whenShown([&f](frmaccidentadd &e) {
                type(e.control(QStringLiteral("对方姓名")), QStringLiteral("拒绝"));
                type(e.control(QStringLiteral("发生地点")), QStringLiteral("火车站"));
                // Whichever of the two buttons is visible does the post.
                click(e.confirmButton()->isVisible() ? e.confirmButton() : e.saveButton());
                // Exactly one prompt appears: the editor's message and nothing besides it.
                QCOMPARE(f.log.texts(), QStringList{QStringLiteral("日期格式不对")});
                QVERIFY(e.isVisible());
                QVERIFY(f.data.qryaccident.isEditing());
                QCOMPARE(qobject_cast<QLineEdit *>(e.control(QStringLiteral("发生地点")))->text(), QStringLiteral("火车站"));
                click(e.cancelButton());
            });
            // first() makes the stored row current, so that 修改 edits it.
            f.data.qryaccident.first();
            click(button(&reg, QString::fromUtf8(caption)));
            QCOMPARE(f.data.qryaccident.state(), Dataset::State::Browse);
            QCOMPARE(f.data.qryaccident.recordCount(), 1);
            // One row remains, still 王五 with no place ('-'): neither the refused insert nor the
            // refused update left anything behind.
            QCOMPARE(scalar(f.data, QStringLiteral("select count(*) || 对方姓名 || ifnull(发生地点, '-') from 事故管理")),
                     QStringLiteral("1王五-"));
        }
    }

    // An impossible date is one more failed post: the editor's own message, nothing else,
    // the dialog stays with the typed text, and the corrected date then goes in.
    void impossibleDateIsAFailedPost()
    {
        Fixture f;
        f.db.exec(QStringLiteral("insert into 事故管理 (车牌号码, 发生时间) values ('京A00001', 45000)"));
        f.data.qryaccident.refresh();
        frmaccident reg(f.data);
        reg.show();
        // 增加 inserts 赵六 at the current, last row, which moves the stored accident to the end.
        // last() before 修改 therefore picks the stored accident, and 钱七 overwrites it. That is why
        // 钱七, the older rowid, comes first below.
        for (const auto &[caption, name] : {std::pair{"增加", "赵六"}, std::pair{"修改", "钱七"}}) {
            f.log.clear();
            f.data.qryaccident.last(); // the accident stored before, when modifying
            // ran shows that the steps were reached before the click returned.
            bool ran = false;
            whenShown([&, name = QString::fromUtf8(name)](frmaccidentadd &e) {
                ran = true;
                auto *when = qobject_cast<QDateEdit *>(e.control(QStringLiteral("发生时间")));
                QPushButton *post = e.confirmButton()->isVisible() ? e.confirmButton() : e.saveButton();
                type(e.control(QStringLiteral("对方姓名")), name);
                // Over the whole date, as a user selects it first.
                const auto typeDate = [when](const QString &text) {
                    when->setFocus();
                    // Selecting the whole text first makes the typed characters replace the date
                    // instead of joining it.
                    when->findChild<QLineEdit *>()->selectAll();
                    for (const QChar c : text) {
                        // Each character goes as a key press that carries only its text, with no
                        // key code.
                        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                        QApplication::sendEvent(when, &press);
                    }
                };
                // The impossible day must leave the typed text standing, not be corrected by the
                // date editor.
                typeDate(QStringLiteral("2026-02-30"));
                click(post);
                QCOMPARE(f.log.texts(), QStringList{QStringLiteral("日期格式不对")});
                QVERIFY(e.isVisible());
                QVERIFY(f.data.qryaccident.isEditing());
                QCOMPARE(when->findChild<QLineEdit *>()->text(), QStringLiteral("2026-02-30"));
                QCOMPARE(scalar(f.data, QStringLiteral("select count(*) from 事故管理 where 对方姓名='%1'").arg(name)),
                         QStringLiteral("0"));
                f.log.clear();
                typeDate(QStringLiteral("2026-02-28"));
                click(post);
                // The valid day brings no prompt at all. If one does appear, its text is printed
                // with the failure.
                QVERIFY2(f.log.shown.isEmpty(), qPrintable(f.log.lastText()));
                click(e.cancelButton());
            });
            click(button(&reg, QString::fromUtf8(caption)));
            QVERIFY(ran);
        }
        // Both posts stored the corrected day. group_concat in rowid order gives the modified row
        // before the added one.
        QCOMPARE(scalar(f.data, QStringLiteral("select group_concat(对方姓名) from (select 对方姓名 from 事故管理 "
                                               "where 发生时间=%1 order by rowid)")
                                    .arg(days::fromDate(QDate(2026, 2, 28)))),
                 QStringLiteral("钱七,赵六"));
        QCOMPARE(scalar(f.data, QStringLiteral("select count(*) from 事故管理")), QStringLiteral("2"));
    }

    // "增加" puts the new accident at the current row, as the expense register does.
    void addInsertsAtTheCurrentRow()
    {
        // Clicking the second grid row (view row 1) makes recNo 2, because recNo counts from 1.
        // The insert opens at that position and pushes 京A2 and 京A3 down.
        Fixture f;
        f.db.exec(QStringLiteral("insert into 事故管理 (车牌号码) values ('京A1'), ('京A2'), ('京A3')"));
        f.data.qryaccident.refresh();
        frmaccident reg(f.data);
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        QTableView *view = reg.grid()->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(view->model()->index(1, 0)).center());
        QCOMPARE(f.data.qryaccident.recNo(), 2);
        whenShown([&f](frmaccidentadd &e) {
            QCOMPARE(f.data.qryaccident.state(), Dataset::State::Insert);
            QCOMPARE(f.data.qryaccident.recNo(), 2);
            type(e.control(QStringLiteral("车牌号码")), QStringLiteral("京N1"));
            click(e.confirmButton());
            click(e.cancelButton());
        });
        click(button(&reg, QStringLiteral("增加")));
        QStringList order;
        for (int row = 0; row < 4; ++row)
            order << reg.grid()->cellText(row, 0);
        QCOMPARE(order, (QStringList{QStringLiteral("京A1"), QStringLiteral("京N1"), QStringLiteral("京A2"),
                                     QStringLiteral("京A3")}));
    }

    // Typing a letter on the 发生地点 cell of the first row opens an inline editor that already holds
    // 'd'. Then 'ock' completes 'dock', and Down commits it, which posts the row and returns the
    // dataset to browse.
    void cellOverwrittenInTheGrid()
    {
        Fixture f;
        f.db.exec(QStringLiteral("insert into 事故管理 (车牌号码, 发生地点) values ('京A00001', '机场'), ('京A00002', '车站')"));
        f.data.qryaccident.refresh();
        frmaccident reg(f.data);
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        QTableView *view = reg.grid()->view();
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 5));
        QTest::keyClick(view, Qt::Key_D);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        // The focused editor must lie inside the view: an inline cell editor, not a dialog.
        QVERIFY(editor && view->isAncestorOf(editor));
        QTest::keyClicks(editor, QStringLiteral("ock"));
        QTest::keyClick(editor, Qt::Key_Down);
        QCOMPARE(f.data.qryaccident.state(), Dataset::State::Browse);
        QCOMPARE(scalar(f.data, QStringLiteral("select 发生地点 from 事故管理 where 车牌号码='京A00001'")),
                 QStringLiteral("dock"));
    }

    void amountsSortAsNumbers_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("company share") << QStringLiteral("公司暂时负担金额");
        QTest::newRow("balance") << QStringLiteral("本公司负担差额(相抵)");
        QTest::newRow("age") << QStringLiteral("对方年龄");
    }
    // Each column is stored as text. Sorted by number, the first click gives b a c (1000, 200, 35)
    // and the second gives c a b (35, 200, 1000).
    void amountsSortAsNumbers()
    {
        QFETCH(QString, column);
        Fixture f;
        f.db.exec(QStringLiteral("insert into 事故管理 (车牌号码, \"%1\") values ('a', '200'), ('b', '1000'), ('c', '35')")
                      .arg(column));
        f.data.qryaccident.refresh();
        frmaccident reg(f.data);
        reg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reg));
        DataGrid *grid = reg.grid();
        // at stays -1 if the column is missing. When a column repeats, the last match wins.
        int at = -1;
        for (int i = 0; i < grid->columns().size(); ++i)
            if (grid->columns()[i].field == column)
                at = i;
        QHeaderView *header = grid->view()->horizontalHeader();
        // The column lies to the right of the window: scrolled into view before each click.
        const auto clickTitle = [&] {
            grid->view()->scrollTo(grid->view()->model()->index(0, at));
            const QPoint title(header->sectionViewportPosition(at) + header->sectionSize(at) / 2, header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, title);
        };
        const auto order = [&] {
            QStringList plates;
            for (int row = 0; row < 3; ++row)
                plates << grid->cellText(row, 0);
            return plates.join(QString());
        };
        clickTitle();
        QCOMPARE(order(), QStringLiteral("bac"));
        clickTitle();
        QCOMPARE(order(), QStringLiteral("cab"));
    }
};

// QTEST_MAIN supplies the application object the windows need and runs each private slot as a
// test, with the _data slot feeding rows to its test.
QTEST_MAIN(AccidentsTest)
#include "tst_accidents.moc"
