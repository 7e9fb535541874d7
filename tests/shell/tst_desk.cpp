// A clerk's day with the program: messages in Chinese, a desk that is remembered,
// files where people look, the keyboard, the guide, and no request to any address
// nobody has set.
#include "backupfrm.h"
#include "datagrid.h"
#include "datamodule.h"
#include "editordialog.h"
#include "feekinds.h"
#include "frmfeequery.h"
#include "frmfeeregister.h"
#include "frmhelp.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "l10n.h"
#include "mnemonics.h"
#include "program.h"
#include "prompts.h"
#include "registerfilter.h"
#include "settings.h"
#include "testsupport.h"
#include "userstore.h"
#include "windows.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Latin letters in a text once the given parts (paths, plates) are taken out.
bool hasLatinLetters(QString text, const QStringList &parts = {})
{
    for (const QString &p : parts)
        text.remove(p);
    return text.contains(QRegularExpression(u"[A-Za-z]"_s));
}

MainWindowOptions quiet()
{
    MainWindowOptions o;
    o.startDialogs = false;
    o.upgrade.automaticDelayMs = -1;
    return o;
}

template <class T>
T *child(const QString &form)
{
    return qobject_cast<T *>(childReference(form).data());
}

// The class of the next modal dialog and, for an editor, its mode; the dialog is closed.
struct ModalSeen {
    QString className;
    int mode = -1;
};
void closeNextModal(ModalSeen *seen)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, seen] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        seen->className = QString::fromLatin1(modal->metaObject()->className());
        if (auto *editor = qobject_cast<EditorDialog *>(modal))
            seen->mode = int(editor->mode());
        modal->close();
    });
    timer->start();
}

// A key on a list's grid that opens a modal window: its class and editor mode, once it has
// been closed and the main window has the keyboard again.
ModalSeen modalOnKey(frmmain &main, QTableView *view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    ModalSeen seen;
    closeNextModal(&seen);
    QTest::keyClick(view, Qt::Key(key), modifiers);
    if (!QTest::qWaitFor([&] { return !seen.className.isEmpty(); }))
        qWarning("no modal window opened");
    // The dialog took the activation with it.
    main.activateWindow();
    if (!QTest::qWaitForWindowActive(&main))
        qWarning("the main window is not active");
    view->setFocus();
    return seen;
}

// Two vehicles, so that the register has rows to act on.
struct Desk {
    TestDatabase db;
    PromptLog log;
    frmdata data;
    Desk()
    {
        for (const char *plate : {"京A1", "京B2"})
            data.adoConn.execute(u"insert into 车辆登记 (车牌号码) values (:p)"_s, {{u"p"_s, QString::fromUtf8(plate)}});
        data.qryCars.refresh();
        provideWindows(data);
        program::setEndHandler([] {});
    }
    ~Desk() { program::setEndHandler({}); }
};

// Opens a window from its menu item and gives the main window the keyboard again: the
// wait window shown while a list opens takes the activation with it.
QWidget *openByItem(frmmain &main, const QString &item, const QString &form)
{
    main.action(item)->trigger();
    main.activateWindow();
    if (!QTest::qWaitForWindowActive(&main))
        qWarning("the main window is not active");
    return childReference(form);
}

QList<int> widths(const QHeaderView *h)
{
    QList<int> out;
    for (int i = 0; i < h->count(); ++i)
        out << h->sectionSize(i);
    return out;
}

} // namespace

class DeskTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // As the program starts: its own catalogue beside Qt's, whatever the locale.
        QCOMPARE(qgetenv("LANG"), QByteArray("C"));
        l10n::install();
        describeWindows(); // the menus and toolbar before a test gives the windows
    }

    void init()
    {
        settings::reload();
        QFile::remove(settings::filePath());
        QFile::remove(settings::filePath() + u".damaged"_s);
    }

    // ---------------------------------------------------------------- the window registry

    // Every place of every row of the registry, chosen as a user does (the menu item, the
    // toolbar button's main part, the drop-down item), opens the row's window with its
    // caption, the way its row says.
    void everyItemOpensItsWindow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("place");
        const QList<WindowRow> &rows = windowRegistry();
        for (int r = 0; r < rows.size(); ++r) {
            // The feedback page needs the browser's own settings: it has a test of its own.
            if (rows[r].form.isEmpty() || rows[r].form == u"frmAdvice")
                continue;
            for (int p = 0; p < rows[r].places.size(); ++p) {
                const Place &place = rows[r].places[p];
                const char *kind = place.kind == Place::Menu ? "menu" : place.kind == Place::Button ? "button" : "drop-down";
                QTest::addRow("%s in %s %s", qPrintable(rows[r].item), kind, qPrintable(place.name)) << r << p;
            }
        }
    }
    void everyItemOpensItsWindow()
    {
        QFETCH(int, row);
        QFETCH(int, place);
        const WindowRow &w = windowRegistry()[row];
        const Place &where = w.places[place];
        Desk d;
        frmmain main(quiet());
        main.setUser({u"管理员"_s, true}); // "用户管理" is for administrators
        main.resize(1200, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        const bool modal = w.opening == Opening::Modal || w.opening == Opening::ModalPlaced;
        ModalSeen seen;
        QString modalCaption;
        if (modal) {
            // The dialog is seen while it runs, under the program-wide reference of its form.
            auto *timer = new QTimer(&main);
            timer->setInterval(10);
            QObject::connect(timer, &QTimer::timeout, [&, timer] {
                QWidget *dialog = QApplication::activeModalWidget();
                if (!dialog)
                    return;
                timer->stop();
                seen.className = QString::fromLatin1(dialog->metaObject()->className());
                modalCaption = childReference(w.form) == dialog ? dialog->windowTitle() : u"(not referenced)"_s;
                dialog->close();
            });
            timer->start();
        }
        QAction *action = main.action(w.item);
        QVERIFY(action && action->isEnabled());
        switch (where.kind) {
        case Place::Menu: {
            QMenu *menu = nullptr;
            for (QAction *top : main.menuBar()->actions())
                if (menuCaption(top->text()) == where.name)
                    menu = top->menu();
            QVERIFY(menu && menu->actions().contains(action));
            QVERIFY(chooseMenuItem(menu, action, &main));
            break;
        }
        case Place::Button: {
            QToolButton *b = main.toolButton(where.name);
            QVERIFY(b && b->isEnabled());
            // The main part of a split button, away from its arrow.
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 3, b->height() / 2));
            break;
        }
        case Place::DropDown: {
            QToolButton *b = main.toolButton(where.name);
            QVERIFY(b && b->menu() && b->menu()->actions().contains(action));
            QVERIFY(chooseMenuItem(b->menu(), action, &main));
            break;
        }
        }

        if (modal) {
            QTRY_COMPARE(seen.className, w.form);
            QCOMPARE(modalCaption, w.caption);
            QTRY_VERIFY(!childReference(w.form)); // freed when it closed
            QCOMPARE(main.tabBar()->count(), 0);
            return;
        }
        QWidget *form = childReference(w.form);
        QVERIFY2(form, qPrintable(d.log.texts().join(u'\n')));
        QCOMPARE(QString::fromLatin1(form->metaObject()->className()), w.form);
        QCOMPARE(form->windowTitle(), w.caption);
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), form);
        if (w.opening == Opening::Untabbed) {
            QCOMPARE(main.tabBar()->count(), 0);
        } else {
            QCOMPARE(main.tabBar()->count(), 1);
            QCOMPARE(main.tabBar()->tabText(0), w.caption);
        }
        QVERIFY2(d.log.shown.isEmpty(), qPrintable(d.log.texts().join(u'\n')));
        main.mdiArea()->closeAllSubWindows();
        QTRY_VERIFY(!childReference(w.form));
    }

    // Alt and the key of an item choose it in its open menu: no two items of a menu share one.
    void keysAreUniqueInEveryMenu()
    {
        frmmain main(quiet());
        QList<QMenu *> menus;
        for (QAction *top : main.menuBar()->actions())
            menus << top->menu();
        for (const ToolbarButton &b : toolbarRegistry())
            if (QMenu *menu = main.toolButton(b.caption)->menu())
                menus << menu;
        static const QRegularExpression key(u"\\(&(.)\\)"_s);
        for (QMenu *menu : menus) {
            QStringList keys;
            for (QAction *a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                const QString k = key.match(a->text()).captured(1);
                QVERIFY2(!k.isEmpty() && !keys.contains(k), qPrintable(a->text()));
                keys << k;
            }
        }
        QCOMPARE(menus.size(), 4 + 4);
    }

    // The README's key to the form names says what the registry's glosses say.
    void theReadmeKeysEveryForm()
    {
        QFile readme(QStringLiteral(README_FILE));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        for (const WindowRow &w : windowRegistry()) {
            if (w.form.isEmpty())
                continue;
            const QString line = u"| `%1` | %2 |"_s.arg(w.form, QString::fromUtf8(w.gloss));
            QVERIFY2(text.contains(line), qPrintable(line));
        }
    }

    // ---------------------------------------------------------------- messages

    void dataLayerMessagesReadChinese()
    {
        Desk d;
        frmmain main(quiet());
        main.show();
        // A title click in the expense query before any query: the lists are closed.
        main.action(u"费用查询"_s)->trigger();
        auto *query = child<frmfeeQuery>(u"frmfeeQuery"_s);
        QVERIFY(query);
        clickTitle(query->grid(0), 0);
        QCOMPARE(d.log.lastText(), u"数据集已关闭，无法执行此操作"_s);

        // An export into a folder that cannot be written to.
        main.action(u"车辆登记"_s)->trigger();
        QWidget *cars = childReference(u"frmcarsregister"_s);
        QVERIFY(cars);
        const QString target = u"/proc/vizuvu-no-such-folder/车辆"_s;
        d.log.files << target;
        QTest::mouseClick(button(cars, u"保存成Excel"_s), Qt::LeftButton);
        const QString text = d.log.lastText();
        QVERIFY2(text.startsWith(u"无法写入文件“"_s), qPrintable(text));
        QVERIFY2(!hasLatinLetters(text, {target + u".xls"_s}), qPrintable(text));
    }

    void translatedTextsKeepTheirPlaceholders_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("argument");
        QTest::newRow("number") << u"DbError"_s << u"'%1' is not a valid floating point value"_s << u"12,x"_s;
        QTest::newRow("date") << u"DbError"_s << u"'%1' is not a valid date"_s << u"2024-13-40"_s;
        QTest::newRow("lock") << u"DbError"_s << u"Could not update; currently locked by another user."_s << QString();
        QTest::newRow("stale row") << u"DbError"_s
                                   << u"Row cannot be located for updating. Some values may have been changed since it was last read."_s
                                   << QString();
        QTest::newRow("empty") << u"DbError"_s << u"Cannot perform this operation on an empty dataset"_s << QString();
        QTest::newRow("system") << u"SystemText"_s << u"Permission denied"_s << QString();
        QTest::newRow("sqlite") << u"SystemText"_s << u"database is locked"_s << QString();
    }
    void translatedTextsKeepTheirPlaceholders()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, argument);
        const QString chinese = QCoreApplication::translate(context.toLatin1(), source.toUtf8());
        QVERIFY2(chinese != source, qPrintable(source));
        const QString filled = source.contains(u"%1"_s) ? chinese.arg(argument) : chinese;
        QVERIFY(!hasLatinLetters(filled, {argument}));
        if (!argument.isEmpty())
            QVERIFY(filled.contains(argument));
    }

    // SQLite's texts: what failed stays, and the missing-table text the start-up looks for
    // is never translated.
    void systemTextsKeepWhatFailed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << u"database is locked"_s << u"数据库已被锁定"_s;
        QTest::newRow("with what failed") << u"UNIQUE constraint failed: 车辆登记.车牌号码"_s << u"违反唯一约束：车辆登记.车牌号码"_s;
        QTest::newRow("missing table") << u"no such table: 车辆登记"_s << u"no such table: 车辆登记"_s;
        QTest::newRow("unknown") << u"something else: x"_s << u"something else: x"_s;
    }
    void systemTextsKeepWhatFailed()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(l10n::systemText(text), shown);
    }

    // ---------------------------------------------------------------- the desk

    void aNewDeskHasTheStartingLayout()
    {
        Desk d;
        frmmain main(quiet());
        QVERIFY(main.windowState() & Qt::WindowMaximized);
        main.show();
        main.action(u"车辆登记"_s)->trigger();
        auto *grid = childReference(u"frmcarsregister"_s)->findChild<DataGrid *>();
        QList<int> given;
        for (const GridColumn &c : grid->columns())
            given << c.width;
        QCOMPARE(widths(grid->view()->horizontalHeader()), given);
    }

    void theDeskSurvivesARestart()
    {
        Desk d;
        QList<int> expected;
        QString firstCaption;
        {
            frmmain main(quiet());
            main.show();
            main.setWindowState(Qt::WindowNoState);
            main.setGeometry(40, 50, 900, 640);
            QVERIFY(QTest::qWaitForWindowActive(&main));
            auto *grid = openByItem(main, u"车辆登记"_s, u"frmcarsregister"_s)->findChild<DataGrid *>();
            grid->view()->setFocus();
            QHeaderView *header = grid->view()->horizontalHeader();
            header->resizeSection(1, 233);
            header->moveSection(2, 0);
            firstCaption = grid->columns()[2].caption();
            expected = widths(header);
            // Ctrl+W closes the register; the program's end saves the main window.
            QTest::keyClick(grid->view(), Qt::Key_W, Qt::ControlModifier);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!childReference(u"frmcarsregister"_s));
            main.close();
        }
        settings::sync();
        settings::reload();

        frmmain main(quiet());
        QVERIFY(!(main.windowState() & Qt::WindowMaximized));
        QCOMPARE(main.size(), QSize(900, 640));
        main.show();
        main.action(u"车辆登记"_s)->trigger();
        auto *grid = childReference(u"frmcarsregister"_s)->findChild<DataGrid *>();
        QHeaderView *header = grid->view()->horizontalHeader();
        QCOMPARE(widths(header), expected);
        QCOMPARE(header->logicalIndex(0), 2);
        QCOMPARE(grid->columns()[header->logicalIndex(0)].caption(), firstCaption);
    }

    // Closing a window whose layout did not change leaves the settings file as it is: each
    // write replaces the whole file and waits for the disk.
    void anUnchangedLayoutIsNotWrittenAgain()
    {
        Desk d;
        frmmain main(quiet());
        main.show();
        const auto fileWritten = [] {
            struct stat st {};
            settings::sync();
            if (::stat(QFile::encodeName(settings::filePath()).constData(), &st) != 0)
                return QByteArray();
            // A write puts a new file in place of the old.
            return QByteArray::number(qulonglong(st.st_ino)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
        };
        const auto closeRegister = [&](int width) {
            auto *grid = openByItem(main, u"车辆登记"_s, u"frmcarsregister"_s)->findChild<DataGrid *>();
            grid->view()->setFocus();
            if (width > 0)
                grid->view()->horizontalHeader()->resizeSection(1, width);
            QTest::keyClick(grid->view(), Qt::Key_W, Qt::ControlModifier);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!childReference(u"frmcarsregister"_s));
            QCoreApplication::processEvents();
        };
        closeRegister(211);
        const QByteArray first = fileWritten();
        QVERIFY(!first.isEmpty());
        closeRegister(0);
        QCOMPARE(fileWritten(), first);
        closeRegister(177);
        QVERIFY(fileWritten() != first);
    }

    // The status board's query pane, opened by the user, stays open at the next opening.
    void splitterPositionsAreRemembered()
    {
        Desk d;
        frmmain main(quiet());
        main.resize(1200, 800);
        main.show();
        main.action(u"车辆状态"_s)->trigger();
        auto *splitter = childReference(u"frmcldt"_s)->findChild<QSplitter *>();
        QVERIFY(splitter);
        QCOMPARE(splitter->sizes().first(), 0); // the starting state: the query pane collapsed
        const int total = splitter->sizes()[0] + splitter->sizes()[1];
        splitter->setSizes({160, total - 160});
        const QList<int> left = splitter->sizes();
        main.closeActiveChild();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!childReference(u"frmcldt"_s));
        settings::sync();
        settings::reload();

        main.action(u"车辆状态"_s)->trigger();
        splitter = childReference(u"frmcldt"_s)->findChild<QSplitter *>();
        QTRY_COMPARE(splitter->sizes(), left);
    }

    void aDamagedSettingsFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe[\x01\x02=\x03\n\x80\x81", 11);
        QTest::newRow("foreign values") << QByteArray("[MainWindow]\ngeometry=@ByteArray(nonsense)\n"
                                                      "[Grids]\nfrmcarsregister\\0\\columns=a, b\nfrmcarsregister\\0\\widths=x, -5\n"
                                                      "[Folders]\nexport=/no/such/folder\n");
        QTest::newRow("another program's file") << QByteArray("<?xml version=\"1.0\"?><settings/>");
    }
    void aDamagedSettingsFileIsSetAside()
    {
        QFETCH(QByteArray, content);
        Desk d;
        QDir().mkpath(QFileInfo(settings::filePath()).absolutePath());
        QFile file(settings::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        settings::reload();

        frmmain main(quiet());
        QVERIFY(main.windowState() & Qt::WindowMaximized);
        main.show();
        main.action(u"车辆登记"_s)->trigger();
        auto *grid = childReference(u"frmcarsregister"_s)->findChild<DataGrid *>();
        QVERIFY(grid);
        QCOMPARE(grid->view()->horizontalHeader()->sectionSize(0), grid->columns()[0].width);
        // What is remembered from now on is written.
        main.close();
        settings::sync();
        settings::reload();
        QVERIFY(!settings::value(u"MainWindow/geometry"_s).toByteArray().isEmpty());
    }

    // ---------------------------------------------------------------- files

    void filesGoWherePeopleLook()
    {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        QDir(home.path()).mkpath(u"Documents"_s);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(documents, home.filePath(u"Documents"_s));

        Desk d;
        frmmain main(quiet());
        main.show();
        main.action(u"车辆登记"_s)->trigger();
        QWidget *cars = childReference(u"frmcarsregister"_s);
        QPushButton *exportButton = button(cars, u"保存成Excel"_s);

        // The first export opens in the documents folder, not in the data folder.
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QCOMPARE(d.log.fileRequests.last().folder, documents);
        QVERIFY(d.log.fileRequests.last().folder != QDir::currentPath());

        // An export says where it went and how many rows; the next dialog opens there.
        QTemporaryDir out;
        const QString path = out.filePath(u"车辆登记表.xls"_s);
        d.log.files << out.filePath(u"车辆登记表"_s);
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(main.statusBar()->currentMessage(), u"已导出 2 行到 "_s + path);
        d.log.clear();
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QCOMPARE(d.log.fileRequests.last().folder, out.path());

        // Replacing asks first; No leaves the file as it was.
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
        d.log.clear();
        d.log.files << path;
        d.log.answers << prompts::Answer::No;
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QCOMPARE(d.log.texts(), QStringList{u"文件“"_s + path + u"”已存在，是否替换？"_s});
        QCOMPARE(d.log.shown.last().buttons, prompts::Buttons::YesNo);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("earlier"));
        }
        d.log.clear();
        d.log.files << path;
        d.log.answers << prompts::Answer::Yes;
        QTest::mouseClick(exportButton, Qt::LeftButton);
        QVERIFY(QFileInfo(path).size() > 100);

        // The backup proposes a dated name in the documents folder, later in the last one.
        main.action(u"数据备份"_s)->trigger();
        auto *backup = child<backupfrm>(u"backupfrm"_s);
        QVERIFY(backup);
        d.log.clear();
        d.log.files << out.filePath(u"copy"_s);
        QTest::mouseClick(backup->browseButton, Qt::LeftButton);
        QCOMPARE(d.log.fileRequests.last().presetName,
                 u"车辆管理备份-"_s + QDate::currentDate().toString(u"yyyy-MM-dd"_s) + u".cars"_s);
        QCOMPARE(d.log.fileRequests.last().folder, documents);
        QTest::mouseClick(backup->browseButton, Qt::LeftButton);
        QCOMPARE(d.log.fileRequests.last().folder, out.path());

        // Both folders survive a restart.
        settings::sync();
        settings::reload();
        QCOMPARE(settings::folder(u"export"_s), out.path());
        QCOMPARE(settings::folder(u"backup"_s), out.path());
        qputenv("HOME", oldHome);
    }

    // ---------------------------------------------------------------- keyboard

    void keysOfAListWindow()
    {
        Desk d;
        frmmain main(quiet());
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QWidget *cars = openByItem(main, u"车辆登记"_s, u"frmcarsregister"_s);
        auto *grid = cars->findChild<DataGrid *>();
        QTableView *view = grid->view();
        view->setFocus();
        view->setCurrentIndex(view->model()->index(1, 0));
        QTRY_VERIFY(view->hasFocus());

        struct Key {
            int key;
            Qt::KeyboardModifiers modifiers;
            const char *dialog;
            int mode;
        };
        const Key editors[] = {
            {Qt::Key_Insert, Qt::NoModifier, "frmcarsadd", int(EditorDialog::Mode::Add)},
            {Qt::Key_N, Qt::ControlModifier, "frmcarsadd", int(EditorDialog::Mode::Add)},
            {Qt::Key_Return, Qt::NoModifier, "frmcarsadd", int(EditorDialog::Mode::Edit)},
            {Qt::Key_F2, Qt::NoModifier, "frmcarsadd", int(EditorDialog::Mode::Edit)},
            {Qt::Key_P, Qt::ControlModifier, "QPrintPreviewDialog", -1},
        };
        for (const Key &k : editors) {
            const ModalSeen seen = modalOnKey(main, view, k.key, k.modifiers);
            QVERIFY2(seen.className.contains(QLatin1String(k.dialog)), qPrintable(seen.className));
            QCOMPARE(seen.mode, k.mode);
        }

        // Delete asks the register's question; No keeps the row.
        d.log.answers << prompts::Answer::No;
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(d.log.texts(), QStringList{u"确定删除当前记录吗?"_s});
        QCOMPARE(view->model()->rowCount(), 2);

        // Ctrl+E exports (the dialog is cancelled here).
        QTest::keyClick(view, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(d.log.fileRequests.size(), 1);

        // Ctrl+W closes the window.
        QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!childReference(u"frmcarsregister"_s));
    }

    // A tab's grid is made when the tab is first chosen: until then it has no view, and the
    // desk keeps what the user left for it; chosen, it shows its rows at the remembered
    // widths and takes the register's keys.
    void aTabsGridMadeWhenChosenKeepsTheDeskAndTheKeys()
    {
        Desk d;
        for (const char *plate : {"京A1", "京B2"})
            d.data.adoConn.execute(u"insert into 燃料费用 (车牌号码, 日期, 金额) values (:p, 45000, 10)"_s,
                                   {{u"p"_s, QString::fromUtf8(plate)}});
        frmmain main(quiet());
        main.resize(1000, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        const auto open = [&] {
            auto *fees = qobject_cast<frmfeeregister *>(openByItem(main, u"费用登记"_s, u"frmfeeregister"_s));
            return std::pair{fees, qobject_cast<DataGrid *>(fees->tabs()->widget(1))};
        };
        const auto chooseFuel = [](frmfeeregister *fees) {
            QTabBar *bar = fees->tabs()->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
            QCOMPARE(fees->tabs()->currentIndex(), 1);
        };
        const auto closeWindow = [](DataGrid *grid) {
            QTest::keyClick(grid->view(), Qt::Key_W, Qt::ControlModifier);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!childReference(u"frmfeeregister"_s));
        };

        // The first opening: the fuel tab's column is widened.
        auto [fees, fuel] = open();
        QVERIFY(!fuel->findChild<QTableView *>());
        chooseFuel(fees);
        fuel->view()->horizontalHeader()->resizeSection(1, 211);
        closeWindow(fuel);

        // An opening that never shows the fuel tab leaves its widths as they were.
        std::tie(fees, fuel) = open();
        QVERIFY(!fuel->findChild<QTableView *>());
        closeWindow(fees->grid());

        std::tie(fees, fuel) = open();
        chooseFuel(fees);
        QTableView *view = fuel->findChild<QTableView *>();
        QVERIFY(view);
        QTRY_VERIFY(view->isVisible());
        // Read behind the window, as every opening reads the lists.
        QTRY_COMPARE(view->model()->rowCount(), 2);
        QCOMPARE(view->horizontalHeader()->sectionSize(1), 211);
        QVERIFY2(view->height() > fuel->height() / 2, qPrintable(u"%1 of %2"_s.arg(view->height()).arg(fuel->height())));

        view->setFocus();
        view->setCurrentIndex(view->model()->index(1, 0));
        QTRY_VERIFY(view->hasFocus());
        QCOMPARE(modalOnKey(main, view, Qt::Key_F2).mode, int(EditorDialog::Mode::Edit));
        d.log.answers << prompts::Answer::No;
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(d.log.texts(), QStringList{u"确定删除当前记录吗?"_s});
        QCOMPARE(view->model()->rowCount(), 2);
    }

    // 保养计划's items tab is made when first chosen, after the window showed: its grid still
    // keeps the widths the user left it, from one opening to the next.
    void aPlanTabMadeAfterTheWindowShowedKeepsTheDesk()
    {
        Desk d;
        frmmain main(quiet());
        main.resize(1000, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        const auto showItems = [&](QTableView *&view) {
            QWidget *plans = openByItem(main, u"保养计划"_s, u"frmbyjh"_s);
            auto *tabs = plans->findChild<QTabWidget *>();
            QVERIFY2(!plans->findChild<DataGrid *>(), "made before its tab was chosen");
            QTabBar *bar = tabs->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
            QCOMPARE(tabs->tabText(tabs->currentIndex()), u"保养项目"_s);
            auto *grid = plans->findChild<DataGrid *>();
            QVERIFY(grid && grid->view()->isVisible());
            view = grid->view();
        };
        QTableView *view = nullptr;
        showItems(view);
        QVERIFY(view);
        view->horizontalHeader()->resizeSection(1, 137);
        QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!childReference(u"frmbyjh"_s));
        view = nullptr;
        showItems(view);
        QVERIFY(view);
        QCOMPARE(view->horizontalHeader()->sectionSize(1), 137);
    }

    void enterAndDeleteKeepTheirMeaningInInputFields()
    {
        Desk d;
        frmmain main(quiet());
        main.show();
        main.action(u"费用查询"_s)->trigger();
        auto *query = child<frmfeeQuery>(u"frmfeeQuery"_s);
        QLineEdit *plate = query->plateBox()->lineEdit();
        plate->setFocus();
        plate->setText(u"京A1"_s);
        plate->setCursorPosition(0);
        QTest::keyClick(plate, Qt::Key_Delete);
        QTest::keyClick(plate, Qt::Key_Return);
        QCOMPARE(plate->text(), u"A1"_s);
        QVERIFY(d.log.shown.isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void theLoginStartsInThePasswordField()
    {
        Desk d;
        frmlogin login;
        login.show();
        QVERIFY(QTest::qWaitForWindowActive(&login));
        QCOMPARE(login.userList->currentText(), u"管理员"_s);
        QCOMPARE(QApplication::focusWidget(), login.password);
        QTest::keyClicks(login.password, QLatin1String(frmlogin::AdminInitialPassword));
        QTest::keyClick(login.password, Qt::Key_Return);
        // The initial password's first login asks for a new one, the focus in its field.
        QCOMPARE(d.log.lastText(), u"首次使用初始密码登录，请设置新密码。"_s);
        QCOMPARE(QApplication::focusWidget(), login.newPassword1);
        QTest::keyClicks(login.newPassword1, u"9137"_s);
        QTest::keyClicks(login.newPassword2, u"9137"_s);
        QTest::keyClick(login.newPassword2, Qt::Key_Return);
        QVERIFY(login.loggedIn());
    }

    void theMenusHaveMnemonics()
    {
        Desk d;
        frmmain main(quiet());
        main.show();
        QStringList titles;
        for (QAction *top : main.menuBar()->actions()) {
            titles << top->text();
            QSet<QChar> keys;
            for (QAction *a : top->menu()->actions()) {
                if (a->isSeparator())
                    continue;
                const qsizetype amp = a->text().indexOf(u'&');
                QVERIFY2(amp >= 0, qPrintable(a->text()));
                QVERIFY2(!keys.contains(a->text()[amp + 1]), qPrintable(a->text()));
                keys << a->text()[amp + 1];
            }
        }
        QCOMPARE(titles.first(), u"基础资料设置(&J)"_s);
        QCOMPARE(titles.last(), u"帮助(&H)"_s);
        for (const QString &split : {u"轮胎登记"_s, u"费用登记"_s, u"查询统计"_s, u"系统管理"_s}) {
            QSet<QChar> keys;
            for (QAction *a : main.toolButton(split)->menu()->actions()) {
                const qsizetype amp = a->text().indexOf(u'&');
                QVERIFY2(amp >= 0 && !keys.contains(a->text()[amp + 1]), qPrintable(a->text()));
                keys << a->text()[amp + 1];
            }
        }
    }

    // ---------------------------------------------------------------- help

    void f1OpensTheGuideAtTheWindowsSection()
    {
        Desk d;
        frmmain main(quiet());
        main.resize(1200, 800);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QVERIFY(!frmhelp::guideFile().isEmpty());

        // Without a window: the guide's beginning.
        QTest::keyClick(&main, Qt::Key_F1);
        frmhelp *help = frmhelp::shown(&main);
        QVERIFY(help);
        QTRY_VERIFY(help->isVisible());
        QCOMPARE(help->currentSection(), QString());
        QCOMPARE(help->browser->verticalScrollBar()->value(), 0);

        QWidget *fees = openByItem(main, u"费用登记"_s, u"frmfeeregister"_s);
        QTest::keyClick(fees->findChild<QTableView *>(), Qt::Key_F1);
        QCOMPARE(frmhelp::shown(&main), help);
        QCOMPARE(help->currentSection(), u"frmfeeregister"_s);
        QTRY_VERIFY(help->browser->verticalScrollBar()->value() > 0);
        const int registerAt = help->browser->verticalScrollBar()->value();

        QTest::keyClick(openByItem(main, u"数据备份"_s, u"backupfrm"_s), Qt::Key_F1);
        QCOMPARE(help->currentSection(), u"backupfrm"_s);
        QTRY_VERIFY(help->browser->verticalScrollBar()->value() > registerAt);
    }

    // F1 inside a dialog shows the dialog's section in a guide window over it, which the
    // modal dialog does not block: opened from a menu item, or an editor from its register
    // (Insert). An expense editor has the section on recording an expense.
    void f1InsideDialogs_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("listForm");
        QTest::addColumn<QString>("section");
        QTest::newRow("用户管理") << u"用户管理"_s << QString() << u"frmusers"_s;
        QTest::newRow("轮胎厂牌") << u"轮胎厂牌"_s << QString() << u"frmltcp"_s;
        QTest::newRow("导入数据") << u"导入数据…"_s << QString() << u"frmimporttarget"_s;
        QTest::newRow("车辆编辑") << u"车辆登记"_s << u"frmcarsregister"_s << u"frmcarsregister"_s;
        QTest::newRow("费用编辑") << u"费用登记"_s << u"frmfeeregister"_s << u"FeeEditor"_s;
    }
    void f1InsideDialogs()
    {
        QFETCH(QString, item);
        QFETCH(QString, listForm);
        QFETCH(QString, section);
        Desk d;
        frmmain main(quiet());
        main.setUser(LoginUser{QString::fromUtf8(UserStore::AdministratorName), true});
        main.resize(1200, 800);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QWidget *list = listForm.isEmpty() ? nullptr : openByItem(main, item, listForm);
        QVERIFY(listForm.isEmpty() || list);
        QString shown;
        bool visible = false;
        QTimer::singleShot(0, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_F1);
            if (frmhelp *help = frmhelp::shownOver(dialog)) {
                shown = help->currentSection();
                visible = help->isVisible();
            }
            dialog->close();
        });
        if (list)
            QTest::keyClick(list->findChild<QTableView *>(), Qt::Key_Insert);
        else
            main.action(item)->trigger();
        QCOMPARE(shown, section);
        QVERIFY(visible);
    }

    // Every button of the toolbar by the keys, Alt+1 on from the left: a plain button's key
    // runs its item; a split button's opens a menu of its own item and the dropped-down
    // ones, where a letter chooses.
    void theToolbarByKeys_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("form");
        QTest::newRow("轮胎登记 → 轮胎查询") << 1 << u"C"_s << u"frmltcx"_s;
        QTest::newRow("轮胎登记 → 轮胎登记") << 1 << u"L"_s << u"frmltdj"_s;
        QTest::newRow("费用登记 → 费用合计") << 2 << u"H"_s << u"frmfeeall"_s;
        QTest::newRow("里程登记") << 3 << QString() << u"frmlcdj"_s;
        QTest::newRow("查询统计 → 里程统计") << 4 << u"L"_s << u"frmlctj"_s;
        QTest::newRow("事故管理") << 5 << QString() << u"frmaccident"_s;
        QTest::newRow("车辆状态") << 6 << QString() << u"frmcldt"_s;
        QTest::newRow("系统管理 → 数据备份") << 7 << u"B"_s << u"backupfrm"_s;
    }
    void theToolbarByKeys()
    {
        QFETCH(int, position);
        QFETCH(QString, letter);
        QFETCH(QString, form);
        Desk d;
        frmmain main(quiet());
        main.resize(1200, 800);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QVERIFY(!childReference(form));
        QTest::keyClick(&main, Qt::Key(Qt::Key_0 + position), Qt::AltModifier);
        if (!letter.isEmpty()) {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QTest::keyClick(menu, Qt::Key(letter[0].unicode()));
        }
        QTRY_VERIFY(childReference(form));
    }

    // Under an English (C) locale each file dialog writes a file's size and date the
    // program's way, not the machine's ("13 Dec", "KiB"), in columns wide enough for them.
    void fileDialogsInTheProgramsForms_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("open") << 0;
        QTest::newRow("save") << 1;
        QTest::newRow("save of a type") << 2;
    }
    void fileDialogsInTheProgramsForms()
    {
        QFETCH(int, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"费用.xlsx"_s);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(3000, 'x'));
        }
        QStringList texts;
        bool fits = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            auto *tree = dialog ? dialog->findChild<QTreeView *>(u"treeView"_s) : nullptr;
            if (!tree)
                return;
            const QAbstractItemModel *model = tree->model();
            const QModelIndex root = tree->rootIndex();
            for (int r = 0; r < model->rowCount(root); ++r) {
                if (model->index(r, 0, root).data().toString() != u"费用.xlsx"_s)
                    continue;
                texts = {model->index(r, 1, root).data().toString(), model->index(r, 3, root).data().toString()};
                fits = true;
                for (int c = 1; c < 4; ++c) {
                    const int text = tree->fontMetrics().horizontalAdvance(model->index(r, c, root).data().toString());
                    fits = fits && tree->header()->sectionSize(c) >= std::max(text + 4, tree->header()->sectionSizeHint(c));
                }
            }
            // The columns are sized once the folder's details are in, which a busy machine
            // may take a while over: looked at again until they fit or time is up.
            if (fits || poll.property("tries").toInt() > 250) {
                poll.stop();
                dialog->reject();
            }
            poll.setProperty("tries", poll.property("tries").toInt() + 1);
        });
        poll.start();
        const QString filter = u"Excel 2007 工作簿|*.xlsx"_s;
        if (kind == 0)
            prompts::openFile(filter, dir.path());
        else if (kind == 1)
            prompts::saveFile(u"新.xlsx"_s, filter, dir.path());
        else
            prompts::saveFileOfType(u"新.xlsx"_s, filter + u"|Excel|*.xls"_s, dir.path());
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0], QLocale().formattedDataSize(3000, 1, QLocale::DataSizeTraditionalFormat));
        QVERIFY2(!texts[0].contains(u"KiB"_s), qPrintable(texts[0]));
        QCOMPARE(texts[1], QFileInfo(path).lastModified().toString(u"yyyy-MM-dd HH:mm"_s));
        QVERIFY(fits);
    }

    // Every window a menu item opens has its section, and every picture is there.
    void theGuideCoversEveryWindow()
    {
        QFile file(frmhelp::guideFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        for (const ChildWindow &w : frmmain::windows())
            if (w.form != u"frmabout" && !w.form.isEmpty())
                QVERIFY2(html.contains(u"<a name=\""_s + w.form + u"\">"_s), qPrintable(w.form));
        QVERIFY(html.contains(u"<a name=\"keys\">"_s));
        for (const char *key : {"Insert", "Ctrl+N", "F2", "Delete", "Ctrl+E", "Ctrl+P", "Ctrl+W", "F1", "Alt+1"})
            QVERIFY2(html.contains(QLatin1String(key)), key);
        static const QRegularExpression image(u"<img src=\"([^\"]+)\""_s);
        int images = 0;
        for (const auto &m : image.globalMatch(html)) {
            ++images;
            QVERIFY2(QFileInfo::exists(QFileInfo(file).dir().filePath(m.captured(1))), qPrintable(m.captured(1)));
        }
        QVERIFY(images >= 8);
    }

    // ---------------------------------------------------------------- register

    void theRegisterSaysWhenTheQueryFiltersIt()
    {
        Desk d;
        for (const auto &[plate, day] : {std::pair{"京A1", 3}, std::pair{"京B2", 5}, std::pair{"京A1", 400}})
            d.data.adoConn.execute(u"insert into 燃料费用 (车牌号码, 日期, 金额) values (:p, :d, 10)"_s,
                                   {{u"p"_s, QString::fromUtf8(plate)},
                                    {u"d"_s, QDateTime(QDate::currentDate().addDays(-day), QTime(0, 0))}});
        frmmain main(quiet());
        main.show();
        main.action(u"费用登记"_s)->trigger();
        auto *reg = child<frmfeeregister>(u"frmfeeregister"_s);
        reg->tabs()->setCurrentIndex(1);
        RegisterFilterLine *line = reg->filterLine();
        QVERIFY(line->isHidden());
        // The register reads its lists behind the window: the rows arrive after it opens.
        QTRY_COMPARE(reg->grid()->view()->model()->rowCount(), 3);

        main.action(u"费用查询"_s)->trigger();
        auto *query = child<frmfeeQuery>(u"frmfeeQuery"_s);
        query->plateBox()->setEditText(u"京A1"_s);
        query->tabs()->setCurrentIndex(1);
        const QDate start = query->startDate()->date();
        const QDate end = query->endDate()->date();
        QCOMPARE(reg->grid()->view()->model()->rowCount(), 1);
        QVERIFY(!line->isHidden());
        const QString text = line->label()->text();
        QVERIFY2(text.contains(u"京A1"_s) && text.contains(start.toString(u"yyyy-MM-dd"_s))
                     && text.contains(end.toString(u"yyyy-MM-dd"_s)),
                 qPrintable(text));

        // The register's first tab was emptied by the query: it says so too.
        reg->tabs()->setCurrentIndex(0);
        QVERIFY(!line->isHidden());
        reg->tabs()->setCurrentIndex(1);

        // 显示全部 reloads as the register does when it is shown: behind the window. The
        // line is hidden while the rows are read and stays hidden once they are there.
        QTest::mouseClick(line->showAllButton(), Qt::LeftButton);
        QVERIFY(line->isHidden());
        QTRY_COMPARE(reg->grid()->view()->model()->rowCount(), 3);
        QVERIFY(line->isHidden());
        reg->tabs()->setCurrentIndex(0);
        QVERIFY(line->isHidden());
    }

    // ---------------------------------------------------------------- no call home

    void noRequestLeavesWithoutAnAddress()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        int requests = 0;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                ++requests;
                s->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                s->disconnectFromHost();
            }
        });
        const QString address = u"https://127.0.0.1:%1/info.inf"_s.arg(server.serverPort());

        Desk d;
        MainWindowOptions o = quiet();
        o.upgrade.automaticDelayMs = 0;
        o.upgrade.publicKey = QByteArray(32, 'k'); // as the installer's settings name it
        {
            // The check of its own at start and the menu item: nothing is asked of anyone.
            frmmain main(o);
            main.show();
            QTest::qWait(300);
            main.action(u"在线升级"_s)->trigger();
            QTest::qWait(300);
            QCOMPARE(requests, 0);
            QCOMPARE(d.log.texts(), QStringList{u"未设置升级地址，无法检查升级。\n升级地址由安装人员在设置文件中设定。"_s});
        }

        // A plain http address is never asked.
        settings::setValue(u"Addresses/update"_s, QString(address).replace(u"https:"_s, u"http:"_s));
        d.log.clear();
        {
            frmmain main(o);
            main.show();
            QTest::qWait(300);
            main.action(u"在线升级"_s)->trigger();
            QTest::qWait(300);
            QCOMPARE(requests, 0);
            QCOMPARE(d.log.texts(),
                     QStringList{u"升级地址不是安全的 https 地址，不检查升级。\n请安装人员在设置文件中改用 https:// 开头的地址。"_s});
        }

        // An https address the installer set is asked (the same server, counted; it speaks no
        // TLS, so the connection fails).
        settings::setValue(u"Addresses/update"_s, address);
        d.log.clear();
        {
            frmmain main(o);
            main.show();
            QTRY_COMPARE(requests, 1);
            QTRY_VERIFY(!main.upgrader()->busy());
            QVERIFY(d.log.shown.isEmpty()); // the check of its own reports only a newer version
            main.action(u"在线升级"_s)->trigger();
            QTRY_COMPARE(requests, 2);
            QTRY_COMPARE(d.log.texts(), QStringList{u"无法连接升级服务器！"_s});
        }

        // A packaged copy never replaces its own binary: it points to the package manager.
        d.log.clear();
        o.upgrade.programFile = u"/usr/lib/vizuvu/vizuvu"_s;
        {
            frmmain main(o);
            main.show();
            QTest::qWait(300);
            main.action(u"在线升级"_s)->trigger();
            QTest::qWait(100);
            QCOMPARE(requests, 2);
            QCOMPARE(d.log.texts(), QStringList{u"本软件由系统的软件包管理器安装，请通过软件包管理器升级。"_s});
        }
    }
};

QTEST_MAIN(DeskTest)
#include "tst_desk.moc"
