/*
 * Drives each fee kind's editor dialog as a user would and checks both the widgets and the rows
 * that reach the database. Fixture builds a fresh test database, runs optional setup SQL, then
 * creates the data module, and afterwards reads a table back through a dataset of its own.
 * withEditor opens a kind's editor modally and runs the test's steps from a zero-delay timer while
 * it is shown. typeInto, textOf and focusedColumn translate between column names and the widgets
 * that hold them. The tests cover captions and tab order, presets on repeated adds, the close box,
 * the plate list, computed totals, Enter and Esc, number formats, and refusals caused by another
 * desk, a lock or a read-only file.
 */
#include "connection.h"
#include "datamodule.h"
#include "dbcontrols.h"
#include "feeeditor.h"
#include "feekinds.h"
#include "testsupport.h"

#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The data module is declared last, so it is destroyed before log and db.
struct Fixture {
    TestDatabase db;
    PromptLog log;
    // Held by pointer so readOnlyDatabase can close the module and open a new one on the same
    // file.
    std::unique_ptr<frmdata> data;
    // SQL run on the file before the data module opens it.
    explicit Fixture(const QString &setup = {})
    {
        // The setup runs before the data module opens its datasets, so they see its rows; several
        // setups chain statements with semicolons.
        if (!setup.isEmpty())
            db.exec(setup);
        data = std::make_unique<frmdata>();
    }
    // Each row becomes a map from field name to value, in the order the unsorted select returns
    // them.
    QList<QVariantMap> rows(const QString &table) const
    {
        Dataset ds(&data->adoConn, u"check"_s);
        ds.setSql(u"select * from "_s + table);
        ds.open();
        QList<QVariantMap> out;
        for (ds.first(); !ds.eof(); ds.next()) {
            QVariantMap row;
            for (int i = 0; i < ds.fieldCount(); ++i)
                row.insert(ds.field(i).name(), ds.field(i).value());
            out << row;
        }
        return out;
    }
};

// The date presets are compared as a date and time at midnight today.
const QDateTime today()
{
    return QDateTime(QDate::currentDate(), QTime(0, 0));
}

// Opens the kind's editor the way its opener does and runs steps on it while it is shown.
void withEditor(Fixture &f, FeeKind kind, EditorDialog::Mode mode, const std::function<void(FeeEditor &)> &steps)
{
    // ran is checked after openEditor returns, so a run in which no FeeEditor became the active
    // modal widget fails the test.
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto *editor = dynamic_cast<FeeEditor *>(QApplication::activeModalWidget());
        // Without an editor this QVERIFY returns from the lambda only, and nothing else closes a
        // dialog.
        QVERIFY(editor);
        editor->activateWindow();
        // Keys and focus changes sent before the dialog is active could go to another window.
        QVERIFY(QTest::qWaitForWindowActive(editor));
        ran = true;
        steps(*editor);
        // A failed check leaves the steps early: the dialog must not stay open.
        if (editor->isVisible())
            editor->reject();
    });
    // The editor opens through the kind's own opener with no parent, as the program does.
    feeKind(kind).openEditor(*f.data, mode, nullptr);
    QVERIFY(ran);
}

QWidget *inner(QWidget *control)
{
    // An editable combo box takes its keys in its line edit, so events are sent there; any other
    // control gets them directly.
    if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->lineEdit())
        return combo->lineEdit();
    return control;
}

// Replaces the field's text the way a user does: select all, then type. An empty text
// erases; Chinese comes as one key event, as an input method delivers it.
void typeInto(QWidget *control, const QString &text)
{
    // Focus comes as if by a click, and the following Ctrl+A selects the whole text, so the new
    // text replaces the old instead of being added to it.
    control->setFocus(Qt::MouseFocusReason);
    QWidget *target = inner(control);
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        // Backspace on the selected text empties the field, as the empty entries in the totals
        // data expect.
        QTest::keyClick(target, Qt::Key_Backspace);
        return;
    }
    // ASCII text is typed key by key; any other text is sent as one key press with Key_unknown
    // that carries the whole string and has no release.
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii) {
        QTest::keyClicks(target, text);
    } else {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
    }
}

// Any other control, such as a date edit, gives an empty string.
QString textOf(QWidget *control)
{
    if (auto *e = qobject_cast<QLineEdit *>(control))
        return e->text();
    if (auto *c = qobject_cast<QComboBox *>(control))
        return c->currentText();
    if (auto *m = qobject_cast<QPlainTextEdit *>(control))
        return m->toPlainText();
    return {};
}

// The bound control that holds the editor's focus.
QString focusedColumn(FeeEditor &e)
{
    // The walk starts at the focused widget, which may be a child such as a combo's line edit,
    // climbs to the first BoundControl below the dialog, and gives an empty name when there is
    // none.
    for (QWidget *w = e.focusWidget(); w && w != &e; w = w->parentWidget())
        if (auto *bound = dynamic_cast<BoundControl *>(w))
            return bound->fieldName();
    return {};
}

} // namespace

class FeeEditorsTest : public QObject {
    Q_OBJECT
private slots:
    void dialogs_data()
    {
        QTest::addColumn<FeeKind>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("columns");
        // This is the text shown when the database refuses an add: repair and fuel show 日期格式不对,
        // the other kinds 系统错误; a refused save in edit mode shows 日期格式不对 for every kind.
        QTest::addColumn<QString>("confirmFailure");
        QStringList repair{u"车牌号码"_s};
        // In tab order the ten part names come before the ten amounts, while Enter goes from a
        // part to its amount and then to the next part (see enterChains).
        for (int i = 1; i <= 10; ++i)
            repair << u"零件名称%1"_s.arg(i);
        for (int i = 1; i <= 10; ++i)
            repair << u"金额%1"_s.arg(i);
        repair << u"工时费"_s << u"合计"_s << u"备注"_s << u"经手人"_s << u"日期"_s << u"作业项目"_s << u"里程表读数"_s;
        const QStringList units{u"车牌号码"_s, u"使用单位"_s, u"登记单位"_s, u"金额"_s, u"备注"_s, u"日期"_s};
        QTest::newRow("repair") << FeeKind::Fix << u"维修费用"_s << u"frmfeefixadd"_s << u"维修费用"_s << repair
                                << u"日期格式不对"_s;
        QTest::newRow("fuel") << FeeKind::Fuel << u"燃料费用"_s << u"frmfeefueladd"_s << u"燃料费用"_s
                              << QStringList{u"车牌号码"_s, u"金额"_s, u"外购油量"_s, u"备注"_s, u"经手人"_s, u"日期"_s, u"厂内加油量"_s}
                              << u"日期格式不对"_s;
        QTest::newRow("wash") << FeeKind::Wash << u"洗车费用"_s << u"frmfeewashadd"_s << u"洗车费用"_s
                              << QStringList{u"车牌号码"_s, u"洗车次数"_s, u"单价金额"_s, u"合计金额"_s, u"备注"_s, u"日期"_s}
                              << u"系统错误"_s;
        QTest::newRow("road") << FeeKind::Road << u"养路费用"_s << u"frmfeeroadadd"_s << u"养路费用"_s << units
                              << u"系统错误"_s;
        QTest::newRow("parking") << FeeKind::Parking << u"停车费用"_s << u"frmfeeparkingadd"_s << u"停车费用"_s
                                 << QStringList{u"车牌号码"_s, u"停车次数"_s, u"单价金额"_s, u"合计金额"_s, u"备注"_s, u"日期"_s}
                                 << u"系统错误"_s;
        QTest::newRow("insurance") << FeeKind::Insurance << u"保险费用"_s << u"frmfeeinsuranceadd"_s << u"保险费用"_s
                                   << QStringList{u"车牌号码"_s, u"保险公司"_s, u"金额"_s, u"备注"_s, u"日期"_s, u"出保时间"_s}
                                   << u"系统错误"_s;
        QTest::newRow("check") << FeeKind::Check << u"年审费用"_s << u"frmfeecheckadd"_s << u"年审费用"_s << units
                               << u"系统错误"_s;
        QTest::newRow("tolls") << FeeKind::Roading << u"路桥费用"_s << u"frmfeeroadingadd"_s << u"路桥费用"_s
                               << QStringList{u"车牌号码"_s, u"费用金额"_s, u"路线名称"_s, u"经手人"_s, u"备注"_s, u"日期"_s}
                               << u"系统错误"_s;
        QTest::newRow("other") << FeeKind::Other << u"其它费用"_s << u"frmfeeotheradd"_s << u"其他费用"_s
                               << QStringList{u"车牌号码"_s, u"费用名称"_s, u"费用金额"_s, u"经手人"_s, u"备注"_s, u"日期"_s}
                               << u"系统错误"_s;
    }

    // Caption, form name, bound columns in tab order, focus at opening, and the fixed
    // texts of a post the database refuses, with the row and the typed values kept.
    void dialogs()
    {
        QFETCH(FeeKind, kind);
        QFETCH(QString, table);
        QFETCH(QString, form);
        QFETCH(QString, caption);
        QFETCH(QStringList, columns);
        QFETCH(QString, confirmFailure);
        // One row holds only a plate, and two triggers abort every insert and update on the table,
        // so both the add and the save are refused by the database itself.
        Fixture f(u"insert into %1 (车牌号码) values ('京A1');"
                  "create trigger refuse_insert before insert on %1 begin select raise(abort, 'refused'); end;"
                  "create trigger refuse_update before update on %1 begin select raise(abort, 'refused'); end;"_s.arg(table));
        // Guards that the kind and the table of each data row belong together.
        QCOMPARE(feeKind(kind).table, table);

        withEditor(f, kind, EditorDialog::Mode::Add, [&](FeeEditor &e) {
            QCOMPARE(e.objectName(), form);
            QCOMPARE(e.windowTitle(), caption);
            QCOMPARE(focusedColumn(e), u"车牌号码"_s);
            QVERIFY(e.confirmButton()->isVisible());
            QVERIFY(!e.saveButton()->isVisible());
            QVERIFY(e.windowFlags() & Qt::WindowMinimizeButtonHint);
            QVERIFY(e.windowFlags() & Qt::WindowCloseButtonHint);

            // Goes once around the focus chain from the plate control and keeps the field names of
            // bound controls inside this dialog; it stops on returning to the start or at the end
            // of the chain.
            QStringList order;
            QWidget *start = e.control(u"车牌号码"_s);
            QWidget *w = start;
            do {
                if (auto *bound = dynamic_cast<BoundControl *>(w); bound && e.isAncestorOf(w))
                    order << bound->fieldName();
                w = w->nextInFocusChain();
            } while (w && w != start);
            QCOMPARE(order, columns);

            typeInto(e.control(u"车牌号码"_s), u"京B7"_s);
            click(e.confirmButton());
            // Exactly one prompt, with the kind's fixed text; the trigger's own message is not
            // shown.
            QCOMPARE(f.log.texts(), QStringList{confirmFailure});
            QVERIFY(e.isVisible());
            // The refused add leaves the dataset inserting and the typed plate in place, so the
            // user can correct it and confirm again.
            QCOMPARE(e.dataset()->state(), Dataset::State::Insert);
            QCOMPARE(textOf(e.control(u"车牌号码"_s)), u"京B7"_s);
        });
        // Cleared so that the edit pass counts only its own prompts.
        f.log.clear();
        withEditor(f, kind, EditorDialog::Mode::Edit, [&](FeeEditor &e) {
            QVERIFY(e.saveButton()->isVisible());
            QVERIFY(!e.confirmButton()->isVisible());
            typeInto(e.control(u"车牌号码"_s), u"京C9"_s);
            click(e.saveButton());
            QCOMPARE(f.log.texts(), QStringList{u"日期格式不对"_s});
            QVERIFY(e.isVisible());
            QCOMPARE(e.dataset()->state(), Dataset::State::Edit);
            QCOMPARE(textOf(e.control(u"车牌号码"_s)), u"京C9"_s);
        });
        // After both refusals the table still holds only the setup row, with its plate unchanged.
        const auto stored = f.rows(table);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0][u"车牌号码"_s].toString(), u"京A1"_s);
    }

    void continuedRowsGetThePresetsAgain_data()
    {
        QTest::addColumn<FeeKind>("kind");
        QTest::addColumn<QStringList>("dated");
        // Every kind gets a row; insurance presets two dates, the others one.
        for (const FeeKindInfo &k : feeKinds())
            QTest::newRow(qPrintable(k.key)) << k.kind
                                             << (k.kind == FeeKind::Insurance ? QStringList{u"日期"_s, u"出保时间"_s}
                                                                              : QStringList{u"日期"_s});
    }

    // "确定" three times, then "取消": three rows, each dated today, and no fourth.
    void continuedRowsGetThePresetsAgain()
    {
        QFETCH(FeeKind, kind);
        QFETCH(QStringList, dated);
        Fixture f;
        const FeeKindInfo &k = feeKind(kind);
        withEditor(f, kind, EditorDialog::Mode::Add, [&](FeeEditor &e) {
            // The first at once, untouched: a row holding only the presets.
            for (int i = 1; i <= 3; ++i) {
                // From the second row on a plate is typed; the first row holds the presets alone.
                if (i > 1)
                    typeInto(e.control(u"车牌号码"_s), u"京A%1"_s.arg(i));
                click(e.confirmButton());
                QVERIFY2(f.log.shown.isEmpty(), qPrintable(f.log.lastText()));
                // After each confirm the date controls show today again, so each new row gets the
                // presets afresh.
                for (const QString &column : dated)
                    QCOMPARE(qobject_cast<QDateEdit *>(e.control(column))->date(), QDate::currentDate());
            }
            click(e.cancelButton());
        });
        const auto stored = f.rows(k.table);
        QCOMPARE(stored.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // The first row's plate was never typed and reads as an empty string; rows 2 and 3
            // hold 京A2 and 京A3.
            QCOMPARE(stored[i][u"车牌号码"_s].toString(), i == 0 ? QString() : u"京A%1"_s.arg(i + 1));
            for (const QString &column : dated)
                QCOMPARE(stored[i][column].toDateTime(), today());
        }
        // The module's own dataset sees all three rows and is back in Browse, so the cancel
        // dropped the fourth, pending insert.
        QCOMPARE(k.datasetOf(*f.data).recordCount(), 3);
        QCOMPARE(k.datasetOf(*f.data).state(), Dataset::State::Browse);
    }

    // The close box discards what was typed: nothing in add mode, the old values in edit mode.
    void closeBoxDiscards()
    {
        Fixture f(u"insert into 燃料费用 (车牌号码, 金额) values ('京A1', 10)"_s);
        withEditor(f, FeeKind::Fuel, EditorDialog::Mode::Add, [](FeeEditor &e) {
            typeInto(e.control(u"车牌号码"_s), u"京B2"_s);
            typeInto(e.control(u"金额"_s), u"25"_s);
            // Focus leaves the amount field before the close, so the discard must also cover a
            // field that is no longer being edited.
            e.control(u"经手人"_s)->setFocus();
            e.close();
        });
        // Edit mode shows the setup row's 10, not 25, which shows that the add left nothing
        // behind.
        withEditor(f, FeeKind::Fuel, EditorDialog::Mode::Edit, [](FeeEditor &e) {
            QCOMPARE(textOf(e.control(u"金额"_s)), u"10"_s);
            typeInto(e.control(u"金额"_s), u"99"_s);
            typeInto(e.control(u"车牌号码"_s), u"京B2"_s);
            e.close();
        });
        const auto stored = f.rows(u"燃料费用"_s);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0][u"车牌号码"_s].toString(), u"京A1"_s);
        QCOMPARE(stored[0][u"金额"_s].toDouble(), 10.0);
        // The module's dataset shows 10 as well, not only the file.
        QCOMPARE(f.data->qryfeefuel.fieldByName(u"金额"_s).asFloat(), 10.0);
    }

    // Every vehicle row in table order, duplicates and empty plates kept; a plate not
    // in the list is stored as typed.
    void plateList()
    {
        // The vehicle rows include a duplicate 京C3, an empty plate and a null; both empty and null
        // become empty items in the list.
        Fixture f(u"insert into 车辆登记 (车牌号码) values ('京C3'), ('京A1'), (''), ('京C3'), (null), ('京B2')"_s);
        withEditor(f, FeeKind::Roading, EditorDialog::Mode::Add, [](FeeEditor &e) {
            QStringList items;
            for (int i = 0; i < e.plate()->count(); ++i)
                items << e.plate()->itemText(i);
            QCOMPARE(items, (QStringList{u"京C3"_s, u"京A1"_s, QString(), u"京C3"_s, QString(), u"京B2"_s}));
            QVERIFY(e.plate()->isEditable());
            // Leading and inner spaces are kept, and a plate that is not in the list is still
            // accepted.
            typeInto(e.plate(), u" 沪Z 999"_s);
            click(e.confirmButton());
        });
        const auto stored = f.rows(u"路桥费用"_s);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0][u"车牌号码"_s].toString(), u" 沪Z 999"_s);
    }

    // A list that cannot be read: the default error box, and the dialog opens all the same.
    void plateListFailureStillOpens()
    {
        Fixture f;
        // The table is dropped after the module opened, so only the editor's reading of the plate
        // list fails.
        f.db.exec(u"drop table 车辆登记"_s);
        withEditor(f, FeeKind::Other, EditorDialog::Mode::Add, [&](FeeEditor &e) {
            // The single error prompt comes while the editor opens, before these steps run.
            QCOMPARE(f.log.shown.size(), 1);
            QCOMPARE(f.log.shown[0].icon, prompts::Icon::Error);
            QCOMPARE(e.plate()->count(), 0);
            typeInto(e.plate(), u"京A1"_s);
            click(e.confirmButton());
        });
        QCOMPARE(f.rows(u"其它费用"_s).size(), 1);
    }

    void totals_data()
    {
        QTest::addColumn<FeeKind>("kind");
        QTest::addColumn<QStringList>("typing"); // column, text, column, text, ...; an empty text erases
        QTest::addColumn<QStringList>("shown");  // column, text shown after the typing
        QTest::addColumn<int>("errors");         // error boxes while typing
        // A double is compared as a number, an invalid QVariant means the column must be NULL, and
        // any other value is compared as text.
        QTest::addColumn<QVariantMap>("stored"); // after "确定"; empty: the post fails

        const auto row = [](std::initializer_list<std::pair<QString, QVariant>> values) {
            QVariantMap m;
            for (const auto &[k, v] : values)
                m.insert(k, v);
            return m;
        };
        // 3 × 12.5 = 37.5; the count is stored as a number too.
        QTest::newRow("wash product") << FeeKind::Wash << QStringList{u"洗车次数"_s, u"3"_s, u"单价金额"_s, u"12.5"_s}
                                      << QStringList{u"合计金额"_s, u"37.5"_s} << 0
                                      << row({{u"合计金额"_s, 37.5}, {u"洗车次数"_s, 3.0}});
        // A whole product shows no decimals: 2 × 10 shows 20.
        QTest::newRow("wash whole product") << FeeKind::Wash << QStringList{u"洗车次数"_s, u"2"_s, u"单价金额"_s, u"10"_s}
                                            << QStringList{u"合计金额"_s, u"20"_s} << 0 << row({{u"合计金额"_s, 20.0}});
        // Emptying the price puts 0 into it, and the total follows with 0.
        QTest::newRow("wash emptied price")
            << FeeKind::Wash << QStringList{u"洗车次数"_s, u"3"_s, u"单价金额"_s, u"12.5"_s, u"单价金额"_s, QString()}
            << QStringList{u"单价金额"_s, u"0"_s, u"合计金额"_s, u"0"_s} << 0
            << row({{u"单价金额"_s, 0.0}, {u"合计金额"_s, 0.0}});
        // A total typed after its terms stays: 40, not 37.5.
        QTest::newRow("wash typed total stays")
            << FeeKind::Wash << QStringList{u"洗车次数"_s, u"3"_s, u"单价金额"_s, u"12.5"_s, u"合计金额"_s, u"40"_s}
            << QStringList{u"合计金额"_s, u"40"_s} << 0 << row({{u"合计金额"_s, 40.0}});
        // A later change to a term recomputes the total and replaces the typed 40: 2 × 12.5 = 25.
        QTest::newRow("wash typed total replaced")
            << FeeKind::Wash
            << QStringList{u"洗车次数"_s, u"3"_s, u"单价金额"_s, u"12.5"_s, u"合计金额"_s, u"40"_s, u"洗车次数"_s, u"2"_s}
            << QStringList{u"合计金额"_s, u"25"_s} << 0 << row({{u"合计金额"_s, 25.0}});
        // The total stops at the last readable price, 3 × 1.2 = 3.6, while the field keeps 1.2.3;
        // the post then fails and no row is stored.
        QTest::newRow("wash not a number")
            << FeeKind::Wash << QStringList{u"洗车次数"_s, u"3"_s, u"单价金额"_s, u"2"_s, u"单价金额"_s, u"1.2.3"_s}
            << QStringList{u"合计金额"_s, u"3.6"_s, u"单价金额"_s, u"1.2.3"_s} << -1 << QVariantMap();
        // The parking total is not computed: it stays empty and is stored as NULL.
        QTest::newRow("parking computes nothing")
            << FeeKind::Parking << QStringList{u"停车次数"_s, u"3"_s, u"单价金额"_s, u"12.5"_s}
            << QStringList{u"合计金额"_s, QString()} << 0 << row({{u"合计金额"_s, QVariant()}});
        QTest::newRow("parking typed total")
            << FeeKind::Parking << QStringList{u"停车次数"_s, u"3"_s, u"单价金额"_s, u"12.5"_s, u"合计金额"_s, u"99"_s}
            << QStringList{u"合计金额"_s, u"99"_s} << 0 << row({{u"合计金额"_s, 99.0}, {u"停车次数"_s, u"3"_s}});
        // Amounts and labour are summed: 100 + 50.5 + 30 = 180.5.
        QTest::newRow("repair sum") << FeeKind::Fix
                                    << QStringList{u"金额1"_s, u"100"_s, u"金额2"_s, u"50.5"_s, u"工时费"_s, u"30"_s}
                                    << QStringList{u"合计"_s, u"180.5"_s} << 0 << row({{u"合计"_s, 180.5}});
        // 0.1 + 0.2 must show as 0.3.
        QTest::newRow("repair binary fractions") << FeeKind::Fix << QStringList{u"金额1"_s, u"0.1"_s, u"金额2"_s, u"0.2"_s}
                                                 << QStringList{u"合计"_s, u"0.3"_s} << 0 << row({{u"合计"_s, 0.3}});
        // Typing a field that is not an amount still puts 0 into the total.
        QTest::newRow("repair work item only") << FeeKind::Fix << QStringList{u"作业项目"_s, u"换轮胎"_s}
                                               << QStringList{u"合计"_s, u"0"_s} << 0
                                               << row({{u"合计"_s, 0.0}, {u"作业项目"_s, u"换轮胎"_s}});
        // Unlike the wash price, an emptied repair amount stays empty and is stored as NULL; the
        // total falls back to 100.
        QTest::newRow("repair emptied amount stays empty")
            << FeeKind::Fix << QStringList{u"金额1"_s, u"100"_s, u"金额2"_s, u"50"_s, u"金额2"_s, QString()}
            << QStringList{u"合计"_s, u"100"_s, u"金额2"_s, QString()} << 0
            << row({{u"合计"_s, 100.0}, {u"金额2"_s, QVariant()}});
        // Typing the odometer recomputes the total and replaces the typed 7 with the sum 5.
        QTest::newRow("repair typed total replaced by the odometer")
            << FeeKind::Fix << QStringList{u"金额1"_s, u"5"_s, u"合计"_s, u"7"_s, u"里程表读数"_s, u"1200"_s}
            << QStringList{u"合计"_s, u"5"_s} << 0 << row({{u"合计"_s, 5.0}, {u"里程表读数"_s, u"1200"_s}});
        // With no later typing, the typed 7 is kept.
        QTest::newRow("repair typed total stays") << FeeKind::Fix << QStringList{u"金额1"_s, u"5"_s, u"合计"_s, u"7"_s}
                                                  << QStringList{u"合计"_s, u"7"_s} << 0 << row({{u"合计"_s, 7.0}});
        // The total shows 5 + 1.2 = 6.2, taken from the readable part of 1.2.3; the post fails.
        QTest::newRow("repair not a number")
            << FeeKind::Fix << QStringList{u"金额1"_s, u"5"_s, u"金额3"_s, u"1.2.3"_s, u"作业项目"_s, u"保养"_s}
            << QStringList{u"合计"_s, u"6.2"_s} << -1 << QVariantMap();
    }

    // The totals follow what the user types, and what the total fields show is what is posted.
    void totals()
    {
        QFETCH(FeeKind, kind);
        QFETCH(QStringList, typing);
        QFETCH(QStringList, shown);
        QFETCH(int, errors);
        QFETCH(QVariantMap, stored);
        Fixture f;
        withEditor(f, kind, EditorDialog::Mode::Add, [&](FeeEditor &e) {
            for (qsizetype i = 0; i + 1 < typing.size(); i += 2)
                typeInto(e.control(typing[i]), typing[i + 1]);
            for (qsizetype i = 0; i + 1 < shown.size(); i += 2)
                QCOMPARE(textOf(e.control(shown[i])), shown[i + 1]);
            // A count that is zero or more is the exact number of error boxes; -1 asks only for at
            // least one, naming the bad text.
            if (errors >= 0) {
                QCOMPARE(f.log.shown.size(), errors);
            } else {
                // A text that is no number: the conversion message in the default error box.
                QVERIFY(!f.log.shown.isEmpty());
                QCOMPARE(f.log.shown.last().icon, prompts::Icon::Error);
                QVERIFY2(f.log.lastText().contains(u"1.2.3"_s), qPrintable(f.log.lastText()));
            }
            // Cleared so that the prompts of the post below are judged on their own.
            f.log.clear();
            // The cursor stays after a "0" put into an emptied field.
            if (auto *edit = qobject_cast<QLineEdit *>(e.focusWidget()); edit && edit->text() == u"0"_s)
                QCOMPARE(edit->cursorPosition(), 1);
            click(e.confirmButton());
            // When no row is expected, the failed post's prompt is allowed.
            if (!stored.isEmpty())
                QVERIFY2(f.log.shown.isEmpty(), qPrintable(f.log.lastText()));
            // Confirm keeps the add dialog open; cancel closes it without a second row.
            click(e.cancelButton());
        });
        const auto rows = f.rows(feeKind(kind).table);
        // No expected values means the post must have written nothing.
        if (stored.isEmpty()) {
            QCOMPARE(rows.size(), 0);
            return;
        }
        QCOMPARE(rows.size(), 1);
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            // A column that does not exist gives an invalid QVariant, which only passes where NULL
            // is expected.
            const QVariant v = rows[0].value(it.key());
            if (!it.value().isValid())
                QVERIFY2(v.isNull(), qPrintable(it.key()));
            else if (it.value().typeId() == QMetaType::Double)
                QCOMPARE(v.toDouble(), it.value().toDouble());
            else
                QCOMPARE(v.toString(), it.value().toString());
        }
    }

    // A keystroke that is not yet a number (the "." of ".5") shows one message; the box
    // takes the focus for a moment, as a real one does, and the field keeps its text and
    // caret, so the next key completes the number and the row stores what was typed.
    void partialNumberKeepsItsText_data()
    {
        QTest::addColumn<FeeKind>("kind");
        QTest::addColumn<QString>("count"); // a term typed first, "column=text"; empty: none
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("total");
        QTest::addColumn<double>("sum");
        // Each sum is the typed term plus or times 0.5: 3 × 0.5 = 1.5 for the wash, 2 + 0.5 = 2.5
        // for the repair.
        QTest::newRow("wash unit price") << FeeKind::Wash << u"洗车次数=3"_s << u"单价金额"_s << u"合计金额"_s << 1.5;
        QTest::newRow("repair amount") << FeeKind::Fix << u"工时费=2"_s << u"金额1"_s << u"合计"_s << 2.5;
    }
    void partialNumberKeepsItsText()
    {
        QFETCH(FeeKind, kind);
        QFETCH(QString, count);
        QFETCH(QString, column);
        QFETCH(QString, total);
        QFETCH(double, sum);
        Fixture f;
        // Each message is a modal window that is active until it is answered.
        // The window it came from is active again afterwards, as the window manager makes it.
        f.log.message = [&f](const prompts::Message &m) {
            // The message is recorded first, then shown as a real modal dialog that is accepted
            // from a timer, and every message is answered Ok.
            f.log.shown << m;
            QWidget *owner = QApplication::activeWindow();
            QDialog box(owner);
            box.setModal(true);
            // The timer has the box as its context, so it is dropped if the box is destroyed
            // first.
            QTimer::singleShot(0, &box, [&box] {
                box.activateWindow();
                if (!QTest::qWaitForWindowActive(&box))
                    qWarning("the message box did not become active");
                box.accept();
            });
            box.exec();
            if (owner) {
                owner->activateWindow();
                if (!QTest::qWaitForWindowActive(owner))
                    qWarning("the editor did not become active again");
            }
            return prompts::Answer::Ok;
        };
        withEditor(f, kind, EditorDialog::Mode::Add, [&](FeeEditor &e) {
            // The term, such as 洗车次数=3, is typed first so that the total has something to combine
            // with 0.5.
            const QStringList term = count.split(u'=');
            typeInto(e.control(term[0]), term[1]);
            auto *edit = qobject_cast<QLineEdit *>(e.control(column));
            edit->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier); // over the "0" the total put there
            QTest::keyClick(edit, Qt::Key_Period);
            QCOMPARE(f.log.shown.size(), 1);
            QCOMPARE(f.log.shown[0].icon, prompts::Icon::Error);
            // Focus comes back only after the box is accepted and the editor is made active again,
            // so the check retries.
            QTRY_VERIFY(edit->hasFocus());
            QCOMPARE(edit->text(), u"."_s);
            // No selection and the caret after the dot, so the next key is added after it instead
            // of replacing it.
            QVERIFY(!edit->hasSelectedText());
            QCOMPARE(edit->cursorPosition(), 1);
            QTest::keyClick(edit, Qt::Key_5);
            QCOMPARE(edit->text(), u".5"_s);
            // The completed ".5" raises no second message, nor does the confirm below.
            QCOMPARE(f.log.shown.size(), 1);
            click(e.confirmButton());
            QCOMPARE(f.log.shown.size(), 1);
            click(e.cancelButton());
        });
        const auto rows = f.rows(feeKind(kind).table);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(column).toDouble(), 0.5);
        QCOMPARE(rows[0].value(total).toDouble(), sum);
    }

    // Opening an existing row shows its stored total until a watched field changes.
    void editModeKeepsTheStoredTotal()
    {
        // Both stored totals disagree with their terms (100 against 999, 2 × 10 against 55), so a
        // recompute on opening would be visible.
        Fixture f(u"insert into 维修费用 (车牌号码, 金额1, 合计) values ('京A1', 100, 999);"
                  "insert into 洗车费用 (车牌号码, 洗车次数, 单价金额, 合计金额) values ('京A1', 2, 10, 55)"_s);
        withEditor(f, FeeKind::Fix, EditorDialog::Mode::Edit, [](FeeEditor &e) {
            QCOMPARE(textOf(e.control(u"合计"_s)), u"999"_s);
            // 经手人 is not a term of the total, so saving keeps 999.
            typeInto(e.control(u"经手人"_s), u"王五"_s);
            click(e.saveButton());
        });
        QCOMPARE(f.rows(u"维修费用"_s)[0][u"合计"_s].toDouble(), 999.0);
        withEditor(f, FeeKind::Fix, EditorDialog::Mode::Edit, [](FeeEditor &e) {
            // Labour is a term: 100 + 20 = 120 replaces 999.
            typeInto(e.control(u"工时费"_s), u"20"_s);
            QCOMPARE(textOf(e.control(u"合计"_s)), u"120"_s);
            click(e.saveButton());
        });
        QCOMPARE(f.rows(u"维修费用"_s)[0][u"合计"_s].toDouble(), 120.0);
        withEditor(f, FeeKind::Wash, EditorDialog::Mode::Edit, [](FeeEditor &e) {
            // Saving the wash row untouched keeps 55 rather than 2 × 10.
            QCOMPARE(textOf(e.control(u"合计金额"_s)), u"55"_s);
            click(e.saveButton());
        });
        QCOMPARE(f.rows(u"洗车费用"_s)[0][u"合计金额"_s].toDouble(), 55.0);
    }

    void enterChains_data()
    {
        QTest::addColumn<FeeKind>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("next"); // the same field: Enter keeps the focus
        const auto add = [](const char *name, FeeKind kind, const QString &field, const QString &next) {
            QTest::newRow(name) << kind << field << next;
        };
        // Each entry gives the field Enter is pressed in and where the focus must land; the dates,
        // the repair remarks and the repair total keep it.
        add("fuel plate", FeeKind::Fuel, u"车牌号码"_s, u"金额"_s);
        add("fuel bought", FeeKind::Fuel, u"外购油量"_s, u"厂内加油量"_s);
        add("fuel own pump", FeeKind::Fuel, u"厂内加油量"_s, u"经手人"_s);
        add("fuel handler", FeeKind::Fuel, u"经手人"_s, u"备注"_s);
        add("fuel date", FeeKind::Fuel, u"日期"_s, u"日期"_s);
        add("wash price", FeeKind::Wash, u"单价金额"_s, u"合计金额"_s);
        add("wash total", FeeKind::Wash, u"合计金额"_s, u"备注"_s);
        add("parking count", FeeKind::Parking, u"停车次数"_s, u"单价金额"_s);
        add("road units", FeeKind::Road, u"登记单位"_s, u"金额"_s);
        add("check amount", FeeKind::Check, u"金额"_s, u"备注"_s);
        add("insurance insurer", FeeKind::Insurance, u"保险公司"_s, u"日期"_s);
        add("insurance start date stops", FeeKind::Insurance, u"日期"_s, u"日期"_s);
        add("insurance end date stops", FeeKind::Insurance, u"出保时间"_s, u"出保时间"_s);
        add("insurance amount", FeeKind::Insurance, u"金额"_s, u"备注"_s);
        add("tolls route", FeeKind::Roading, u"路线名称"_s, u"经手人"_s);
        add("other name", FeeKind::Other, u"费用名称"_s, u"费用金额"_s);
        add("repair plate", FeeKind::Fix, u"车牌号码"_s, u"零件名称1"_s);
        add("repair part", FeeKind::Fix, u"零件名称3"_s, u"金额3"_s);
        add("repair amount", FeeKind::Fix, u"金额3"_s, u"零件名称4"_s);
        add("repair last amount", FeeKind::Fix, u"金额10"_s, u"工时费"_s);
        add("repair labour", FeeKind::Fix, u"工时费"_s, u"经手人"_s);
        add("repair handler", FeeKind::Fix, u"经手人"_s, u"备注"_s);
        add("repair remarks", FeeKind::Fix, u"备注"_s, u"备注"_s);
        add("repair total", FeeKind::Fix, u"合计"_s, u"合计"_s);
        add("repair work item", FeeKind::Fix, u"作业项目"_s, u"经手人"_s);
        add("repair odometer", FeeKind::Fix, u"里程表读数"_s, u"经手人"_s);
        add("repair date", FeeKind::Fix, u"日期"_s, u"日期"_s);
    }

    // Enter moves along each dialog's chain and never presses a button.
    void enterChains()
    {
        QFETCH(FeeKind, kind);
        QFETCH(QString, field);
        QFETCH(QString, next);
        Fixture f;
        withEditor(f, kind, EditorDialog::Mode::Add, [&](FeeEditor &e) {
            typeInto(e.control(u"车牌号码"_s), u"京A1"_s);
            QWidget *w = e.control(field);
            w->setFocus(Qt::MouseFocusReason);
            // The key goes to the widget that really holds focus, such as a combo's line edit, not
            // to the bound control.
            QTest::keyClick(e.focusWidget(), Qt::Key_Return);
            QCOMPARE(focusedColumn(e), next);
            QVERIFY(e.isVisible());
            // Still inserting, and no row is written below: Enter never confirmed.
            QCOMPARE(e.dataset()->state(), Dataset::State::Insert);
        });
        QCOMPARE(f.rows(feeKind(kind).table).size(), 0);
    }

    // Enter in the memo starts a new line and neither moves nor presses a button.
    void memoTakesEnter()
    {
        Fixture f;
        withEditor(f, FeeKind::Fuel, EditorDialog::Mode::Add, [&](FeeEditor &e) {
            auto *memo = qobject_cast<QPlainTextEdit *>(e.control(u"备注"_s));
            memo->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(memo, u"a"_s);
            QTest::keyClick(memo, Qt::Key_Return);
            QTest::keyClicks(memo, u"b"_s);
            // Enter becomes a newline inside the memo, and the focus stays there.
            QCOMPARE(memo->toPlainText(), u"a\nb"_s);
            QCOMPARE(focusedColumn(e), u"备注"_s);
            QVERIFY(e.isVisible());
            click(e.confirmButton());
        });
        const auto stored = f.rows(u"燃料费用"_s);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0][u"备注"_s].toString(), u"a\nb"_s);
    }

    // Esc puts the stored value back into a field; the total follows, the dialog stays.
    void escRestoresAField()
    {
        // The stored row is 2 × 10 = 20.
        Fixture f(u"insert into 洗车费用 (车牌号码, 洗车次数, 单价金额, 合计金额) values ('京A1', 2, 10, 20)"_s);
        withEditor(f, FeeKind::Wash, EditorDialog::Mode::Edit, [&](FeeEditor &e) {
            typeInto(e.control(u"洗车次数"_s), u"5"_s);
            // 5 × 10 = 50 while the count is being edited.
            QCOMPARE(textOf(e.control(u"合计金额"_s)), u"50"_s);
            QTest::keyClick(e.focusWidget(), Qt::Key_Escape);
            // Esc brings back the stored count 2, and the total follows back to 20.
            QCOMPARE(textOf(e.control(u"洗车次数"_s)), u"2"_s);
            QCOMPARE(textOf(e.control(u"合计金额"_s)), u"20"_s);
            QVERIFY(e.isVisible());
            click(e.saveButton());
        });
        // The save writes the restored count.
        QCOMPARE(f.rows(u"洗车费用"_s)[0][u"洗车次数"_s].toDouble(), 2.0);
    }

    // The number edit shows two decimals once it loses the focus.
    void ownPumpShowsTwoDecimals()
    {
        Fixture f;
        withEditor(f, FeeKind::Fuel, EditorDialog::Mode::Add, [&](FeeEditor &e) {
            // 12.5 is shown as 12.50 once the field loses focus, but 12.5 is stored.
            typeInto(e.control(u"厂内加油量"_s), u"12.5"_s);
            e.control(u"经手人"_s)->setFocus(Qt::TabFocusReason);
            QCOMPARE(textOf(e.control(u"厂内加油量"_s)), u"12.50"_s);
            // The letter is not taken: "3a" leaves 3 in the field.
            typeInto(e.control(u"金额"_s), u"3a"_s);
            QCOMPARE(textOf(e.control(u"金额"_s)), u"3"_s);
            click(e.confirmButton());
        });
        const auto stored = f.rows(u"燃料费用"_s);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0][u"厂内加油量"_s].toDouble(), 12.5);
    }

    // A save refused because of another desk or of the database says why, not the fixed
    // date text; after a conflict the editor closes and the list drops the stale row, never
    // showing another record in its place.
    void refusalsSayWhy_data()
    {
        QTest::addColumn<QString>("otherDesk");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("stored");
        // All three cases show this one conflict text.
        const QString conflict = u"该记录已被其他用户修改或删除，未能保存。\n这条过时的记录已从列表中移除，重新启动程序后可看到最新内容。"_s;
        // Each expected string is the plate, the amount and the remark; the empty remark leaves a
        // trailing space.
        QTest::newRow("changed by another desk")
            << u"update 燃料费用 set 金额 = 15"_s << conflict << QStringList{u"测A00001 15 "_s};
        // The file hands the deleted row's identity to the next one.
        QTest::newRow("deleted, its identity reused")
            << u"delete from 燃料费用; insert into 燃料费用 (车牌号码, 金额) values ('测B99999', 10)"_s << conflict
            << QStringList{u"测B99999 10 "_s};
        QTest::newRow("deleted") << u"delete from 燃料费用"_s << conflict << QStringList{};
    }

    void refusalsSayWhy()
    {
        QFETCH(QString, otherDesk);
        QFETCH(QString, message);
        QFETCH(QStringList, stored);
        Fixture f(u"insert into 燃料费用 (车牌号码, 金额) values ('测A00001', 10)"_s);
        auto rows = [&] {
            QStringList out;
            for (const QVariantMap &r : f.rows(u"燃料费用"_s))
                out << u"%1 %2 %3"_s.arg(r[u"车牌号码"_s].toString()).arg(r[u"金额"_s].toDouble()).arg(r[u"备注"_s].toString());
            return out;
        };
        Dataset &fuel = f.data->qryfeefuel;
        withEditor(f, FeeKind::Fuel, EditorDialog::Mode::Edit, [&](FeeEditor &e) {
            // The other desk's change comes after the editor has loaded its copy and before the
            // save.
            f.db.exec(otherDesk);
            typeInto(e.control(u"金额"_s), u"20"_s);
            typeInto(e.control(u"备注"_s), u"B的备注"_s);
            click(e.saveButton());
            // One prompt, and the editor closes instead of keeping the stale edit.
            QCOMPARE(f.log.texts(), QStringList{message});
            QVERIFY(!e.isVisible());
        });
        // The refused save changed nothing: the other desk's values stand, with an empty remark.
        QCOMPARE(rows(), stored);
        QCOMPARE(fuel.state(), Dataset::State::Browse);
        // The module's dataset drops the stale row and shows no record at all, even where the
        // table still holds one.
        QCOMPARE(fuel.recordCount(), 0);
    }

    // Another desk is writing the row: the save waits, then says so and keeps what was typed;
    // once the other desk is done the same save goes through.
    void lockedRowSaysAnotherDeskIsEditing()
    {
        Fixture f(u"insert into 燃料费用 (车牌号码, 金额) values ('测A00001', 10)"_s);
        Connection other(u"other"_s);
        other.setConnectionString(QLatin1String(frmdata::ConnectionString));
        // On PostgreSQL a plain begin locks nothing until a row is written, so a no-op update
        // locks the row; on the file, begin immediate takes the write lock at once.
        const bool server = other.dialect() == db::Dialect::PostgreSQL;
        Statement(other.handle(), server ? u"begin"_s : u"begin immediate"_s).step();
        if (server)
            Statement(other.handle(), u"update 燃料费用 set 金额 = 金额"_s).step();
        bool released = false;
        withEditor(f, FeeKind::Fuel, EditorDialog::Mode::Edit, [&](FeeEditor &e) {
            typeInto(e.control(u"金额"_s), u"20"_s);
            click(e.saveButton());
            // The save waits for the lock, gives up, and shows this text, while the dialog keeps
            // what was typed.
            QCOMPARE(f.log.texts(), QStringList{u"其他用户正在修改该记录，请稍后再试。"_s});
            QVERIFY(e.isVisible());
            QCOMPARE(e.dataset()->state(), Dataset::State::Edit);
            QCOMPARE(textOf(e.control(u"金额"_s)), u"20"_s);
            // Releasing the other transaction lets the same save go through and close the editor.
            Statement(other.handle(), u"rollback"_s).step();
            released = true;
            click(e.saveButton());
            QVERIFY(!e.isVisible());
        });
        // Releases the lock if the steps stopped before their own rollback.
        if (!released)
            Statement(other.handle(), u"rollback"_s).step();
        QCOMPARE(f.rows(u"燃料费用"_s)[0][u"金额"_s].toDouble(), 20.0);
    }

    // A file that cannot be written: the start says so once, the rows can be read, and a
    // save says the database cannot be written.
    void readOnlyDatabase_data()
    {
        // true makes the database's folder read-only instead of the file itself.
        QTest::addColumn<bool>("folder");
        QTest::newRow("file") << false;
        QTest::newRow("folder") << true;
    }

    void readOnlyDatabase()
    {
        if (TestDatabase::onServer())
            return; // a server's rights are the server's own
        QFETCH(bool, folder);
        Fixture f(u"insert into 燃料费用 (车牌号码, 金额) values ('测A00001', 10)"_s);
        // The module closes the file before it is made read-only and is then created again, so its
        // start meets the restriction.
        f.data.reset();
        ReadOnlyPath readOnly(folder ? f.db.folder() : f.db.path());
        QVERIFY(readOnly.holds());
        f.data = std::make_unique<frmdata>();
        QVERIFY(f.data->connected());
        // Exactly one start-up prompt, and the rows can still be read.
        QCOMPARE(f.log.texts(), QStringList{u"数据库文件只读，修改将无法保存。\n可以查看数据，但不能添加、修改或删除。"_s});
        QCOMPARE(f.data->qryfeefuel.recordCount(), 1);
        f.log.clear();
        withEditor(f, FeeKind::Fuel, EditorDialog::Mode::Edit, [&](FeeEditor &e) {
            typeInto(e.control(u"金额"_s), u"20"_s);
            click(e.saveButton());
            // A save on the read-only file shows its own text and leaves the dialog open.
            QCOMPARE(f.log.texts(), QStringList{u"数据库文件只读，无法写入，修改未能保存。"_s});
            QVERIFY(e.isVisible());
        });
        // The module is released while the path is still read-only, before readOnly goes out of
        // scope.
        f.data.reset();
    }
};

QTEST_MAIN(FeeEditorsTest)
#include "tst_feeeditors.moc"
