/*
 * Checks that the fee editors read, show and store numbers under a system locale that writes
 * decimals with a comma. Each test opens a kind's editor through FeeKindInfo::openEditor, which
 * blocks while the dialog is modal, so the typing and checks are queued on a zero-delay timer that
 * finds the active FeeEditor. That timer types into controls by column name, reads the computed
 * total, posts, and then closes the dialog. Once openEditor returns, a separate Dataset reads the
 * table back and compares the stored doubles.
 */
#include "datamodule.h"
#include "feeeditor.h"
#include "feekinds.h"
#include "testsupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Runs under a system locale that writes decimals with a comma (set by the test's environment).
class FeeCommaTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A failure here skips every other test of the class, because each of them types comma
        // decimals.
        QCOMPARE(QLocale::system().decimalPoint(), u","_s);
    }

    void totalsUseTheSystemSeparator_data()
    {
        QTest::addColumn<FeeKind>("kind");
        QTest::addColumn<QStringList>("typing"); // column, text, ...
        QTest::addColumn<QString>("shown");      // the total's text
        QTest::addColumn<QString>("term");       // a typed column, read back as stored
        QTest::addColumn<double>("termValue");
        QTest::addColumn<double>("stored");      // the stored total
        // The wash total is the count times the unit price: 3 × 12,5 gives 37,5 on screen and 37.5
        // in the file.
        QTest::newRow("wash") << FeeKind::Wash << QStringList{u"洗车次数"_s, u"3"_s, u"单价金额"_s, u"12,5"_s} << u"37,5"_s
                              << u"单价金额"_s << 12.5 << 37.5;
        // The shown total must hold no thousands separator: 1 × 12345,5 reads back as exactly
        // 12345,5.
        QTest::newRow("no group separator") << FeeKind::Wash << QStringList{u"洗车次数"_s, u"1"_s, u"单价金额"_s, u"12345,5"_s}
                                            << u"12345,5"_s << u"单价金额"_s << 12345.5 << 12345.5;
        // Under this locale "1,234" is the decimal 1.234, not 1234, so 2 × 1,234 shows 2,468.
        QTest::newRow("comma is no group separator")
            << FeeKind::Wash << QStringList{u"洗车次数"_s, u"2"_s, u"单价金额"_s, u"1,234"_s} << u"2,468"_s << u"单价金额"_s
            << 1.234 << 2.468;
        // A repair total sums its amounts: 0,1 + 0,2 must show as 0,3, and 金额2 is read back as
        // 0.2.
        QTest::newRow("repair") << FeeKind::Fix << QStringList{u"金额1"_s, u"0,1"_s, u"金额2"_s, u"0,2"_s} << u"0,3"_s
                                << u"金额2"_s << 0.2 << 0.3;
    }

    void totalsUseTheSystemSeparator()
    {
        QFETCH(FeeKind, kind);
        QFETCH(QStringList, typing);
        QFETCH(QString, shown);
        QFETCH(QString, term);
        QFETCH(double, termValue);
        QFETCH(double, stored);
        TestDatabase db;
        PromptLog log;
        frmdata data;
        const FeeKindInfo &k = feeKind(kind);
        bool ran = false;
        // The lambda runs inside the dialog's modal loop; ran proves it found the editor at all.
        QTimer::singleShot(0, [&] {
            auto *e = dynamic_cast<FeeEditor *>(QApplication::activeModalWidget());
            QVERIFY(e);
            ran = true;
            e->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(e));
            // The typing list is read in column/text pairs; an odd last entry would be skipped.
            for (qsizetype i = 0; i + 1 < typing.size(); i += 2) {
                QWidget *w = e->control(typing[i]);
                w->setFocus(Qt::MouseFocusReason);
                // Ctrl+A selects the field's current text, so the typed characters replace it.
                QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(w, typing[i + 1]);
            }
            QCOMPARE(qobject_cast<QLineEdit *>(e->control(k.total.result))->text(), shown);
            // Confirm posts the row but leaves the add dialog open, so reject is needed to let
            // openEditor return.
            QTest::mouseClick(e->confirmButton(), Qt::LeftButton);
            QCOMPARE(log.texts(), QStringList());
            e->reject();
        });
        k.openEditor(data, EditorDialog::Mode::Add, nullptr);
        QVERIFY(ran);
        Dataset check(&data.adoConn, u"check"_s);
        check.setSql(u"select * from "_s + k.table);
        check.open();
        // Exactly one row: the confirm posted once and the reject added nothing.
        QCOMPARE(check.recordCount(), 1);
        QCOMPARE(check.fieldByName(k.total.result).asFloat(), stored);
        QCOMPARE(check.fieldByName(term).asFloat(), termValue);
    }

    // A stored row shows its numbers as the data layer writes them; changing a count
    // recomputes from them without an error box.
    void editedRowRecomputes_data()
    {
        QTest::addColumn<FeeKind>("kind");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("stored");
        // The setup stores 12.5 with a dot in SQL; the editor must show it in a form it can parse
        // again, so count 3 gives 3 × 12.5 = 37,5.
        QTest::newRow("wash") << FeeKind::Wash
                              << u"insert into 洗车费用 (车牌号码, 洗车次数, 单价金额, 合计金额) values ('京A1', 2, 12.5, 25)"_s
                              << u"洗车次数"_s << u"3"_s << u"37,5"_s << 37.5;
        // The stored 100.25 plus 10 labour plus a typed 0,5 in 金额2 gives 110,75, which replaces
        // the stored 110.25.
        QTest::newRow("repair") << FeeKind::Fix
                                << u"insert into 维修费用 (车牌号码, 金额1, 工时费, 合计) values ('京A1', 100.25, 10, 110.25)"_s
                                << u"金额2"_s << u"0,5"_s << u"110,75"_s << 110.75;
    }

    void editedRowRecomputes()
    {
        QFETCH(FeeKind, kind);
        QFETCH(QString, setup);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, stored);
        TestDatabase db;
        db.exec(setup);
        PromptLog log;
        frmdata data;
        const FeeKindInfo &k = feeKind(kind);
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto *e = dynamic_cast<FeeEditor *>(QApplication::activeModalWidget());
            QVERIFY(e);
            ran = true;
            // A failed check leaves the steps early: the dialog must not stay open.
            [&] {
                e->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(e));
                QWidget *w = e->control(field);
                w->setFocus(Qt::MouseFocusReason);
                QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(w, typed);
                // No error box while typing: a stored number shown in a form the editor cannot
                // parse back would raise one here.
                QCOMPARE(log.texts(), QStringList());
                QCOMPARE(qobject_cast<QLineEdit *>(e->control(k.total.result))->text(), shown);
                QTest::mouseClick(e->saveButton(), Qt::LeftButton);
                QCOMPARE(log.texts(), QStringList());
            }();
            // A successful save closes the dialog, so reject is only needed when a step failed.
            if (e->isVisible())
                e->reject();
        });
        // Edit mode opens the current row of the kind's dataset, which is the single row from
        // setup.
        k.openEditor(data, EditorDialog::Mode::Edit, nullptr);
        QVERIFY(ran);
        Dataset check(&data.adoConn, u"check"_s);
        check.setSql(u"select * from "_s + k.table);
        check.open();
        QCOMPARE(check.fieldByName(k.total.result).asFloat(), stored);
    }
};

QTEST_MAIN(FeeCommaTest)
#include "tst_feecomma.moc"
