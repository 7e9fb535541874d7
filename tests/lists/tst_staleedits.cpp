// Every editor against a second desk: a save or a delete refused because another desk
// deleted the record and added another one (which on the file takes the deleted row's
// identity) never lands on that other record, the editor closes with the message, and the
// list drops the stale record instead of showing the other one in its place.
#include "connection.h"
#include "datamodule.h"
#include "dataset.h"
#include "dberror.h"
#include "dbcontrols.h"
#include "editordialog.h"
#include "editorpanel.h"
#include "feekinds.h"
#include "frmaccident.h"
#include "frmcarsregister.h"
#include "frmcldt.h"
#include "frmdriversregister.h"
#include "frmfeeregister.h"
#include "frmlcdj.h"
#include "frmltdj.h"
#include "frmwarning.h"
#include "testsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// One editor: the window it is reached from, the list it edits and two text columns of its
// table, one naming the record and one the editor changes.
struct Editor {
    QString name;
    QString table;
    QString key;
    QString column;
    std::function<QWidget *(frmdata &)> open;
    std::function<Dataset &(QWidget *, frmdata &)> list;
};

template <class W, Dataset W::*member>
Editor windowEditor(const QString &name, const QString &table, const QString &key, const QString &column)
{
    return {name, table, key, column, [](frmdata &data) -> QWidget * { return new W(data); },
            [](QWidget *w, frmdata &) -> Dataset & { return static_cast<W *>(w)->*member; }};
}

template <class W>
Editor registerEditor(const QString &name, const QString &table, const QString &key, const QString &column,
                      Dataset frmdata::*shared)
{
    return {name, table, key, column, [](frmdata &data) -> QWidget * { return new W(data); },
            [shared](QWidget *, frmdata &data) -> Dataset & { return data.*shared; }};
}

QList<Editor> editors()
{
    QList<Editor> list;
    for (int i = 0; i < feeKinds().size(); ++i) {
        const FeeKindInfo &kind = feeKinds()[i];
        list << Editor{kind.title, kind.table, u"车牌号码"_s, u"备注"_s,
                       [i](frmdata &data) -> QWidget * {
                           auto *w = new frmfeeregister(data);
                           w->tabs()->setCurrentIndex(i);
                           return w;
                       },
                       [i](QWidget *, frmdata &data) -> Dataset & { return feeKinds()[i].datasetOf(data); }};
    }
    list << windowEditor<frmlcdj, &frmlcdj::tbl1>(u"里程登记"_s, u"使用记录"_s, u"车牌号码"_s, u"备注"_s)
         << windowEditor<frmcldt, &frmcldt::qrydt>(u"车辆动态"_s, u"cldt"_s, u"cphm"_s, u"bz"_s)
         << windowEditor<frmltdj, &frmltdj::tbl1>(u"轮胎登记"_s, u"ltdj"_s, u"轮胎编号"_s, u"备注"_s)
         << registerEditor<frmaccident>(u"事故管理"_s, u"事故管理"_s, u"车牌号码"_s, u"对方姓名"_s, &frmdata::qryaccident)
         << windowEditor<frmwarning, &frmwarning::tbl1>(u"提醒设置"_s, u"warning"_s, u"carID"_s, u"remark"_s)
         << registerEditor<frmcarsregister>(u"车辆登记"_s, u"车辆登记"_s, u"车牌号码"_s, u"发动机号"_s, &frmdata::qryCars)
         << registerEditor<frmdriversregister>(u"驾驶人员"_s, u"驾驶人员"_s, u"姓名"_s, u"联系电话"_s, &frmdata::qrydrivers);
    return list;
}

const QString kStale = u"测A00001"_s;
const QString kOther = u"测B99999"_s;

QPushButton *buttonOf(QWidget *window, const QStringList &captions, bool inPanel)
{
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        const bool panelButton = qobject_cast<EditorPanel *>(b->parentWidget()) != nullptr;
        if (captions.contains(b->text()) && b->isVisible() && panelButton == inPanel)
            return b;
    }
    return nullptr;
}

QWidget *controlOf(QWidget *in, const QString &column)
{
    for (QWidget *w : in->findChildren<QWidget *>())
        if (auto *bound = dynamic_cast<BoundControl *>(w);
            bound && w->isVisible() && bound->fieldName().compare(column, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

// What a control shows.
QString shownText(QWidget *control)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        return memo->toPlainText();
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentText();
    return {};
}

// The list's rows by the record's naming column.
QStringList keysOf(Dataset &ds, const QString &key)
{
    QStringList keys;
    const int field = ds.fieldByName(key).index();
    for (int r = 0; r < ds.recordCount(); ++r)
        keys << ds.displayAt(r, field);
    return keys;
}

QStringList stored(frmdata &data, const Editor &e)
{
    Dataset ds(&data.adoConn, u"check"_s);
    ds.setSql(u"select %1, %2 from %3"_s.arg(e.key, e.column, e.table));
    ds.open();
    QStringList rows;
    for (ds.first(); !ds.eof(); ds.next())
        rows << ds.field(0).asString() + u' ' + ds.field(1).asString();
    return rows;
}

// The editor's window on this desk, showing record X of its table.
struct Desk {
    const Editor e;
    TestDatabase db;
    PromptLog log;
    std::unique_ptr<frmdata> data;
    std::unique_ptr<QWidget> window;
    Dataset *list = nullptr;
    QStringList shown;

    explicit Desk(int index) : e(editors()[index])
    {
        try {
            open();
        } catch (const std::exception &x) {
            qWarning("the desk could not be set up: %s", x.what());
            throw;
        }
    }
    void open()
    {
        db.exec(u"insert into %1 (%2, %3) values ('%4', '旧')"_s.arg(e.table, e.key, e.column, kStale));
        data = std::make_unique<frmdata>();
        window.reset(e.open(*data));
        window->resize(1200, 800);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the window is not shown");
        list = &e.list(window.get(), *data);
        data->ensureLoaded(*list);
        shown = keysOf(*list, e.key);
        list->moveTo(int(shown.indexOf(kStale)));
        log.clear();
    }
    ~Desk()
    {
        window.reset();
        data.reset();
    }
    QPushButton *button(const QString &caption) const { return buttonOf(window.get(), {caption}, false); }

    // "修改" on X (or "添加" of a new record), the column typed into, then steps with the
    // editor's area, its saving button and whether it is still open. A dialog left open by
    // failed steps is closed.
    void edit(const std::function<void(QWidget *, QPushButton *, const std::function<bool()> &)> &steps,
              bool adding = false)
    {
        QPushButton *modify = adding ? buttonOf(window.get(), {u"添加"_s, u"增加"_s}, false) : button(u"修改"_s);
        QVERIFY(modify);
        bool ran = false;
        if (auto *panel = window->findChild<EditorPanel *>()) {
            QTest::mouseClick(modify, Qt::LeftButton);
            QVERIFY(panel->isVisible());
            ran = true;
            QWidget *control = controlOf(panel, e.column);
            QVERIFY(control);
            typeKeys(control, u"本机"_s);
            steps(panel, buttonOf(window.get(), {u"确定"_s, u"OK"_s}, true), [panel] { return panel->isVisible(); });
        } else {
            // A register: the editor is a dialog of its own.
            QTimer::singleShot(0, [&] {
                auto *dialog = qobject_cast<EditorDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                ran = true;
                QWidget *control = controlOf(dialog, e.column);
                QVERIFY(control);
                typeKeys(control, u"本机"_s);
                steps(dialog, adding ? dialog->confirmButton() : dialog->saveButton(),
                      [dialog] { return dialog->isVisible(); });
                if (dialog->isVisible())
                    dialog->reject();
            });
            QTest::mouseClick(modify, Qt::LeftButton);
        }
        QVERIFY(ran);
    }
};

const QString kSaveRefused = u"该记录已被其他用户修改或删除，未能保存。\n这条过时的记录已从列表中移除，重新启动程序后可看到最新内容。"_s;
const QString kDeleteRefused = u"该记录已被其他用户修改或删除，未能删除。\n这条过时的记录已从列表中移除，重新启动程序后可看到最新内容。"_s;

void everyEditor(bool withActions)
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("deleting");
    const QList<Editor> list = editors();
    for (int i = 0; i < list.size(); ++i) {
        if (!withActions) {
            QTest::newRow(qPrintable(list[i].name)) << i << false;
            continue;
        }
        QTest::newRow(qPrintable(list[i].name + u" 保存"_s)) << i << false;
        QTest::newRow(qPrintable(list[i].name + u" 删除"_s)) << i << true;
    }
}

} // namespace

class StaleEditsTest : public QObject {
    Q_OBJECT
private slots:
    void replacedRecord_data() { everyEditor(true); }

    // This desk shows record X; the other desk deletes X and adds Y. Saving or deleting X is
    // refused, Y keeps its values, the editor is gone and the list shows neither X nor Y.
    void replacedRecord()
    {
        QFETCH(int, index);
        QFETCH(bool, deleting);
        Desk d(index);
        QVERIFY(d.shown.contains(kStale));
        try {
            d.db.exec(u"delete from %1 where %2 = '%3'; insert into %1 (%2, %4) values ('%5', '另一台')"_s.arg(
                d.e.table, d.e.key, kStale, d.e.column, kOther));
        } catch (const DbError &x) {
            QFAIL(qPrintable(x.message()));
        }
        const QStringList before = stored(*d.data, d.e);
        QCOMPARE(before, QStringList{kOther + u" 另一台"_s});

        if (deleting) {
            QTest::mouseClick(d.button(u"删除"_s), Qt::LeftButton);
        } else {
            d.edit([&](QWidget *, QPushButton *save, const std::function<bool()> &open) {
                QTest::mouseClick(save, Qt::LeftButton);
                QVERIFY(!open());
            });
        }
        QCOMPARE(d.log.lastText(), deleting ? kDeleteRefused : kSaveRefused);
        QCOMPARE(stored(*d.data, d.e), before);
        QCOMPARE(d.list->state(), Dataset::State::Browse);
        // Neither the stale record nor the one now under its identity is shown in its place.
        const QStringList after = keysOf(*d.list, d.e.key);
        QVERIFY2(!after.contains(kStale) && !after.contains(kOther), qPrintable(after.join(u',')));
        QCOMPARE(after.size(), d.shown.size() - 1);
    }

    void lockedRecord_data() { everyEditor(false); }

    // Another desk is writing X: the save waits, says so, and the editor stays open with what
    // was typed; once the other desk is done the same save goes through.
    void lockedRecord()
    {
        QFETCH(int, index);
        Desk d(index);
        Connection other(u"other"_s);
        other.setConnectionString(QLatin1String(frmdata::ConnectionString));
        const bool server = other.dialect() == db::Dialect::PostgreSQL;
        Statement(other.handle(), server ? u"begin"_s : u"begin immediate"_s).step();
        if (server)
            Statement(other.handle(), u"update %1 set %2 = %2"_s.arg(d.e.table, d.e.key)).step();
        bool released = false;
        d.edit([&](QWidget *editor, QPushButton *save, const std::function<bool()> &open) {
            QTest::mouseClick(save, Qt::LeftButton);
            QCOMPARE(d.log.texts(), QStringList{u"其他用户正在修改该记录，请稍后再试。"_s});
            QVERIFY(open());
            QCOMPARE(d.list->state(), Dataset::State::Edit);
            QVERIFY(shownText(controlOf(editor, d.e.column)).contains(u"本机"_s));
            QVERIFY(d.list->fieldByName(d.e.column).asString().contains(u"本机"_s));
            Statement(other.handle(), u"rollback"_s).step();
            released = true;
            QTest::mouseClick(save, Qt::LeftButton);
            QCOMPARE(d.log.texts().size(), 1);
        });
        if (!released)
            Statement(other.handle(), u"rollback"_s).step();
        const QStringList after = stored(*d.data, d.e);
        QCOMPARE(after.size(), 1);
        QVERIFY2(after.first().startsWith(kStale + u' ') && after.first().contains(u"本机"_s), qPrintable(after.first()));
    }

    void refusedByTheDatabase_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("adding");
        const QList<Editor> list = editors();
        for (int i = 0; i < list.size(); ++i) {
            QTest::newRow(qPrintable(list[i].name + u" 修改"_s)) << i << false;
            QTest::newRow(qPrintable(list[i].name + u" 添加"_s)) << i << true;
        }
    }

    // The database refuses the value: the editor says so and stays open with what was typed.
    void refusedByTheDatabase()
    {
        if (TestDatabase::onServer())
            return; // the refusal is made by a trigger of the file
        QFETCH(int, index);
        QFETCH(bool, adding);
        Desk d(index);
        for (const char *event : {"insert", "update"})
            d.db.exec(u"create trigger refuse_%3 before %3 on %1 when new.%2 like '%本机%' "
                      "begin select raise(abort, 'refused'); end"_s.arg(d.e.table, d.e.column, QLatin1String(event)));
        d.edit([&](QWidget *editor, QPushButton *save, const std::function<bool()> &open) {
            QTest::mouseClick(save, Qt::LeftButton);
            QCOMPARE(d.log.texts().size(), 1);
            QVERIFY(open());
            QCOMPARE(d.list->state(), adding ? Dataset::State::Insert : Dataset::State::Edit);
            QVERIFY(shownText(controlOf(editor, d.e.column)).contains(u"本机"_s));
            QVERIFY(d.list->fieldByName(d.e.column).asString().contains(u"本机"_s));
        }, adding);
        QCOMPARE(stored(*d.data, d.e), QStringList{kStale + u" 旧"_s});
    }

    // 提醒设置 writes the days left only where they are not today's: an opening while another
    // desk is writing the reminders neither waits nor fails. Another desk's opening after
    // midnight rewrites every row's days left; this desk's copy is not stale for that.
    void reminderDaysLeftOnTwoDesks()
    {
        TestDatabase db;
        PromptLog log;
        const qint64 today = QDate(1899, 12, 30).daysTo(QDate::currentDate());
        db.exec(u"insert into warning (orderID, carID, expiretime, remaindays, remark) values "
                "('01', '京A00001', %1, 10, '甲'), ('02', '京A00002', %2, 20, '乙')"_s.arg(today + 10).arg(today + 20));
        frmdata data;
        QVERIFY(data.connected());
        Connection other(u"other"_s);
        other.setConnectionString(QLatin1String(frmdata::ConnectionString));
        const bool server = other.dialect() == db::Dialect::PostgreSQL;
        Statement(other.handle(), server ? u"begin"_s : u"begin immediate"_s).step();
        if (server)
            Statement(other.handle(), u"update warning set remark = remark"_s).step();
        frmwarning window(data);
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Statement(other.handle(), u"rollback"_s).step();
        QCOMPARE(log.texts(), QStringList());
        QCOMPARE(keysOf(window.tbl1, u"remark"_s), (QStringList{u"甲"_s, u"乙"_s}));

        // The next day's opening on the other desk.
        db.exec(u"update warning set remaindays = remaindays - 1"_s);
        window.tbl1.moveTo(1);
        QTest::mouseClick(buttonOf(&window, {u"修改"_s}, false), Qt::LeftButton);
        typeKeys(controlOf(window.panel(), u"remark"_s), u"本机"_s);
        QTest::mouseClick(buttonOf(&window, {u"确定"_s}, true), Qt::LeftButton);
        QCOMPARE(log.texts(), QStringList());
        Dataset check(&data.adoConn, u"check"_s);
        check.setSql(u"select remark, remaindays from warning order by orderID"_s);
        check.open();
        QStringList rows;
        for (check.first(); !check.eof(); check.next())
            rows << check.field(0).asString() + u' ' + check.field(1).asString();
        QCOMPARE(rows, (QStringList{u"甲 9"_s, u"本机 19"_s}));
    }
};

QTEST_MAIN(StaleEditsTest)
#include "tst_staleedits.moc"
