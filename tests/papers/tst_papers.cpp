#include "connection.h"
#include "datamodule.h"
#include "datagrid.h"
#include "editordialog.h"
#include "feekinds.h"
#include "frmaccident.h"
#include "frmviolations.h"
#include "frmcarsadd.h"
#include "frmcarsregister.h"
#include "frmclda.h"
#include "frmdriversregister.h"
#include "frmwarning.h"
#include "reminderpapers.h"
#include "paperlist.h"
#include "testsupport.h"
#include "windows.h"

#include <QDesktopServices>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Every byte value, zeros among them, in an order no text encoding keeps.
QByteArray noise(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(size);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// The files a clerk attaches, made in folder: a photo, a scanned page, a note, an empty file, raw bytes.
QString makeFile(const QString &folder, const QString &kind)
{
    const QString path = folder + QLatin1Char('/') + kind;
    if (kind.endsWith(QLatin1String(".jpg"))) {
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(QColor(0x30, 0x80, 0xC0));
        QPainter(&photo).fillRect(100, 100, 200, 150, Qt::yellow);
        photo.save(path, "JPG");
    } else if (kind.endsWith(QLatin1String(".pdf"))) {
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&pdf);
        painter.fillRect(QRect(0, 0, 2000, 3000), Qt::black);
        painter.drawText(QPoint(100, 4000), QStringLiteral("行驶证"));
    } else if (kind.endsWith(QLatin1String(".txt"))) {
        writeFile(path, QStringLiteral("保单号 12345\n").toUtf8());
    } else if (kind.endsWith(QLatin1String(".empty"))) {
        writeFile(path, QByteArray());
    } else {
        writeFile(path, noise(300 * 1024 + 7));
    }
    return path;
}

// Takes what the program hands to the desktop's viewer.
class Viewer : public QObject {
    Q_OBJECT
public:
    Viewer() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~Viewer() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

int rowsOfTable(Connection &conn, const QString &table)
{
    Statement st(conn.handle(), QStringLiteral("select count(*) from ") + table);
    st.step();
    return int(st.columnInt64(0));
}

struct Fixture {
    TestDatabase db;
    PromptLog log;
    frmdata data;
    QTemporaryDir files;
    Fixture()
    {
        db.exec(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A00001'), ('京A00002')"));
        db.exec(QStringLiteral("insert into 驾驶人员 (姓名) values ('张伟'), ('李娜')"));
        db.exec(QStringLiteral("insert into 维修费用 (日期, 车牌号码, 合计) values (45000, '京A00001', 10), (45001, '京A00002', 20)"));
        db.exec(QStringLiteral("insert into 事故管理 (车牌号码, 发生地点) values ('京A00001', '东门'), ('京A00002', '西门')"));
        db.exec(QStringLiteral("insert into 违章登记 (发生时间, 车牌号码, 地点, 处理状态) values "
                               "(45000.5, '京A00001', '东门', '未处理'), (45001.5, '京A00002', '西门', '已处理')"));
        papers::setAdder(QStringLiteral("管理员"));
        for (Dataset *ds : {&data.qryCars, &data.qrydrivers, &data.qryfeefix, &data.qryaccident})
            if (ds->isOpen())
                ds->refresh();
    }
};

// Opens a record's editor as a clerk does ("修改" on its row) and runs steps on the papers it shows.
using Steps = std::function<void(PaperList &)>;
using Opener = std::function<void(frmdata &, int row, const Steps &)>;

void whenShown(const Steps &steps)
{
    QTimer::singleShot(0, [steps] {
        auto *editor = qobject_cast<EditorDialog *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        auto *list = editor->findChild<PaperList *>();
        QVERIFY(list);
        QVERIFY(list->isVisible());
        steps(*list);
        if (editor->isVisible())
            editor->reject();
    });
}

template <typename Register>
Opener throughRegister(Dataset frmdata::*dataset)
{
    return [dataset](frmdata &data, int row, const Steps &steps) {
        Register reg(data);
        reg.show();
        (data.*dataset).moveTo(row);
        whenShown(steps);
        click(&reg, QStringLiteral("修改"));
    };
}

Opener throughViolations()
{
    return [](frmdata &data, int row, const Steps &steps) {
        frmviolations reg(data);
        reg.show();
        reg.rows().moveTo(row);
        whenShown(steps);
        click(&reg, QStringLiteral("修改"));
    };
}

Opener throughFeeKind(const QString &table)
{
    return [table](frmdata &data, int row, const Steps &steps) {
        const FeeKindInfo *kind = findFeeKind(table);
        QVERIFY(kind);
        Dataset &ds = kind->datasetOf(data);
        if (!ds.isOpen())
            ds.open();
        ds.moveTo(row);
        whenShown(steps);
        kind->openEditor(data, EditorDialog::Mode::Edit, nullptr);
    };
}

// Adds a file through the add button and its file dialog, and waits until it is stored.
void addThroughButton(PromptLog &log, PaperList &list, const QString &path)
{
    log.files << path;
    click(list.addButton());
    QVERIFY(waitForJobs(&list));
}

} // namespace

class PapersTest : public QObject {
    Q_OBJECT
private slots:
    // A paper added to one record of each kind belongs to that record alone, and stays after
    // the editor is closed and opened again.
    void eachEditorKeepsItsRecordsPapers_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::newRow("vehicle") << throughRegister<frmcarsregister>(&frmdata::qryCars);
        QTest::newRow("driver") << throughRegister<frmdriversregister>(&frmdata::qrydrivers);
        QTest::newRow("expense") << throughFeeKind(QStringLiteral("维修费用"));
        QTest::newRow("accident") << throughRegister<frmaccident>(&frmdata::qryaccident);
        QTest::newRow("violation") << throughViolations();
    }
    void eachEditorKeepsItsRecordsPapers()
    {
        QFETCH(Opener, open);
        Fixture f;
        const QString note = makeFile(f.files.path(), QStringLiteral("保单.txt"));
        open(f.data, 1, [&](PaperList &list) {
            QCOMPARE(list.view()->count(), 0);
            QVERIFY(list.addButton()->isEnabled());
            addThroughButton(f.log, list, note);
            QCOMPARE(list.view()->count(), 1);
        });
        QVERIFY(f.log.shown.isEmpty());
        open(f.data, 0, [](PaperList &list) { QCOMPARE(list.view()->count(), 0); });
        open(f.data, 1, [](PaperList &list) {
            QCOMPARE(list.view()->count(), 1);
            QVERIFY(list.view()->item(0)->text().startsWith(QStringLiteral("保单.txt")));
        });
    }

    // 车辆档案 lists the papers of the vehicle it shows: those added in its editor, and those
    // added in the file itself belong to the vehicle as well.
    void vehicleFileListsTheVehiclesPapers()
    {
        Fixture f;
        const QString policy = makeFile(f.files.path(), QStringLiteral("保单.txt"));
        const QString licence = makeFile(f.files.path(), QStringLiteral("行驶证.pdf"));
        throughRegister<frmcarsregister>(&frmdata::qryCars)(f.data, 1, [&](PaperList &list) {
            addThroughButton(f.log, list, policy);
        });
        frmclda file(f.data);
        file.resize(1400, 900);
        file.show();
        const auto choose = [&](const QString &plate) {
            typeKeys(file.plateBox(), plate);
            QTest::keyClick(file.plateBox()->lineEdit(), Qt::Key_Return);
            QVERIFY(waitForJobs(&file));
        };
        choose(QStringLiteral("京A00002"));
        QVERIFY(file.papers()->isVisible());
        QCOMPARE(file.papers()->view()->count(), 1);
        QVERIFY(file.papers()->view()->item(0)->text().startsWith(QStringLiteral("保单.txt")));
        addThroughButton(f.log, *file.papers(), licence);
        QCOMPARE(file.papers()->view()->count(), 2);
        choose(QStringLiteral("京A00001"));
        QCOMPARE(file.papers()->view()->count(), 0);
        throughRegister<frmcarsregister>(&frmdata::qryCars)(f.data, 1, [](PaperList &list) {
            QCOMPARE(list.view()->count(), 2);
        });
        QCOMPARE(f.log.texts(), QStringList());
    }

    // A reminder points at one of its vehicle's papers: chosen in 相关附件, shown there again at
    // the next opening, cleared on request, and gone with the paper when that is removed.
    void reminderPointsAtAPaper()
    {
        Fixture f;
        f.db.exec(QStringLiteral("insert into warning (orderID, warningItem, carID, expiretime) values "
                                 "('01', '保险费提醒', '京A00002', 46000), ('02', '年审提醒', '京A00001', 46000)"));
        const papers::Owner vehicle{QStringLiteral("车辆登记"), QStringLiteral("京A00002")};
        for (const QString &name : {QStringLiteral("行驶证.pdf"), QStringLiteral("保单.txt")})
            papers::add(f.data.adoConn.handle(), vehicle, papers::readFile(makeFile(f.files.path(), name)), QString());
        QMdiArea area;
        area.resize(1100, 700);
        area.show();
        auto *w = new frmwarning(f.data);
        area.addSubWindow(w)->showMaximized();
        QApplication::setActiveWindow(&area);
        w->grid()->view()->setFocus();

        const auto inDialog = [&](int reminderRow, const std::function<void(ReminderPapers &)> &steps) {
            QTableView *view = w->grid()->view();
            const QRect cell = view->visualRect(view->model()->index(reminderRow, 1));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            QTimer::singleShot(0, [steps] {
                auto *dialog = qobject_cast<ReminderPapers *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                steps(*dialog);
                if (dialog->isVisible())
                    dialog->reject();
            });
            click(w->button(QStringLiteral("相关附件")));
        };
        inDialog(0, [&](ReminderPapers &d) {
            QCOMPARE(d.list()->view()->count(), 2);
            QCOMPARE(d.linked()->text(), QStringLiteral("这条提醒还没有关联附件。"));
            d.list()->view()->setCurrentRow(1);
            click(d.linkButton());
            QCOMPARE(d.linked()->text(), QStringLiteral("这条提醒关联的附件：保单.txt"));
        });
        inDialog(1, [&](ReminderPapers &d) {
            // The other reminder, of another vehicle: none of these papers.
            QCOMPARE(d.list()->view()->count(), 0);
            QCOMPARE(d.linked()->text(), QStringLiteral("这条提醒还没有关联附件。"));
        });
        inDialog(0, [&](ReminderPapers &d) {
            QCOMPARE(d.linked()->text(), QStringLiteral("这条提醒关联的附件：保单.txt"));
            QCOMPARE(d.list()->view()->currentRow(), 1);
            click(d.unlinkButton());
            QCOMPARE(d.linked()->text(), QStringLiteral("这条提醒还没有关联附件。"));
            d.list()->view()->setCurrentRow(0);
            click(d.linkButton());
            QCOMPARE(d.linked()->text(), QStringLiteral("这条提醒关联的附件：行驶证.pdf"));
            // The paper removed: the reminder points at nothing.
            d.list()->view()->setCurrentRow(0);
            f.log.answers << prompts::Answer::Yes;
            click(d.list()->removeButton());
            QCOMPARE(d.linked()->text(), QStringLiteral("这条提醒还没有关联附件。"));
        });
        QCOMPARE(rowsOfTable(f.data.adoConn, QStringLiteral("提醒附件")), 0);
    }

    // A vehicle given a new plate in its editor keeps its papers; one whose change is
    // cancelled keeps them under the plate it still has.
    void papersFollowANewPlate_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("saved") << true;
        QTest::newRow("cancelled") << false;
    }
    void papersFollowANewPlate()
    {
        QFETCH(bool, saved);
        Fixture f;
        const QString note = makeFile(f.files.path(), QStringLiteral("保单.txt"));
        throughRegister<frmcarsregister>(&frmdata::qryCars)(f.data, 0, [&](PaperList &list) {
            addThroughButton(f.log, list, note);
            auto *editor = qobject_cast<frmcarsadd *>(list.window());
            QVERIFY(editor);
            typeKeys(editor->control(QStringLiteral("车牌号码")), QStringLiteral("京B00009"));
            click(saved ? editor->saveButton() : editor->cancelButton());
        });
        QCOMPARE(f.log.texts(), QStringList());
        const QString plate = saved ? QStringLiteral("京B00009") : QStringLiteral("京A00001");
        Statement st(f.data.adoConn.handle(), QStringLiteral("select 归属键 from 附件"));
        QVERIFY(st.step());
        QCOMPARE(st.columnText(0), plate);
        throughRegister<frmcarsregister>(&frmdata::qryCars)(f.data, 0, [&](PaperList &list) {
            QCOMPARE(list.owner().key, plate);
            QCOMPARE(list.view()->count(), 1);
        });
    }

    // A database that lacks the papers' tables (a server not yet brought up to this version):
    // the editors open and save without a message, the papers part says what to do.
    void databaseWithoutPaperTables()
    {
        Fixture f;
        f.db.exec(QStringLiteral("drop table 附件"));
        throughRegister<frmcarsregister>(&frmdata::qryCars)(f.data, 0, [&](PaperList &list) {
            QCOMPARE(list.view()->count(), 0);
            QVERIFY(!list.addButton()->isEnabled());
            QVERIFY(list.findChild<QLabel *>()->text().contains(QStringLiteral("makedb --server")));
            auto *editor = qobject_cast<frmcarsadd *>(list.window());
            typeKeys(editor->control(QStringLiteral("车辆类型")), QStringLiteral("货车"));
            click(editor->saveButton());
        });
        QCOMPARE(f.log.texts(), QStringList());
        Statement st(f.data.adoConn.handle(), QStringLiteral("select 车辆类型 from 车辆登记 where 车牌号码 = '京A00001'"));
        QVERIFY(st.step());
        QCOMPARE(st.columnText(0), QStringLiteral("货车"));
    }

    // A deleted record takes its papers along: the next record the file numbers the same way
    // starts without them. A vehicle's papers stay with its plate.
    void deletedRecordsTakeTheirPapers_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::addColumn<bool>("kept");
        QTest::newRow("expense") << throughFeeKind(QStringLiteral("维修费用")) << false;
        QTest::newRow("driver") << throughRegister<frmdriversregister>(&frmdata::qrydrivers) << false;
        QTest::newRow("accident") << throughRegister<frmaccident>(&frmdata::qryaccident) << false;
        QTest::newRow("vehicle") << throughRegister<frmcarsregister>(&frmdata::qryCars) << true;
    }
    void deletedRecordsTakeTheirPapers()
    {
        QFETCH(Opener, open);
        QFETCH(bool, kept);
        Fixture f;
        provideWindows(f.data);
        const QString note = makeFile(f.files.path(), QStringLiteral("发票.txt"));
        open(f.data, 1, [&](PaperList &list) { addThroughButton(f.log, list, note); });
        // The last record deleted as a clerk does (its row chosen, the deletion confirmed), then a new one added.
        open(f.data, 1, [&](PaperList &list) {
            QCOMPARE(list.view()->count(), 1);
            auto *editor = qobject_cast<EditorDialog *>(list.window());
            Dataset *records = editor->dataset();
            editor->reject();
            records->remove();
            records->append();
            records->post();
        });
        QCOMPARE(rowsOfTable(f.data.adoConn, QStringLiteral("附件")), kept ? 1 : 0);
        QCOMPARE(rowsOfTable(f.data.adoConn, QStringLiteral("附件内容")), kept ? 1 : 0);
        open(f.data, 1, [&](PaperList &list) { QCOMPARE(list.view()->count(), 0); });
    }

    // A record being added has no papers yet and takes none until it is saved.
    void newRecordTakesPapersOnceSaved()
    {
        Fixture f;
        frmcarsregister reg(f.data);
        reg.show();
        whenShown([](PaperList &list) {
            QVERIFY(!list.addButton()->isEnabled());
            QVERIFY(!list.acceptDrops() || !list.owner().valid());
            QCOMPARE(list.findChild<QLabel *>()->text(), QStringLiteral("记录保存后才能添加附件。"));
        });
        click(&reg, QStringLiteral("添加"));
    }

    // Each kind of file is stored byte for byte, shown with its thumbnail where it has one,
    // handed to the desktop's viewer under its own name with the same bytes, and removed
    // only when the question is answered yes.
    void addShowOpenRemove_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("thumbnail"); // empty: the file's plain icon
        QTest::addColumn<QColor>("corner");   // the thumbnail's top left corner
        QTest::newRow("photo") << "事故照片.jpg" << QSize(96, 72) << QColor(0x30, 0x80, 0xC0);
        QTest::newRow("pdf's first page") << "行驶证.pdf" << QSize(68, 96) << QColor(Qt::black);
        QTest::newRow("text") << "保单.txt" << QSize() << QColor();
        QTest::newRow("empty file") << "空白.empty" << QSize() << QColor();
        QTest::newRow("raw bytes with zeros") << "发票.bin" << QSize() << QColor();
    }
    void addShowOpenRemove()
    {
        QFETCH(QString, name);
        QFETCH(QSize, thumbnail);
        QFETCH(QColor, corner);
        Fixture f;
        const QString path = makeFile(f.files.path(), name);
        const QByteArray original = bytesOf(path);
        Viewer viewer;
        throughRegister<frmcarsregister>(&frmdata::qryCars)(f.data, 0, [&](PaperList &list) {
            QVERIFY(list.findChild<QLabel *>()->text().contains(QStringLiteral("20 MB")));
            addThroughButton(f.log, list, path);
            QCOMPARE(f.log.texts(), QStringList());
            QCOMPARE(list.view()->count(), 1);
            const papers::Paper &paper = list.shown().front();
            QCOMPARE(paper.name, name);
            QCOMPARE(paper.size, original.size());
            QCOMPARE(paper.addedBy, QStringLiteral("管理员"));
            QVERIFY(qAbs(paper.added.secsTo(QDateTime::currentDateTime())) < 60);
            const QImage picture = QImage::fromData(paper.thumbnail);
            QVERIFY2(qAbs(picture.width() - thumbnail.width()) <= 1 && qAbs(picture.height() - thumbnail.height()) <= 1,
                     qPrintable(QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height())));
            if (corner.isValid()) {
                const QColor seen = picture.pixelColor(3, 3);
                QVERIFY2(qAbs(seen.red() - corner.red()) + qAbs(seen.green() - corner.green()) + qAbs(seen.blue() - corner.blue()) < 40,
                         qPrintable(seen.name()));
            }

            // Opened: the viewer gets a file of the paper's name and bytes.
            list.view()->setCurrentRow(0);
            click(list.openButton());
            QCOMPARE(viewer.opened.size(), 1);
            const QString opened = viewer.opened.first().toLocalFile();
            QCOMPARE(QFileInfo(opened).fileName(), name);
            QCOMPARE(bytesOf(opened), original);

            // "否" keeps it, "是" removes it and its bytes.
            f.log.answers << prompts::Answer::No << prompts::Answer::Yes;
            click(list.removeButton());
            QCOMPARE(f.log.lastText(), QStringLiteral("确实要删除附件“%1”吗？").arg(name));
            QCOMPARE(list.view()->count(), 1);
            click(list.removeButton());
            QCOMPARE(list.view()->count(), 0);
        });
        QCOMPARE(rowsOfTable(f.data.adoConn, QStringLiteral("附件")), 0);
        QCOMPARE(rowsOfTable(f.data.adoConn, QStringLiteral("附件内容")), 0);
    }

    // Files dropped on the list are added together; files beyond the limit are refused with a
    // message that names them, and the others still go in.
    void droppedFilesAndTheLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("taken");
        QTest::newRow("at the limit") << papers::MaxBytes << true;
        QTest::newRow("one byte beyond") << papers::MaxBytes + 1 << false;
    }
    void droppedFilesAndTheLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, taken);
        Fixture f;
        const QString big = f.files.path() + QStringLiteral("/扫描件.tif");
        {
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size));
        }
        const QString small = makeFile(f.files.path(), QStringLiteral("发票.bin"));
        throughRegister<frmcarsregister>(&frmdata::qryCars)(f.data, 0, [&](PaperList &list) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(big), QUrl::fromLocalFile(small)});
            QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&list, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&list, &drop);
            QVERIFY(waitForJobs(&list, 60000));
            QCOMPARE(list.view()->count(), taken ? 2 : 1);
            if (taken) {
                QCOMPARE(f.log.texts(), QStringList());
            } else {
                QCOMPARE(f.log.texts(),
                         QStringList{QStringLiteral("文件“扫描件.tif”有 20.0 MB，超过了每个附件 20 MB 的限制，没有添加。")});
                QCOMPARE(f.log.shown.last().icon, prompts::Icon::Warning);
            }
            QCOMPARE(list.shown().back().name, QStringLiteral("发票.bin"));
        });
        Statement st(f.data.adoConn.handle(),
                     QStringLiteral("select 附件.文件名, 附件.大小, 附件内容.内容 from 附件 join 附件内容 on 附件编号 = 编号 "
                                    "order by 编号"));
        QVERIFY(st.step());
        if (taken) {
            QCOMPARE(st.columnText(0), QStringLiteral("扫描件.tif"));
            QCOMPARE(st.columnBlob(2), QByteArray(int(size), '\0'));
            QVERIFY(st.step());
        }
        QCOMPARE(st.columnText(0), QStringLiteral("发票.bin"));
        QCOMPARE(st.columnBlob(2), bytesOf(small));
        QVERIFY(!st.step());
    }

    // Two desks add papers to the same record at the same moment: every paper is there once,
    // under a number of its own, with its own bytes, and each desk's list shows them all.
    void twoDesksAddingAtOnce()
    {
        Fixture f;
        Connection other(QStringLiteral("other"));
        other.setConnectionString(f.data.adoConn.connectionString()); // on the server too, as database.conf says
        other.open();
        const papers::Owner owner{QStringLiteral("车辆登记"), QStringLiteral("京A00001")};
        PaperList one(f.data.adoConn), two(other);
        one.setOwner(owner);
        two.setOwner(owner);
        QStringList first, second;
        QHash<QString, QByteArray> expected;
        for (int i = 0; i < 6; ++i) {
            QDir().mkpath(f.files.path() + QStringLiteral("/%1").arg(i));
            const QString path = makeFile(f.files.path() + QStringLiteral("/%1").arg(i), QStringLiteral("扫描%1.bin").arg(i));
            writeFile(path, noise(50 * 1024 + i));
            expected.insert(QFileInfo(path).fileName(), bytesOf(path));
            (i % 2 ? second : first) << path;
        }
        one.addFiles(first);
        two.addFiles(second);
        QVERIFY(waitForJobs(&one, 60000));
        QVERIFY(waitForJobs(&two, 60000));
        QCOMPARE(f.log.texts(), QStringList());
        one.reload();
        QCOMPARE(one.view()->count(), 6);
        QCOMPARE(two.view()->count() >= 3, true);
        two.reload();
        QCOMPARE(two.view()->count(), 6);
        QSet<qint64> ids;
        for (const papers::Paper &p : one.shown()) {
            ids.insert(p.id);
            QCOMPARE(papers::contents(other.handle(), p.id), expected.value(p.name));
        }
        QCOMPARE(ids.size(), 6);
    }
};

QTEST_MAIN(PapersTest)
#include "tst_papers.moc"
