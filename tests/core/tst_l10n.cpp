#include "connection.h"
#include "datamodule.h"
#include "dataset.h"
#include "datasource.h"
#include "dbcontrols.h"
#include "gridexport.h"
#include "l10n.h"
#include "prompts.h"
#include "testsupport.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

namespace {

// Runs the action once the next modal dialog is up, on that dialog.
void onModal(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

QStringList buttonTexts(QWidget *dialog)
{
    QStringList out;
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
        if (qobject_cast<QPushButton *>(b) && b->isVisible())
            out << b->text();
    out.sort();
    return out;
}

// Latin letters other than a mnemonic's "(&N)".
bool hasLatinLetters(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    for (QChar c : text)
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            return true;
    return false;
}

} // namespace

class TestL10n : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A folder without the files: nothing loaded, nothing stops.
        QTemporaryDir empty;
        QCOMPARE(l10n::install(empty.path()), 0);
        QVERIFY(l10n::install() >= 1);
    }

    // Each box shows Qt's Chinese captions, and the clicked caption gives its answer.
    void messageBoxButtons_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("answer");
        QTest::newRow("plain") << int(prompts::Buttons::Ok) << QStringList{QStringLiteral("确定")}
                               << QStringLiteral("确定") << int(prompts::Answer::Ok);
        QTest::newRow("yes/no, no") << int(prompts::Buttons::YesNo)
                                    << QStringList{QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}
                                    << QStringLiteral("否(&N)") << int(prompts::Answer::No);
        QTest::newRow("yes/no, yes") << int(prompts::Buttons::YesNo)
                                     << QStringList{QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}
                                     << QStringLiteral("是(&Y)") << int(prompts::Answer::Yes);
        QTest::newRow("ok/cancel") << int(prompts::Buttons::OkCancel)
                                   << QStringList{QStringLiteral("取消"), QStringLiteral("确定")}
                                   << QStringLiteral("取消") << int(prompts::Answer::Cancel);
    }
    void messageBoxButtons()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, captions);
        QFETCH(QString, clicked);
        QFETCH(int, answer);
        QStringList seen;
        onModal([&](QWidget *box) {
            seen = buttonTexts(box);
            for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
                if (b->text() == clicked)
                    QTest::mouseClick(b, Qt::LeftButton);
            if (box->isVisible())
                box->close();
        });
        const prompts::Answer got = prompts::ask(QStringLiteral("提示"), QStringLiteral("确定删除当前记录吗?"),
                                                 prompts::Icon::Question, prompts::Buttons(buttons));
        QCOMPARE(seen, captions);
        QCOMPARE(int(got), answer);
    }

    // The export's save dialog: Chinese throughout, .xls preselected, the chosen type returned.
    void saveDialog_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typed");
        QTest::newRow("xls kept") << -1 << QStringLiteral("cars");
        QTest::newRow("xlsx chosen") << 1 << QStringLiteral("fees");
        QTest::newRow("xls chosen again") << 0 << QStringLiteral("a.xlsx");
    }
    void saveDialog()
    {
        QFETCH(int, type);
        QFETCH(QString, typed);
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QStringList buttons, labels, types;
        QString preset;
        int preselected = -1;
        onModal([&](QWidget *dialog) {
            QVERIFY(qobject_cast<QFileDialog *>(dialog));
            buttons = buttonTexts(dialog);
            for (QLabel *l : dialog->findChildren<QLabel *>())
                if (l->isVisible() && !l->text().isEmpty())
                    labels << l->text();
            auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            for (int i = 0; i < combo->count(); ++i)
                types << combo->itemText(i);
            preselected = combo->currentIndex();
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            preset = name->text();
            // The type is chosen with the keyboard: down to the .xlsx type, and back up where asked.
            if (type >= 0) {
                QTest::keyClick(combo, Qt::Key_Down);
                if (type == 0)
                    QTest::keyClick(combo, Qt::Key_Up);
            }
            QCOMPARE(combo->currentIndex(), std::max(type, 0));
            name->selectAll();
            QTest::keyClicks(name, typed);
            auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QTest::mouseClick(box->button(QDialogButtonBox::Save), Qt::LeftButton);
        });
        const prompts::FileChoice choice = prompts::saveFileOfType(QStringLiteral("车辆登记表"), exportFilter());
        QDir::setCurrent(previous);

        QCOMPARE(buttons, (QStringList{QStringLiteral("保存(&S)"), QStringLiteral("取消")}));
        QVERIFY2(!labels.isEmpty(), "the dialog shows its labels");
        for (const QString &l : labels)
            QVERIFY2(!hasLatinLetters(l), qPrintable(l));
        QCOMPARE(types, (QStringList{QStringLiteral("Excel (*.xls)"), QStringLiteral("Excel 2007 工作簿(*.xlsx)")}));
        QCOMPARE(preselected, 0);
        QCOMPARE(preset, QStringLiteral("车辆登记表"));
        QCOMPARE(QFileInfo(choice.path).fileName(), typed);
        QCOMPARE(choice.type, std::max(type, 0));
    }

    // Calendars of date edits: Chinese names, weeks from Monday, whichever date edit it is.
    void calendarWeekStartsOnMonday_data()
    {
        QTest::addColumn<bool>("bound");
        QTest::newRow("plain date edit") << false;
        QTest::newRow("bound date edit") << true;
    }
    void calendarWeekStartsOnMonday()
    {
        QFETCH(bool, bound);
        // A reminder row whose expiry date the bound edit shows.
        TestDatabase db;
        Connection conn(QStringLiteral("l10n"));
        conn.setConnectionString(QLatin1String(frmdata::ConnectionString));
        conn.open();
        Dataset ds(&conn, QStringLiteral("warning"));
        ds.setTable(QStringLiteral("warning"));
        ds.open();
        DataSource source(&ds, true);
        ds.append();
        ds.fieldByName(QStringLiteral("expiretime")).setValue(QDateTime(QDate(2026, 12, 12), QTime(0, 0)));

        QWidget window;
        QDateEdit *edit = nullptr;
        if (bound) {
            auto *dbEdit = new DbDateEdit(&window);
            dbEdit->bind(&source, QStringLiteral("expiretime"));
            edit = dbEdit;
        } else {
            edit = new QDateEdit(&window);
            edit->setCalendarPopup(true);
            edit->setDate(QDate(2026, 12, 12));
        }
        QCOMPARE(edit->date(), QDate(2026, 12, 12));
        edit->setGeometry(10, 10, 160, 26);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The drop-down arrow at the edit's right end.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 6, edit->height() / 2));
        QCalendarWidget *calendar = edit->calendarWidget();
        QTRY_VERIFY(calendar->isVisible());
        QCOMPARE(calendar->firstDayOfWeek(), Qt::Monday);
        auto *view = calendar->findChild<QTableView *>();
        // Row 0 holds the day names.
        QCOMPARE(view->model()->data(view->model()->index(0, 0)).toString(), QStringLiteral("周一"));
        QCOMPARE(view->model()->data(view->model()->index(0, 6)).toString(), QStringLiteral("周日"));
        auto *month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
        QCOMPARE(month->text(), QStringLiteral("十二月"));
        calendar->window()->close();
    }

    // An empty date field's calendar opens on today's month, not on the empty value's 1899.
    void emptyDateCalendarOpensOnToday()
    {
        TestDatabase db;
        Connection conn(QStringLiteral("l10n"));
        conn.setConnectionString(QLatin1String(frmdata::ConnectionString));
        conn.open();
        Dataset ds(&conn, QStringLiteral("warning"));
        ds.setTable(QStringLiteral("warning"));
        ds.open();
        DataSource source(&ds, true);
        ds.append();

        QWidget window;
        auto *edit = new DbDateEdit(&window);
        edit->bind(&source, QStringLiteral("expiretime"));
        edit->setGeometry(10, 10, 160, 26);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int opening = 0; opening < 2; ++opening) {
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 6, edit->height() / 2));
            QCalendarWidget *calendar = edit->calendarWidget();
            QTRY_VERIFY(calendar->isVisible());
            const QDate today = QDate::currentDate();
            QCOMPARE(calendar->yearShown(), today.year());
            QCOMPARE(calendar->monthShown(), today.month());
            calendar->window()->close();
            QTRY_VERIFY(!calendar->isVisible());
        }
        // Looking at the calendar is no choice: the field stays empty.
        QCOMPARE(edit->date(), DbDateEdit::emptyDate());
        QVERIFY(ds.fieldByName(QStringLiteral("expiretime")).isNull());
    }
};

int main(int argc, char **argv)
{
    // Whatever the machine's language, the program's Qt texts are Chinese.
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    qputenv("LANGUAGE", "");
    QApplication app(argc, argv);
    TestL10n test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_l10n.moc"
