/*
 * Exercises the spreadsheet import end to end with Qt Test. Most slots build a Fixture (a
 * TestDatabase, a PromptLog that answers file dialogs and records message texts, and an frmdata
 * holding the connection), write a CSV or workbook into the database folder, and open a register
 * window with an import button. They then click through the frmimport dialog and compare what the
 * tables hold afterwards with what the sheet said. The conversions and keptCells slots skip the
 * windows: they call importValue and the fuzzing helpers directly. Each _data slot feeds its test
 * one row per QTest::newRow.
 */
#include "../spreadsheets/handmadexlsx.h"
#include "../../fuzz/fuzzcells.h"
#include "datagrid.h"
#include "datamodule.h"
#include "feekinds.h"
#include "frmcarsregister.h"
#include "frmdriversregister.h"
#include "frmfeeall.h"
#include "frmfeeregister.h"
#include "frmimport.h"
#include "frmimporttarget.h"
#include "frmlcdj.h"
#include "frmmain.h"
#include "frmviolations.h"
#include "importbutton.h"
#include "importer.h"
#include "testsupport.h"
#include "windows.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Writes the raw bytes as given, with no encoding step. QVERIFY returns only from this helper, so
// a failed open is recorded as a failure but the calling slot goes on.
void writeText(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The fuel sheet's header line with its CRLF ending. wideSheetKeepsOnlyMappedValues chops those
// two characters so it can append filler columns to the same header line.
const QString kFuelHeader = u"车牌号,时间,金额,外购油量,经手人\r\n"_s;

// Column kinds of the conversion table beside FieldKind's: a plate column, a time-of-day column.
constexpr int kPlate = 100, kTime = 101, kDate1904 = 102;

// Days since 1899-12-30, the day count spreadsheet serials use. For example, 2024-01-01 gives
// 45292, the serial that the "serial as text" conversion row expects.
double dayOf(const QDate &date)
{
    return double(QDate(1899, 12, 30).daysTo(date));
}

// Each slot makes its own Fixture, so no database rows or queued dialog answers carry over from
// one test to the next.
struct Fixture {
    TestDatabase db;
    PromptLog log;
    frmdata data;

    Fixture()
    {
        // Registers the plates 京A1 and 京B2, so expense rows that name them pass the plate check
        // and 京Z9 stays unknown.
        for (const char *plate : {"京A1", "京B2"})
            insert(u"车辆登记"_s, {{u"车牌号码"_s, QString::fromUtf8(plate)}});
    }

    // Builds one named parameter per column, :p0, :p1, …, in the map's key order, and binds each
    // value under its name without the colon. For example, {车牌号码: 京A1} becomes "insert into 车辆登记
    // (车牌号码) values (:p0)" with p0 bound to 京A1.
    void insert(const QString &table, const QVariantMap &values)
    {
        QStringList names, params;
        QVariantMap bound;
        for (auto it = values.begin(); it != values.end(); ++it) {
            names << it.key();
            params << u":p"_s + QString::number(params.size());
            bound.insert(params.last().mid(1), it.value());
        }
        // Table and column names are spliced into the SQL text; only the values travel as bound
        // parameters.
        data.adoConn.execute(u"insert into %1 (%2) values (%3)"_s.arg(table, names.join(u','), params.join(u',')), bound);
    }

    // A table's rows in the given columns, in stored order.
    QList<QVariantList> rows(const QString &table, const QStringList &columns)
    {
        // Opens a fresh Dataset over the query and copies every value by record and field index,
        // so the result is independent of any window's grid.
        Dataset ds(&data.adoConn, u"rows"_s);
        ds.setSql(u"select %1 from %2"_s.arg(columns.join(u", "_s), table));
        ds.open();
        QList<QVariantList> out;
        for (int r = 0; r < ds.recordCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < ds.fieldCount(); ++c)
                row << ds.valueAt(r, c);
            out << row;
        }
        return out;
    }

    // Counts by reading every row of the table through rows().
    int count(const QString &table) { return int(rows(table, {u"*"_s}).size()); }

    // The expense register on the fuel tab, with its import button.
    std::unique_ptr<frmfeeregister> fuelRegister()
    {
        // The tab index is the FeeKind's integer value. The returned unique_ptr closes the
        // register when the slot ends.
        auto reg = std::make_unique<frmfeeregister>(data);
        addImportButton(*reg, data);
        reg->show();
        reg->tabs()->setCurrentIndex(int(FeeKind::Fuel));
        return reg;
    }

    // Clicks "导入数据…" of a window, answering the file dialog with path.
    frmimport *openImport(QWidget *window, const QString &path)
    {
        // The path is queued before the click, so the file dialog that the click opens takes it as
        // its answer.
        log.files << path;
        QTest::mouseClick(button(window, u"导入数据…"_s), Qt::LeftButton);
        // Null when no import dialog came up, for example when the file was refused; every caller
        // checks the result with QVERIFY.
        return window->findChild<frmimport *>();
    }
};

} // namespace

// A top-level window of a kind, while one exists.
template <class T>
T *findWindow()
{
    // Returns the first matching top-level widget. qobject_cast only matches QObject types with
    // their meta-object, so T must be one.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w))
            return t;
    return nullptr;
}

// Each private slot is a test function. A slot with a _data twin runs once per row that the twin
// adds.
class ImportTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and data row. The C locale keeps number and date texts, such
    // as "37.5" in the reports, the same on any host.
    void init() { QLocale::setDefault(QLocale::c()); }

    // Every list goes out through its export and comes back in through the import with
    // the same rows, value for value: through the register's own button, or (.xlsx) with
    // the register closed, the table described without any window.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("closed");
        // Two rows per target: an .xls export re-imported through the open register, and an .xlsx
        // export imported with the register closed.
        QStringList targets = frmimporttarget::targets();
        // The maintenance lists have no register window to export from; tst_maintenance imports them.
        targets.removeAll(u"保养项目"_s);
        targets.removeAll(u"保养计划"_s);
        for (const QString &t : targets) {
            QTest::newRow(qPrintable(t + u".xls"_s)) << t << u".xls"_s << false;
            QTest::newRow(qPrintable(t + u".xlsx, register closed"_s)) << t << u".xlsx"_s << true;
        }
    }
    void roundTrip()
    {
        QFETCH(QString, target);
        QFETCH(QString, extension);
        QFETCH(bool, closed);
        // Chooses the register class by target. Every name that is not a car, driver or violation
        // register is taken as a fee kind's title on the expense register.
        Fixture f;
        std::unique_ptr<RegisterWindow> window;
        // The table starts as the target's name. For fee kinds the matching kind replaces it with
        // its own table, and the export button has a different caption there.
        QString table = target, exportCaption = u"保存成Excel"_s;
        if (target == u"车辆登记"_s) {
            auto *w = new frmcarsregister(f.data);
            addImportButton(*w, f.data);
            window.reset(w);
        } else if (target == u"驾驶人员"_s) {
            auto *w = new frmdriversregister(f.data);
            addImportButton(*w, f.data);
            window.reset(w);
        } else if (target == u"违章登记"_s) {
            auto *w = new frmviolations(f.data);
            addImportButton(*w, f.data);
            window.reset(w);
        } else {
            auto *w = new frmfeeregister(f.data);
            addImportButton(*w, f.data);
            window.reset(w);
            // Picks the tab and table of the fee kind whose title is the target. When no title
            // matches, the table keeps the target's name.
            for (const FeeKindInfo &kind : feeKinds())
                if (kind.title == target) {
                    w->tabs()->setCurrentIndex(int(kind.kind));
                    table = kind.table;
                }
            exportCaption = u"导入Excel"_s;
        }
        window->show();
        Dataset &shown = *window->grid()->dataset();
        shown.awaitPendingLoad(); // the register reads its lists behind the window
        // Clears the two plates the Fixture registered, so only the three rows written below go
        // out to the car register's export and come back.
        if (table == u"车辆登记"_s) {
            f.data.adoConn.execute(u"delete from 车辆登记"_s);
        }

        // Three rows with a value of its kind in every column the list shows.
        const ImportTarget t = importTarget(f.data, target);
        QStringList shownFields;
        for (int c = 0; c < window->grid()->columns().size(); ++c)
            if (const Field *field = window->grid()->columnField(c))
                shownFields << field->name();
        // Each value is derived from the row r and the column index c. For r = 1 and c = 2: an
        // Integer column gets 12, a Number column 1234.5 + 1000 + 2 = 2236.5, and a DateTime
        // column 2024-01-01 plus 42 days.
        for (int r = 0; r < 3; ++r) {
            QVariantMap values;
            for (int c = 0; c < t.columns.size(); ++c) {
                const ImportColumn &col = t.columns[c];
                if (!shownFields.contains(col.field))
                    continue;
                // Each row gets its own plate, 京A0 to 京A2. The 处理状态 column always gets the same
                // fixed text.
                if (col.field == u"车牌号码"_s)
                    values.insert(col.field, u"京A%1"_s.arg(r));
                else if (col.field == u"处理状态"_s)
                    values.insert(col.field, u"已缴款"_s);
                else if (col.kind == FieldKind::Integer)
                    values.insert(col.field, r * 10 + c);
                else if (col.kind == FieldKind::Number)
                    values.insert(col.field, 1234.5 + r * 1000 + c);
                else if (col.kind == FieldKind::DateTime)
                    values.insert(col.field, QDateTime(QDate(2024, 1, 1).addDays(r * 40 + c), QTime(0, 0)));
                else if (col.kind == FieldKind::NotFixed)
                    values.insert(col.field, QString::number(10 + r + c));
                else
                    values.insert(col.field, u"文字%1-%2"_s.arg(r).arg(c).left(col.width ? col.width : 99));
            }
            f.insert(table, values);
        }
        if (table != u"车辆登记"_s) // expenses name registered plates
            for (int r = 0; r < 3; ++r)
                f.insert(u"车辆登记"_s, {{u"车牌号码"_s, u"京A%1"_s.arg(r)}});
        // Refreshes the list so the export, taken through the window, sees the three new rows.
        shown.refresh();
        // The reference values, read straight from the table in the shown columns' order, for
        // comparison after the import.
        const QList<QVariantList> before = f.rows(table, shownFields);
        QCOMPARE(before.size(), 3);

        // Queued in the log so the save dialog opened by the export click is answered with this
        // path.
        const QString path = f.db.folder() + u"/export"_s + extension;
        f.log.files << path;
        QTest::mouseClick(button(window.get(), exportCaption), Qt::LeftButton);
        QVERIFY(QFile::exists(path));
        // The fuzz targets start from these exports: VIZUVU_FUZZ_SEEDS=fuzz/corpus keeps a copy of each.
        if (const QString seeds = qEnvironmentVariable("VIZUVU_FUZZ_SEEDS"); !seeds.isEmpty()) {
            // The seed folder is named by the extension without its dot, for example "xlsx".
            const QString folder = seeds + u'/' + extension.mid(1);
            QVERIFY(QDir().mkpath(folder));
            const QString seed = folder + u"/export-"_s + target + extension;
            // Removes any older seed first, because QFile::copy does not overwrite an existing
            // file.
            QFile::remove(seed);
            QVERIFY(QFile::copy(path, seed));
        }

        // Empties the table, so the import has to recreate all three rows for the comparison to
        // pass.
        f.data.adoConn.execute(u"delete from %1"_s.arg(table));
        if (table == u"车辆登记"_s)
            shown.refresh();
        frmimport *dialog = nullptr;
        // A register with rows of its own: gone with its window.
        const bool ownRows = target == u"违章登记"_s;
        // With the register destroyed first, the import starts with no parent window and no grid
        // to refresh.
        if (closed) {
            window.reset();
            QVERIFY(!findWindow<RegisterWindow>());
            f.log.files << path;
            dialog = startImport(f.data, target, nullptr); // deletes itself on closing
        } else {
            dialog = f.openImport(window.get(), path);
        }
        // On failure, prints every message the run showed.
        QVERIFY2(dialog, qPrintable(f.log.texts().join(u'\n')));
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        // The last message shown must report three imported rows.
        QVERIFY2(f.log.lastText().startsWith(u"已导入 3 行"_s), qPrintable(f.log.texts().join(u'\n')));
        // The same columns in the same order as before the export, so this compares value for
        // value.
        QCOMPARE(f.rows(table, shownFields), before);
        // The row count of the shown list is checked in every case except a closed register that
        // has rows of its own.
        if (!(closed && ownRows))
            QCOMPARE(shown.recordCount(), 3); // the list shows them at once
        // Waits, for QTRY_VERIFY's default time, until the dialog has closed and deleted itself.
        QTRY_VERIFY(!findWindow<frmimport>());
    }

    // A cell as a column of each kind takes it, and what it refuses.
    void conversions_data()
    {
        // Holds either a FieldKind value or one of kPlate, kTime and kDate1904.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<QVariant>("cell");
        QTest::addColumn<QVariant>("expected"); // invalid: null
        // Set when importValue must throw an ImportProblem instead of returning a value.
        QTest::addColumn<bool>("refused");
        const int number = int(FieldKind::Number), date = int(FieldKind::DateTime), text = int(FieldKind::Text);
        // Spreadsheet day numbers: 45292 for 2024-01-01, and the count for 2025-03-06 made the
        // same way.
        const double jan1 = QDate(1899, 12, 30).daysTo(QDate(2024, 1, 1));
        const double mar6 = QDate(1899, 12, 30).daysTo(QDate(2025, 3, 6));
        QTest::newRow("money text") << number << 0 << QVariant(u"￥1,234.50"_s) << QVariant(1234.5) << false;
        QTest::newRow("yuan") << number << 0 << QVariant(u" 12.5元 "_s) << QVariant(12.5) << false;
        QTest::newRow("grouped millions") << number << 0 << QVariant(u"-1,234,567"_s) << QVariant(-1234567.0) << false;
        QTest::newRow("full-width digits") << number << 0 << QVariant(u"１２３.４５"_s) << QVariant(123.45) << false;
        QTest::newRow("full-width point and sign") << number << 0 << QVariant(u"－１２３．４５　"_s) << QVariant(-123.45) << false;
        // A comma not followed by three digits is not read as grouping, so the text is not a
        // number.
        QTest::newRow("comma not grouping") << number << 0 << QVariant(u"1,23"_s) << QVariant() << true;
        QTest::newRow("word") << number << 0 << QVariant(u"abc"_s) << QVariant() << true;
        QTest::newRow("number cell") << number << 0 << QVariant(99.5) << QVariant(99.5) << false;
        QTest::newRow("date in number column") << number << 0 << QVariant(QDate(2024, 1, 1)) << QVariant() << true;
        // A cell holding only blanks becomes null and is not refused.
        QTest::newRow("empty text is null") << number << 0 << QVariant(u"  "_s) << QVariant() << false;
        QTest::newRow("iso date") << date << 0 << QVariant(u"2024-01-01"_s) << QVariant(jan1) << false;
        QTest::newRow("slashes") << date << 0 << QVariant(u"2024/1/1"_s) << QVariant(jan1) << false;
        QTest::newRow("chinese") << date << 0 << QVariant(u"2024年1月1日"_s) << QVariant(jan1) << false;
        // A date column keeps the date only, a time-of-day column the time only.
        QTest::newRow("with time") << date << 0 << QVariant(u"2024-01-01 14:30"_s) << QVariant(jan1) << false;
        QTest::newRow("serial as text") << date << 0 << QVariant(u"45292"_s) << QVariant(jan1) << false;
        // The fraction .5 is a time of day, which a date column drops.
        QTest::newRow("serial number") << date << 0 << QVariant(45292.5) << QVariant(jan1) << false;
        QTest::newRow("date-time cell") << date << 0 << QVariant(QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59, 999)))
                                        << QVariant(jan1) << false;
        // A time-of-day column keeps the fraction of the day only. 12:00 gives 0.5, 18:00 gives
        // 0.75, and serial 45292.25 gives 0.25 with its day dropped.
        QTest::newRow("time of day") << kTime << 0 << QVariant(u"2024-01-01 12:00"_s) << QVariant(0.5) << false;
        QTest::newRow("time cell") << kTime << 0 << QVariant(QTime(18, 0)) << QVariant(0.75) << false;
        QTest::newRow("time serial") << kTime << 0 << QVariant(45292.25) << QVariant(0.25) << false;
        QTest::newRow("eight digits") << date << 0 << QVariant(u"20250306"_s) << QVariant(mar6) << false;
        // An eight-digit number is read as yyyymmdd and not as a day serial.
        QTest::newRow("eight digits as number") << date << 0 << QVariant(20250306.0) << QVariant(mar6) << false;
        QTest::newRow("eight full-width digits") << date << 0 << QVariant(u"２０２５０３０６"_s) << QVariant(mar6) << false;
        QTest::newRow("eight digits, no such day") << date << 0 << QVariant(u"20250230"_s) << QVariant() << true;
        // A 1904 workbook's plain number counts from 1904-01-01; its eight digits stay a date.
        QTest::newRow("1904 serial") << kDate1904 << 0 << QVariant(45292.0 - 1462) << QVariant(jan1) << false;
        QTest::newRow("1904 eight digits") << kDate1904 << 0 << QVariant(20250306.0) << QVariant(mar6) << false;
        QTest::newRow("date cell") << date << 0 << QVariant(QDate(2024, 1, 1)) << QVariant(jan1) << false;
        QTest::newRow("no such day") << date << 0 << QVariant(u"2024-02-30"_s) << QVariant() << true;
        // These four rows are refused: a negative serial, and dates at the far ends of the range.
        QTest::newRow("negative serial") << date << 0 << QVariant(-3.0) << QVariant() << true;
        QTest::newRow("date cell of year 1") << date << 0 << QVariant(QDate(1, 1, 1)) << QVariant() << true;
        QTest::newRow("date-time cell past 9999")
            << date << 0 << QVariant(QDateTime(QDate(10000, 1, 1), QTime(1, 0))) << QVariant() << true;
        // A whole number in a text column is written without a decimal point, so 5.0 becomes "5".
        QTest::newRow("whole number as text") << text << 10 << QVariant(5.0) << QVariant(u"5"_s) << false;
        QTest::newRow("date as text") << text << 10 << QVariant(QDate(2024, 1, 1)) << QVariant(u"2024-01-01"_s) << false;
        QTest::newRow("fits") << text << 3 << QVariant(u"京A1"_s) << QVariant(u"京A1"_s) << false;
        QTest::newRow("one too many") << text << 3 << QVariant(u"京A12"_s) << QVariant() << true;
        // Width counts characters, so 京, A and U+20000 make three, although U+20000 takes two
        // UTF-16 units.
        QTest::newRow("surrogate pair counts one") << text << 3 << QVariant(u"京A\U00020000"_s) << QVariant(u"京A\U00020000"_s) << false;
        // Plates as they are registered: trimmed, full-width letters and digits folded.
        QTest::newRow("plate with a blank") << kPlate << 8 << QVariant(u" 京D12331"_s) << QVariant(u"京D12331"_s) << false;
        QTest::newRow("full-width plate") << kPlate << 8 << QVariant(u"\u3000京Ｄ１２３３１\u3000"_s) << QVariant(u"京D12331"_s)
                                          << false;
        // A plate that is only a full-width blank becomes null and is not refused.
        QTest::newRow("blank plate") << kPlate << 8 << QVariant(u"\u3000"_s) << QVariant() << false;
        QTest::newRow("other text keeps its blanks") << text << 10 << QVariant(u" 张三"_s) << QVariant(u" 张三"_s) << false;
    }
    void conversions()
    {
        QFETCH(int, kind);
        QFETCH(int, width);
        QFETCH(QVariant, cell);
        QFETCH(QVariant, expected);
        QFETCH(bool, refused);
        // The column is named 车牌号码 only for kPlate. Since that column's kind is then plain Text,
        // the plate folding checked above depends on the name alone; a text column named "c" keeps
        // its blanks.
        ImportColumn column{kind == kPlate ? u"车牌号码"_s : u"c"_s, u"c"_s, FieldKind(kind), width, {}};
        if (kind == kPlate)
            column.kind = FieldKind::Text;
        if (kind == kTime) {
            column.kind = FieldKind::DateTime;
            column.timeOfDay = true;
        }
        if (kind == kDate1904)
            column.kind = FieldKind::DateTime;
        try {
            // The third argument is the workbook's day base: kDays1904 for the 1904 rows and 0 for
            // every other row.
            const QVariant value = importValue(cell, column, kind == kDate1904 ? sheets::kDays1904 : 0);
            QVERIFY2(!refused, qPrintable(value.toString()));
            QCOMPARE(value, expected);
        } catch (const ImportProblem &p) {
            QVERIFY2(refused, qPrintable(p.text));
            // Text and plate columns refuse a cell only for its length, so their problem kind is
            // TooLong. Every other kind refuses with Value.
            QCOMPARE(p.kind, kind == int(FieldKind::Text) || kind == kPlate ? ImportProblem::Kind::TooLong
                                                                            : ImportProblem::Kind::Value);
        }
    }

    // A workbook kept by hand: the merged title above the header is passed over, the
    // second sheet is chosen, titles map by name, money text and dates come in as values.
    void handMadeWorkbook()
    {
        Fixture f;
        f.insert(u"车辆登记"_s, {{u"车牌号码"_s, u"京A12345"_s}});
        const auto reg = f.fuelRegister();
        const QString path = f.db.folder() + u"/燃料.xlsx"_s;
        // Built by writeHandMadeWorkbook: two sheets, a merged title row above the header, and
        // rows that must be passed over.
        writeHandMadeWorkbook(path);
        frmimport *dialog = f.openImport(reg.get(), path);
        QVERIFY(dialog);
        // Picking the second sheet has to move the header row to 2, below the merged title, and
        // map the four titles by name.
        QCOMPARE(dialog->sheetBox()->count(), 2);
        dialog->sheetBox()->setCurrentIndex(1);
        QCOMPARE(dialog->headerBox()->value(), 2);
        QCOMPARE(dialog->mappingBox(0)->currentText(), u"车牌号码"_s);
        QCOMPARE(dialog->mappingBox(1)->currentText(), u"日期"_s);
        QCOMPARE(dialog->mappingBox(2)->currentText(), u"金额"_s);
        QCOMPARE(dialog->mappingBox(3)->currentText(), u"备注"_s);
        QCOMPARE(dialog->preview()->rowCount(), 1 + 3); // the drop-downs, then rows 3, 6 and 7
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        QVERIFY2(f.log.lastText().startsWith(u"已导入 3 行"_s), qPrintable(f.log.texts().join(u'\n')));
        // The second and third rows name 京B2, which the Fixture registered. The cells these rows
        // leave empty come in as null, and a note with a line break keeps it.
        const QList<QVariantList> expected{
            {u"京A12345"_s, QDateTime(QDate(2024, 1, 1), QTime(0, 0)), 1234.5, u"现金"_s},
            {u"京B2"_s, QDateTime(QDate(2024, 2, 3), QTime(0, 0)), 99.5, QVariant()},
            {u"京B2"_s, QVariant(), QVariant(), u"第一行\n第二行"_s},
        };
        QCOMPARE(f.rows(u"燃料费用"_s, {u"车牌号码"_s, u"日期"_s, u"金额"_s, u"备注"_s}), expected);
    }

    // Every kind of problem is reported with its sheet row; while there are errors nothing is written.
    void reportNamesEachProblemWithItsRow()
    {
        Fixture f;
        // This row matches the sheet's last line: serial 45300 is 2024-01-09, with amount 7,
        // quantity 1 and handler 周. That match makes row 8 a Duplicate.
        f.insert(u"燃料费用"_s, {{u"车牌号码"_s, u"京A1"_s}, {u"日期"_s, QDateTime(QDate(2024, 1, 9), QTime(0, 0))},
                                 {u"金额"_s, 7}, {u"外购油量"_s, 1}, {u"经手人"_s, u"周"_s}});
        const auto reg = f.fuelRegister();
        const QString path = f.db.folder() + u"/errors.csv"_s;
        // Rows count from 1 at the header, so the data lines are rows 2 to 8. Row 2 is valid: its
        // quoted money text reads as 1234.5.
        writeText(path, (kFuelHeader + u"京A1,2024-01-02,\"￥1,234.50\",3,张三\r\n"
                                       u"京A1,2024-13-40,5,3,李四\r\n"
                                       u"京A1,2024-01-03,abc,3,王五\r\n"
                                       u",2024-01-04,5,3,赵六\r\n"
                                       u"京A1,2024-01-05,5,3,%1\r\n"
                                       u"京Z9,2024-01-06,5,3,孙七\r\n"
                                       u"京A1,45300,7,1,周\r\n"_s.arg(QString(256, u'长')))
                             .toUtf8());
        frmimport *dialog = f.openImport(reg.get(), path);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->checkButton(), Qt::LeftButton);
        QList<std::pair<int, ImportProblem::Kind>> found;
        for (const ImportProblem &p : dialog->importer().problems())
            found.append({p.row, p.kind});
        using K = ImportProblem::Kind;
        // Row 2 is absent here because it has no problem.
        const QList<std::pair<int, K>> expected{{3, K::Value}, {4, K::Value}, {5, K::Missing},
                                                {6, K::TooLong}, {7, K::UnknownPlate}, {8, K::Duplicate}};
        QCOMPARE(found, expected);
        const QString report = dialog->reportView()->toPlainText();
        for (const QString &line : {u"第 3 行，日期：“2024-13-40”不是日期"_s, u"第 4 行，金额：“abc”不是数字"_s,
                                    u"第 5 行，车牌号码：没有车牌号码"_s, u"第 6 行，经手人：文字有 256 个字"_s,
                                    u"第 7 行，车牌号码：车牌号码“京Z9”不在车辆登记中"_s, u"第 8 行：与已有的一行完全相同"_s})
            QVERIFY2(report.contains(line), qPrintable(line + u"\n"_s + report));

        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        // Rows 3 to 6 count as errors: two Value, one Missing and one TooLong. The unknown plate
        // and the duplicate do not count, and since errors stop the import only the row inserted
        // above remains.
        QVERIFY(f.log.lastText().contains(u"有 4 行数据有错误"_s));
        QCOMPARE(f.count(u"燃料费用"_s), 1);

        // The report goes into a file as shown.
        const QString saved = f.db.folder() + u"/报告.txt"_s;
        // Answers the save dialog of the report button.
        f.log.files << saved;
        QTest::mouseClick(dialog->saveReportButton(), Qt::LeftButton);
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll()).contains(u"第 6 行，经手人"_s));
    }

    // A cell of megabytes, where a number or a date belongs: the window checks it, and its
    // report and preview quote a few dozen characters of it.
    void hugeCellQuotedBriefly()
    {
        Fixture f;
        const auto reg = f.fuelRegister();
        const QString path = f.db.folder() + u"/huge.csv"_s;
        // 10 << 20 is 10,485,760 nines. The date cell gets an extra "x" at its end, and the amount
        // cell one too, so both are refused: two problems.
        const QString huge(10 << 20, u'9');
        writeText(path, (kFuelHeader + u"京A1,%1,%2x,3,张三\r\n"_s.arg(huge + u'x', huge)).toUtf8());
        frmimport *dialog = f.openImport(reg.get(), path);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->checkButton(), Qt::LeftButton);
        QCOMPARE(dialog->importer().problems().size(), 2);
        const QString report = dialog->reportView()->toPlainText();
        QVERIFY2(report.size() < 1000, qPrintable(report.left(1000)));
        // The quote holds 40 nines followed by an ellipsis, not the whole cell.
        QVERIFY2(report.contains(u"第 2 行，日期：“%1…”不是日期"_s.arg(QString(39, u'9') + u'9')), qPrintable(report));
        const QTableWidget *preview = dialog->preview();
        // Every preview cell is held to at most 201 characters, however long the cell in the
        // sheet.
        for (int r = 0; r < preview->rowCount(); ++r)
            for (int c = 0; c < preview->columnCount(); ++c)
                if (const QTableWidgetItem *item = preview->item(r, c))
                    QVERIFY(item->text().size() <= 201);
    }

    // A wide sheet is checked as it is read: only the mapped columns' values are kept, not
    // every cell of every row (300 columns of 20,000 rows held about 400 MB before).
    void wideSheetKeepsOnlyMappedValues()
    {
        Fixture f;
        const auto reg = f.fuelRegister();
        const QString path = f.db.folder() + u"/wide.csv"_s;
        const int rows = 20000;
        // 295 filler cells after the five fuel columns make 300 columns on every line, the header
        // included.
        const QByteArray filler = QByteArray(",x").repeated(295) + "\r\n";
        QByteArray text = kFuelHeader.toUtf8().chopped(2) + filler;
        for (int i = 0; i < rows; ++i)
            text += "\xE4\xBA\xAC" "A1,2024-01-02," + QByteArray::number(i) + ",3,z" + filler; // 京A1
        writeText(path, text);
        frmimport *dialog = f.openImport(reg.get(), path);
        QVERIFY(dialog);
        // The address sanitizer's allocator holds freed blocks back and keeps shadow memory, so
        // the process's peak says nothing there (it grew by 100 to 460 MB, by the run's order);
        // the plain build measures it.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is the process's peak resident size; dividing by 1024 turns kilobytes into
        // megabytes.
        [[maybe_unused]] const qint64 before = usage.ru_maxrss / 1024;
        QTest::mouseClick(dialog->checkButton(), Qt::LeftButton);
        // All 20,000 rows are checked, without a problem, before the growth of the peak is
        // measured.
        QCOMPARE(dialog->importer().checkedRows(), rows);
        QVERIFY(dialog->importer().problems().isEmpty());
#ifndef __SANITIZE_ADDRESS__
        getrusage(RUSAGE_SELF, &usage);
        const qint64 grown = usage.ru_maxrss / 1024 - before;
        QVERIFY2(grown < 100, qPrintable(u"grew by %1 MB"_s.arg(grown)));
#endif
    }

    // A sheet's hidden column yields to a shown one of the same title, and the preview says which is hidden.
    void hiddenColumnYields()
    {
        Fixture f;
        const auto reg = f.fuelRegister();
        const QString path = f.db.folder() + u"/hidden.xlsx"_s;
        // Column B is hidden and titled 金额. Column C, shown, is titled 金额(元), so both titles could
        // map to the amount.
        const QByteArray sheet = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                                 R"(<cols><col min="2" max="2" hidden="1"/></cols><sheetData>)"
                                 R"(<row r="1"><c t="inlineStr"><is><t>车牌号</t></is></c><c t="inlineStr"><is><t>金额</t></is></c>)"
                                 R"(<c t="inlineStr"><is><t>金额(元)</t></is></c><c t="inlineStr"><is><t>时间</t></is></c></row>)"
                                 R"(<row r="2"><c t="inlineStr"><is><t>京A1</t></is></c><c><v>1</v></c><c><v>250.5</v></c>)"
                                 R"(<c t="inlineStr"><is><t>2024-01-02</t></is></c></row></sheetData></worksheet>)";
        // Reuses the hand-made workbook's parts (kWorkbook, kRels, kStrings, kStyles, kSheet1) and
        // replaces only the second sheet.
        writeZip(path, {{u"xl/workbook.xml"_s, kWorkbook}, {u"xl/_rels/workbook.xml.rels"_s, kRels},
                        {u"xl/sharedStrings.xml"_s, kStrings}, {u"xl/styles.xml"_s, kStyles},
                        {u"xl/worksheets/sheet1.xml"_s, kSheet1}, {u"xl/worksheets/sheet2.xml"_s, sheet}});
        frmimport *dialog = f.openImport(reg.get(), path);
        QVERIFY(dialog);
        // The workbook opens on the sheet whose header names the fuel columns, not on "说明".
        QCOMPARE(dialog->sheetBox()->currentText(), u"燃料"_s);
        // The hidden column B is left unmapped, and the shown column C takes 金额.
        QCOMPARE(dialog->mappingBox(1)->currentText(), u"（不导入）"_s);
        QCOMPARE(dialog->mappingBox(2)->currentText(), u"金额"_s);
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        QVERIFY2(f.log.lastText().startsWith(u"已导入 1 行"_s), qPrintable(f.log.texts().join(u'\n')));
        // The stored amount is C's 250.5, not the hidden column's 1.
        QCOMPARE(f.rows(u"燃料费用"_s, {u"金额"_s}), QList<QVariantList>({{250.5}}));
        const QTableWidget *preview = dialog->preview();
        // Header 1 is the hidden column B, so only it carries the hidden mark.
        QVERIFY(preview->horizontalHeaderItem(1)->text().contains(u"隐藏"_s));
        QVERIFY(!preview->horizontalHeaderItem(2)->text().contains(u"隐藏"_s));
    }

    // Every cell the conversion's fuzz target started from or found converts soundly.
    void keptCells_data()
    {
        QTest::addColumn<QString>("path");
        // Every file in the corpus folder is used, but from the regressions folder only files
        // whose names start with cells-.
        for (const char *folder : {"/fuzz/corpus/cells", "/tests/spreadsheets/regressions"}) {
            QDirIterator it(QStringLiteral(SOURCE_DIR) + QString::fromLatin1(folder), QDir::Files);
            while (it.hasNext()) {
                const QString path = it.next();
                if (!path.contains(u"/regressions/"_s) || it.fileName().startsWith(u"cells-"_s))
                    QTest::newRow(qPrintable(it.fileName())) << path;
            }
        }
    }
    void keptCells()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // cellsOf turns the file's raw bytes into cells. conversionFault returns null for a cell
        // that converts soundly, or else a message, which becomes the failure text.
        for (const QVariant &cell : fuzzing::cellsOf(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()))) {
            const char *fault = fuzzing::conversionFault(cell);
            QVERIFY2(!fault, fault);
        }
    }

    // Unregistered plates and likely duplicates are left out unless the user includes them.
    void unknownPlatesAndDuplicatesBothWays_data()
    {
        QTest::addColumn<bool>("plates");
        QTest::addColumn<bool>("duplicates");
        QTest::addColumn<int>("added");
        // Sheet row 2 equals the fuel row already stored (1,234.50 on 2024/1/2), row 3 names the
        // unknown 京Z9, and row 4 is new. So only row 4 goes in by default, and each ticked box
        // adds one row.
        QTest::newRow("neither") << false << false << 1;
        QTest::newRow("unknown plates") << true << false << 2;
        QTest::newRow("duplicates") << false << true << 2;
        QTest::newRow("both") << true << true << 3;
    }
    void unknownPlatesAndDuplicatesBothWays()
    {
        QFETCH(bool, plates);
        QFETCH(bool, duplicates);
        QFETCH(int, added);
        Fixture f;
        f.insert(u"燃料费用"_s, {{u"车牌号码"_s, u"京A1"_s}, {u"日期"_s, QDateTime(QDate(2024, 1, 2), QTime(0, 0))},
                                 {u"金额"_s, 1234.5}, {u"外购油量"_s, 3}, {u"经手人"_s, u"张三"_s}});
        const auto reg = f.fuelRegister();
        const QString path = f.db.folder() + u"/rows.csv"_s;
        writeText(path, (kFuelHeader + u"京A1,2024/1/2,\"1,234.50\",3,张三\r\n京Z9,2024-01-06,5,3,孙七\r\n"
                                       u"京A1,2024-01-07,6,3,周八\r\n"_s).toUtf8());
        frmimport *dialog = f.openImport(reg.get(), path);
        QVERIFY(dialog);
        if (plates)
            QTest::mouseClick(dialog->unknownPlatesBox(), Qt::LeftButton, {}, QPoint(5, 5));
        if (duplicates)
            QTest::mouseClick(dialog->duplicatesBox(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        QVERIFY2(f.log.lastText().startsWith(u"已导入 %1 行"_s.arg(added)), qPrintable(f.log.texts().join(u'\n')));
        QCOMPARE(f.count(u"燃料费用"_s), 1 + added);
        // The data module's fuel query shows the new rows as well as the table.
        QCOMPARE(f.data.qryfeefuel.recordCount(), 1 + added);
    }

    // A row the database refuses in the middle, and a cancel, leave the table as it was.
    void failureOrCancelLeavesNothing_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("refused row") << false;
        QTest::newRow("cancel") << true;
    }
    void failureOrCancelLeavesNothing()
    {
        QFETCH(bool, cancel);
        Fixture f;
        // A row the database itself refuses.
        if (TestDatabase::onServer())
            f.db.exec(u"alter table 燃料费用 add constraint refuse check (经手人 <> '拒')"_s);
        else
            f.db.exec(u"create trigger refuse before insert on 燃料费用 when new.经手人 = '拒' "
                      u"begin select raise(abort, 'refused'); end"_s);
        const auto reg = f.fuelRegister();
        const QString path = f.db.folder() + u"/rows.csv"_s;
        QString text = kFuelHeader;
        for (int i = 0; i < 10000; ++i)
            text += u"京A1,2024-01-02,%1,3,%2\r\n"_s.arg(i).arg(i == 6000 && !cancel ? u"拒"_s : u"张"_s);
        writeText(path, text.toUtf8());
        frmimport *dialog = f.openImport(reg.get(), path);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->checkButton(), Qt::LeftButton);
        QVERIFY(dialog->importer().problems().isEmpty());
        if (cancel) // pressed while the rows are being written
            QTimer::singleShot(0, dialog->cancelButton(), [dialog] { QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton); });
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        QVERIFY2(f.log.lastText().contains(cancel ? u"已取消，没有导入任何一行"_s : u"refuse"_s),
                 qPrintable(f.log.lastText()));
        // Not one row of the batch stays, though thousands before the refused one, or before the
        // cancel, were sent.
        QCOMPARE(f.count(u"燃料费用"_s), 0);
        // The dialog stays open after the failure or the cancel.
        QVERIFY(dialog->isVisible());
    }

    // Another desk writes a row equal to a sheet row between the check and the import:
    // the import refuses as a whole instead of writing a duplicate.
    void staleCheckIsRefused()
    {
        Fixture f;
        const auto reg = f.fuelRegister();
        const QString path = f.db.folder() + u"/rows.csv"_s;
        writeText(path, (kFuelHeader + u"京A1,2024-01-02,5,3,张三\r\n京A1,2024-01-03,6,3,李四\r\n"_s).toUtf8());
        frmimport *dialog = f.openImport(reg.get(), path);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->checkButton(), Qt::LeftButton);
        QVERIFY(dialog->importer().problems().isEmpty());
        // Writes a row equal to sheet row 3 directly, after the check and before the import. Its
        // date is day serial 45294 for 2024-01-03.
        f.db.exec(u"insert into 燃料费用 (车牌号码, 日期, 金额, 外购油量, 经手人) values ('京A1', %1, 6, 3, '李四')"_s
                      .arg(QDate(1899, 12, 30).daysTo(QDate(2024, 1, 3))));
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        QVERIFY2(f.log.lastText().contains(u"其他用户修改了数据（第 3 行）"_s), qPrintable(f.log.lastText()));
        // Only the row written by the other desk is there, because the import refuses as a whole.
        QCOMPARE(f.count(u"燃料费用"_s), 1);
    }

    // A plate column the titles do not name refuses to start until the user maps it.
    void unmappedPlateRefusesUntilMapped()
    {
        Fixture f;
        const auto reg = f.fuelRegister();
        const QString path = f.db.folder() + u"/rows.csv"_s;
        // A GBK-encoded, tab-separated file whose plate title is only 号码, so no box maps the plate
        // column by itself.
        QStringEncoder gbk("GBK");
        writeText(path, gbk.encode(u"号码\t日期\t金额\r\n京A1\t2024-01-02\t5\r\n"_s));
        frmimport *dialog = f.openImport(reg.get(), path);
        QVERIFY(dialog);
        QCOMPARE(dialog->mappingBox(0)->currentIndex(), 0);
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        QVERIFY2(f.log.lastText().contains(u"没有指定“车牌号码”列"_s), qPrintable(f.log.lastText()));
        QCOMPARE(f.count(u"燃料费用"_s), 0);
        // Maps column 0 by hand. The same file then imports its one row.
        dialog->mappingBox(0)->setCurrentIndex(dialog->mappingBox(0)->findText(u"车牌号码"_s));
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        QVERIFY2(f.log.lastText().startsWith(u"已导入 1 行"_s), qPrintable(f.log.lastText()));
    }

    // A clerk's file: plates with blanks and full-width characters are the registered ones,
    // an expense's date keeps no time of day, eight digits are a date, full-width digits a number.
    void clerksInput()
    {
        Fixture f;
        const auto reg = f.fuelRegister();
        const QString path = f.db.folder() + u"/clerk.csv"_s;
        // Row 2 has a leading blank, a time to drop and full-width digits. Row 3's full-width
        // plate folds to 京B2, registered by the Fixture; 20240401 is an eight-digit date, "1,000"
        // a grouped number and ３ a full-width digit.
        writeText(path, (kFuelHeader + u" 京A1,2024-03-31 14:30,１２３.４５,3,张三\r\n"
                                       u"\u3000京Ｂ２\u3000,20240401,\"1,000\",３,李四\r\n"_s).toUtf8());
        frmimport *dialog = f.openImport(reg.get(), path);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->checkButton(), Qt::LeftButton);
        QVERIFY2(dialog->importer().problems().isEmpty(), qPrintable(dialog->reportView()->toPlainText()));
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        QVERIFY2(f.log.lastText().startsWith(u"已导入 2 行"_s), qPrintable(f.log.texts().join(u'\n')));
        const QList<QVariantList> rows = f.rows(u"燃料费用"_s, {u"车牌号码"_s, u"日期"_s, u"金额"_s, u"外购油量"_s});
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], (QVariantList{u"京A1"_s, QDateTime(QDate(2024, 3, 31), QTime(0, 0)), 123.45, 3.0}));
        QCOMPARE(rows[1], (QVariantList{u"京B2"_s, QDateTime(QDate(2024, 4, 1), QTime(0, 0)), 1000.0, 3.0}));
        // As stored: whole day numbers.
        Dataset raw(&f.data.adoConn, u"raw"_s);
        // Stored dates are whole day numbers: 45382 for 2024-03-31 and 45383 for 2024-04-01. Any
        // time part would make the equality fail.
        raw.setSql(u"select count(*) from 燃料费用 where 日期 = %1 or 日期 = %2"_s.arg(dayOf(QDate(2024, 3, 31)))
                       .arg(dayOf(QDate(2024, 4, 1))));
        raw.open();
        QCOMPARE(raw.field(0).asFloat(), 2.0);

        // The trips' register marks its times of day, the dates stay dates.
        frmlcdj trips(f.data);
        // Describes the trips' table from its grid columns. Only the fields ending in 时间 are
        // marked as time of day.
        const ImportTarget t = describeTarget(f.data.adoConn, u"里程登记"_s, u"使用记录"_s, trips.grid()->columns());
        for (const char *field : {"发车时间", "截止时间", "发车日期", "截止日期"}) {
            const int c = t.columnOf(QString::fromUtf8(field));
            QVERIFY2(c >= 0, field);
            QCOMPARE(t.columns[c].timeOfDay, QString::fromUtf8(field).endsWith(u"时间"_s));
        }
    }

    // Repairs, washes and parking without their total column get the total their parts give,
    // as the editor computes it, and the report says so; a total that disagrees with its parts
    // is a warning, and the row goes in as the sheet has it. The expense totals count them.
    void totalsFollowFromTheirParts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QList<double>>("totals");
        QTest::addColumn<QStringList>("report");
        QTest::addColumn<int>("warnings");
        // Repair totals are the sum of the parts: 100 + 50.5 + 30 = 180.5, and 0.1 + 0.2 gives
        // 0.3.
        QTest::newRow("repairs without 合计")
            << int(FeeKind::Fix)
            << u"车牌号码,日期,零件名称1,金额1,金额2,工时费\r\n京A1,2024-01-02,轮胎,100,50.5,30\r\n京A1,2024-01-03,,0.1,0.2,\r\n"_s
            << QList<double>{180.5, 0.3} << QStringList{u"表中没有“合计”列：每行的合计按“金额1”至“工时费”之和算出。"_s}
            << 0;
        // A wash total is count × price: 3 × 12.5 = 37.5. A missing price gives 0.
        QTest::newRow("washes without 合计金额")
            << int(FeeKind::Wash) << u"车牌号码,日期,洗车次数,单价金额\r\n京A1,2024-01-02,3,12.5\r\n京A1,2024-01-03,2,\r\n"_s
            << QList<double>{37.5, 0}
            << QStringList{u"表中没有“合计金额”列：每行的合计金额按“洗车次数”×“单价金额”算出。"_s} << 0;
        // A parking total is count × price: 4 × 2.5 = 10.
        QTest::newRow("parking without 合计金额")
            << int(FeeKind::Parking) << u"车牌号码,日期,停车次数,单价金额\r\n京A1,2024-01-02,4,2.5\r\n"_s
            << QList<double>{10} << QStringList{u"每行的合计金额按“停车次数”×“单价金额”算出"_s} << 0;
        // 40 is kept although 3 × 12.5 = 37.5, giving one warning; 2 × 5 = 10 agrees; the empty
        // total is filled with 1 × 6 = 6.
        QTest::newRow("a total that disagrees")
            << int(FeeKind::Wash)
            << u"车牌号码,日期,洗车次数,单价金额,合计金额\r\n京A1,2024-01-02,3,12.5,40\r\n京A1,2024-01-03,2,5,10\r\n"
               u"京A1,2024-01-04,1,6,\r\n"_s
            << QList<double>{40, 10, 6}
            << QStringList{u"1 行的合计与各项算出的不符"_s,
                           u"警告：第 2 行，合计金额：表中为 40，按“洗车次数”×“单价金额”算出为 37.5，两者不符"_s,
                           u"1 行的“合计金额”是空的：已按“洗车次数”×“单价金额”算出。"_s}
            << 1;
        // 100 + 30 = 130 disagrees with 100, which is kept with a warning. The row with no parts
        // keeps its 55 without a warning.
        QTest::newRow("repair parts that disagree")
            << int(FeeKind::Fix) << u"车牌号码,日期,金额1,工时费,合计\r\n京A1,2024-01-02,100,30,100\r\n京A1,2024-01-03,,,55\r\n"_s
            << QList<double>{100, 55} << QStringList{u"警告：第 2 行，合计：表中为 100，按“金额1”至“工时费”之和算出为 130"_s}
            << 1;
    }
    void totalsFollowFromTheirParts()
    {
        QFETCH(int, kind);
        QFETCH(QString, sheet);
        QFETCH(QList<double>, totals);
        QFETCH(QStringList, report);
        QFETCH(int, warnings);
        Fixture f;
        // The kind's table and summed column tell where the stored totals are read back from.
        const FeeKindInfo &info = feeKind(FeeKind(kind));
        auto reg = std::make_unique<frmfeeregister>(f.data);
        addImportButton(*reg, f.data);
        reg->show();
        reg->tabs()->setCurrentIndex(kind);
        const QString path = f.db.folder() + u"/fees.csv"_s;
        writeText(path, sheet.toUtf8());
        frmimport *dialog = f.openImport(reg.get(), path);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->checkButton(), Qt::LeftButton);
        const QString shown = dialog->reportView()->toPlainText();
        for (const QString &line : report)
            QVERIFY2(shown.contains(line), qPrintable(line + u"\n"_s + shown));
        // Warnings are counted apart from errors. Since the error count is zero, the import goes
        // ahead.
        QCOMPARE(dialog->importer().mismatchRows(), warnings);
        QCOMPARE(dialog->importer().errorRows(), 0);
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        QVERIFY2(f.log.lastText().startsWith(u"已导入 %1 行"_s.arg(totals.size())), qPrintable(f.log.texts().join(u'\n')));
        QList<double> stored;
        for (const QVariantList &row : f.rows(info.table, {info.summedColumn}))
            stored << row.value(0).toDouble();
        QCOMPARE(stored, totals);

        double sum = 0;
        for (double t : totals)
            sum += t;
        // Rebuilds January's expense totals, which must add up the imported rows. For washes: 37.5
        // + 0 = 37.5 in the 费用合计 column named after the table.
        frmfeeall::rebuildTotals(f.data, QDate(2024, 1, 1), QDate(2024, 1, 31));
        Dataset all(&f.data.adoConn, u"all"_s);
        all.setSql(u"select sum(%1) from 费用合计"_s.arg(info.table));
        all.open();
        QCOMPARE(all.field(0).asFloat(), sum);
    }

    // A vehicle whose plate is registered already, or came in an earlier row of the sheet,
    // is its own category: reported, and left out unless the user includes it.
    void registeredVehiclesBothWays_data()
    {
        QTest::addColumn<bool>("include");
        QTest::addColumn<QStringList>("plates");
        QTest::newRow("left out") << false << QStringList{u"京A1"_s, u"京B2"_s, u"京C3"_s, u"京C4"_s};
        QTest::newRow("included") << true
                                  << QStringList{u"京A1"_s, u"京A1"_s, u"京B2"_s, u"京C3"_s, u"京C3"_s, u"京C4"_s};
    }
    void registeredVehiclesBothWays()
    {
        QFETCH(bool, include);
        QFETCH(QStringList, plates);
        Fixture f;
        frmcarsregister reg(f.data);
        addImportButton(reg, f.data);
        reg.show();
        const QString path = f.db.folder() + u"/cars.csv"_s;
        // Row 2 names 京A1, already registered. Rows 3 and 4 both give 京C3 once the blank is
        // trimmed, so row 4 repeats an earlier row. 京Ｃ４ folds to 京C4.
        writeText(path, u"车牌号码,车辆类型\r\n京A1,轿车\r\n 京C3,货车\r\n京C3,货车\r\n京Ｃ４,客车\r\n"_s.toUtf8());
        frmimport *dialog = f.openImport(&reg, path);
        QVERIFY(dialog);
        // The registered-vehicle box is shown for the car register.
        QVERIFY(dialog->registeredBox()->isVisible());
        if (include)
            QTest::mouseClick(dialog->registeredBox(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(dialog->checkButton(), Qt::LeftButton);
        // Rows 2 and 4 are the registered ones, whether or not they are included.
        QCOMPARE(dialog->importer().registeredRows(), 2);
        const QString shown = dialog->reportView()->toPlainText();
        for (const QString &line : {include ? u"2 行的车牌号码已登记过，也将导入。"_s : u"2 行的车牌号码已登记过，将跳过。"_s,
                                    u"第 2 行，车牌号码：车牌号码“京A1”已在车辆登记中"_s,
                                    u"第 4 行，车牌号码：车牌号码“京C3”在表中前面的行里已经有了"_s})
            QVERIFY2(shown.contains(line), qPrintable(line + u"\n"_s + shown));
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        // Left out, only the two 京C3 and 京C4 rows remain to import: rows 3 and 5. Included, all
        // four rows go in.
        QVERIFY2(f.log.lastText().startsWith(u"已导入 %1 行"_s.arg(include ? 4 : 2)), qPrintable(f.log.texts().join(u'\n')));
        QStringList stored;
        for (const QVariantList &row : f.rows(u"车辆登记"_s, {u"车牌号码"_s}))
            stored << row.value(0).toString();
        // Sorted, because stored order is not part of what is checked.
        stored.sort();
        QCOMPARE(stored, plates);
    }

    // The menu item asks for the list, opens its register on the kind's tab and starts the import there.
    void menuItemAsksForTheTarget()
    {
        Fixture f;
        // Registers the window factories that the main window and childReference rely on.
        provideWindows(f.data);
        MainWindowOptions options;
        // Keeps the main window from opening its start dialogs, which would be modal windows of
        // their own.
        options.startDialogs = false;
        frmmain main(options);
        main.show();
        const QString path = f.db.folder() + u"/rows.csv"_s;
        writeText(path, (kFuelHeader + u"京A1,2024-01-02,5,3,张三\r\n"_s).toUtf8());
        f.log.files << path;
        // Queued before the trigger so it runs inside the chooser's modal event loop: it selects
        // 燃料费用 and confirms. QVERIFY in the lambda returns only from the lambda.
        QTimer::singleShot(0, &main, [] {
            auto *chooser = qobject_cast<frmimporttarget *>(QApplication::activeModalWidget());
            QVERIFY(chooser);
            chooser->list()->setCurrentRow(int(frmimporttarget::targets().indexOf(u"燃料费用"_s)));
            QTest::mouseClick(button(chooser, u"确定"_s), Qt::LeftButton);
        });
        main.action(u"导入数据…"_s)->trigger();
        // Waits until the register opened through the menu exists as a child window.
        QTRY_VERIFY(childReference(u"frmfeeregister"_s));
        auto *reg = qobject_cast<frmfeeregister *>(childReference(u"frmfeeregister"_s).data());
        QCOMPARE(reg->tabs()->currentIndex(), int(FeeKind::Fuel));
        QTRY_VERIFY(reg->findChild<frmimport *>());
        // The dialog's title names the chosen target.
        QCOMPARE(reg->findChild<frmimport *>()->windowTitle(), u"导入数据 - 燃料费用"_s);
    }
};

// Creates the application object that the widgets need and runs every slot of ImportTest. The moc
// include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ImportTest)
#include "tst_import.moc"
