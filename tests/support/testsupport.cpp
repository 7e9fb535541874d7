/*
 * Helpers for the test programs. Each test program gets its own empty settings folder, and a run
 * asked for the server stops before any test if no server is there. TestDatabase builds a fresh
 * database in a temporary folder and makes that folder current; on the server it copies a template
 * database that is built once and shared. PromptLog answers the program's prompts from queues the
 * test fills and records what was shown. The remaining functions drive widgets by mouse and keys,
 * and check data through row strings and table digests.
 */
#include "testsupport.h"
#include "connection.h"
#include "datamodule.h"
#include "dataset.h"
#include "dbcreate.h"
#include "dberror.h"
#include "job.h"
#include "pgbackend.h"
#include "program.h"
#include "settings.h"
#include "schemaupgrade.h"
#include "sqltranslate.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>

#include <QCoreApplication>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QMenu>
#include <QTest>
#include <sqlite3.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// While the counter lives, each program end adds one to ends; the destructor clears the handler so
// no later end reaches a counter that is gone.
EndCounter::EndCounter()
{
    program::setEndHandler([this] { ++ends; });
}

EndCounter::~EndCounter()
{
    program::setEndHandler({});
}

namespace {

// Every test program remembers its desk in a settings file of its own, empty at its start,
// never in the user's.
void ownSettingsFolder()
{
    // It is static so the folder lasts for the whole run. Setting VIZUVU_TEST_KEEP_CONFIG leaves
    // XDG_CONFIG_HOME as the caller set it.
    static QTemporaryDir folder;
    if (qEnvironmentVariableIsEmpty("VIZUVU_TEST_KEEP_CONFIG"))
        qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
}
// Runs as the QCoreApplication is constructed, before any test function.
Q_COREAPP_STARTUP_FUNCTION(ownSettingsFolder)

// A run meant for the server with no server to run on fails at once: it would otherwise
// pass on the file and say nothing of the server.
void serverWhereAsked()
{
    // std::exit ends the whole test program, so no test runs and none passes on the file.
    if (TestDatabase::onServer() && !ServerDatabase::available()) {
        std::fprintf(stderr, "VIZUVU_BACKEND=server but no private server in VIZUVU_PG: "
                             "run the tests under tools/pgserver.sh\n");
        std::exit(1);
    }
}
Q_COREAPP_STARTUP_FUNCTION(serverWhereAsked)

} // namespace

PromptLog::PromptLog()
{
    // Every message is logged. Queued answers are used in order; once they run out, a Yes/No
    // question gets Yes and anything else gets Ok.
    message = [this](const prompts::Message &m) {
        shown << m;
        if (!answers.isEmpty())
            return answers.takeFirst();
        return m.buttons == prompts::Buttons::YesNo ? prompts::Answer::Yes : prompts::Answer::Ok;
    };
    // Requested files are handed out in queue order, and an empty string is returned once the
    // queue is empty.
    file = [this](const prompts::FileRequest &r) {
        fileRequests << r;
        return files.isEmpty() ? QString() : files.takeFirst();
    };
    // Gives -1 once fileTypes is empty.
    fileType = [this](const prompts::FileRequest &, const QString &) {
        return fileTypes.isEmpty() ? -1 : fileTypes.takeFirst();
    };
    // The log stays registered until its destructor hands nullptr back.
    prompts::setHandler(this);
}

PromptLog::~PromptLog()
{
    prompts::setHandler(nullptr);
}

// The texts come back in the order the messages were shown.
QStringList PromptLog::texts() const
{
    QStringList out;
    for (const auto &m : shown)
        out << m.text;
    return out;
}

TestDatabase::TestDatabase(const QString &password)
{
    // A fresh database comes with a new user's desk: nothing one test left remembered
    // (widths, splitters, folders) reaches the next. Windows an earlier test closed are
    // freed first, so that what they save on the way out is cleared too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settings::reload(); // writes what is pending, so that the removal is the last word
    QFile::remove(settings::filePath());
    // The destructor returns to this folder.
    m_previous = QDir::currentPath();
    // This connection is only used to read the password out of the built-in connection string.
    Connection parse(QStringLiteral("parse"));
    parse.setConnectionString(QLatin1String(frmdata::ConnectionString));
    // An empty password means the connection string's own password. The file is made before the
    // folder becomes current; path() already names the temporary folder.
    createDatabase(QStringLiteral(SCHEMA_FILE), path(), password.isEmpty() ? parse.password() : password);
    QDir::setCurrent(m_dir.path());
    if (onServer()) {
        // The server database is written into the folder under the name Connection::ServerFile. If
        // the file cannot be opened, nothing is written and no error is raised.
        m_server = std::make_shared<ServerDatabase>(password.isEmpty() ? parse.password() : password);
        QFile conf(m_dir.filePath(QString::fromUtf8(Connection::ServerFile)));
        if (conf.open(QIODevice::WriteOnly))
            conf.write(m_server->uri().toUtf8());
    }
}



TestDatabase::~TestDatabase()
{
    QDir::setCurrent(m_previous);
}

QString TestDatabase::path() const
{
    return m_dir.filePath(QStringLiteral("cars.mdb"));
}

void TestDatabase::exec(const QString &sql) const
{
    // On the server the script is split into statements, and each is translated to PostgreSQL and
    // run on its own; errors come from the server's exec.
    if (m_server) {
        for (const QString &statement : sqltranslate::splitScript(sql))
            m_server->exec(sqltranslate::translate(statement, db::Dialect::PostgreSQL).sql);
        return;
    }
    sqlite3 *db = nullptr;
    // Each call opens its own connection to the file and closes it again.
    sqlite3_open(path().toUtf8().constData(), &db);
    // The program may be reading the file on another thread: wait for it, as a second seat would.
    sqlite3_busy_timeout(db, 10000);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases it; it is empty when sqlite gave none.
    const QString text = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw DbError(text);
}

// ---------------------------------------------------------------- ServerDatabase

namespace {

void runOn(const QString &uri, const QString &sql)
{
    // Each call opens its own connection and steps the statement until it has no more rows, so the
    // whole statement has run before it returns.
    const auto server = db::openPostgres(uri);
    Statement st(server.get(), sql);
    while (st.step()) {
    }
}

} // namespace

QString ServerDatabase::uriFor(const QString &user, const QString &database)
{
    // The private server's URI: postgresql://USER@/DATABASE?host=FOLDER
    const QString uri = maintenance();
    return QStringLiteral("postgresql://") + user + QStringLiteral("@/") + database + uri.mid(uri.indexOf(QLatin1Char('?')));
}

namespace {

// The database every server test database is copied from, made once per run of the private
// server by whichever test program comes first (the others wait on a lock of the server's).
// One per list of upgrade steps a test program knows (the parts it links register theirs,
// as the program starts): a program's databases hold every step it knows of, whichever
// program came first.
QString templateName()
{
    QStringList steps;
    for (const schemaupgrade::Step &step : schemaupgrade::steps())
        steps << step.describe();
    // Programs that know the same steps in the same order share one template, and any other list
    // gives another name: vz_template_ followed by the first 12 hex digits of the SHA-1.
    const QByteArray digest = QCryptographicHash::hash(steps.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("vz_template_") + QString::fromLatin1(digest.toHex().left(12));
}

void ensureTemplate(const QString &password)
{
    const QString name = templateName();
    const auto server = db::openPostgres(ServerDatabase::maintenance());
    const auto run = [&](const QString &sql) {
        Statement st(server.get(), sql);
        while (st.step()) {
        }
    };
    // The advisory lock is held through the check and the build, so a second program waits here
    // and then finds the template made. It is released on both the normal and the throwing path.
    run(QStringLiteral("select pg_advisory_lock(7134)"));
    try {
        Statement exists(server.get(), QStringLiteral("select 1 from pg_database where datname = ?"));
        exists.bind(1, name);
        if (!exists.step()) {
            // Made under a passing name and renamed when whole: a program ended halfway leaves no template.
            const QString building = name + QStringLiteral("_part");
            Statement left(server.get(), QStringLiteral("select 1 from pg_database where datname = ?"));
            left.bind(1, building);
            // A leftover _part from a build that stopped halfway is dropped before starting again.
            if (left.step())
                run(QStringLiteral("drop database %1").arg(building));
            run(QStringLiteral("create database %1").arg(building));
            // The schema is built as user vizuvu, with the connection string's password passed by
            // the caller.
            createServerDatabase(QStringLiteral(SCHEMA_FILE), ServerDatabase::uriFor(QStringLiteral("vizuvu"), building),
                                 password);
            run(QStringLiteral("alter database %1 rename to %2").arg(building, name));
        }
    } catch (...) {
        run(QStringLiteral("select pg_advisory_unlock(7134)"));
        throw;
    }
    run(QStringLiteral("select pg_advisory_unlock(7134)"));
}

} // namespace

ServerDatabase::ServerDatabase(const QString &password)
{
    static int serial = 0;
    // The process id and the serial keep names apart between programs and within one: the third
    // database of process 4321 is vz_4321_3.
    m_name = QStringLiteral("vz_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    m_uri = uriFor(QStringLiteral("vizuvu"), m_name);
    Connection parse(QStringLiteral("parse"));
    parse.setConnectionString(QLatin1String(frmdata::ConnectionString));
    // The template carries the connection string's password, so any other password needs a
    // database built from the schema.
    if (!password.isEmpty() && password != parse.password()) {
        // Another database password: made from the schema as makedb makes it.
        runOn(maintenance(), QStringLiteral("create database %1").arg(m_name));
        createServerDatabase(QStringLiteral(SCHEMA_FILE), m_uri, password);
        return;
    }
    ensureTemplate(parse.password());
    // The new database is a copy of the template for this program's upgrade steps.
    runOn(maintenance(), QStringLiteral("create database %1 template %2").arg(m_name, templateName()));
}

ServerDatabase::~ServerDatabase()
{
    try {
        // with (force) drops the database even while connections to it are still open. A DbError
        // is swallowed so the destructor never throws.
        runOn(maintenance(), QStringLiteral("drop database %1 with (force)").arg(m_name));
    } catch (const DbError &) {
    }
}

void ServerDatabase::exec(const QString &sql) const
{
    runOn(m_uri, sql);
}

QPushButton *button(QWidget *window, const QString &caption)
{
    // Returns the first button whose text matches exactly, mnemonic '&' included, or nullptr if
    // none does.
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

void click(QWidget *control)
{
    // On failure, QVERIFY records the failure and returns from this helper only; the calling test
    // carries on.
    QVERIFY(control);
    QTest::mouseClick(control, Qt::LeftButton);
}

void click(QWidget *window, const QString &caption)
{
    QPushButton *b = button(window, caption);
    // The caption is shown in the failure message.
    QVERIFY2(b, qPrintable(caption));
    QTest::mouseClick(b, Qt::LeftButton);
}

void clickSection(QHeaderView *header, int section)
{
    // Clicks the middle of the section in viewport coordinates. For example, a section at 40 that
    // is 60 wide is clicked at x = 70.
    const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

void typeKeys(QWidget *control, const QString &text)
{
    control->setFocus();
    QWidget *target = control;
    // An editable combo box gets its keys through its line edit; a line edit has its text selected
    // so the typed text replaces it.
    if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->lineEdit())
        target = combo->lineEdit();
    if (auto *edit = qobject_cast<QLineEdit *>(target))
        edit->selectAll();
    for (const QChar c : text) {
        // Each character goes straight to the target as a press with no release, carrying only its
        // text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
    }
}

QString generateOffice(const QString &path)
{
    QProcess gen;
    // gendata is run from the test binary's folder. An empty result means success; otherwise the
    // result is an error text.
    gen.start(QCoreApplication::applicationDirPath() + QStringLiteral("/gendata"),
              {QStringLiteral("office"), QStringLiteral(SCHEMA_FILE), path});
    // Waits at most 120 seconds.
    if (!gen.waitForFinished(120000))
        return QStringLiteral("gendata did not finish");
    if (gen.exitStatus() != QProcess::NormalExit || gen.exitCode() != 0)
        return QString::fromLocal8Bit(gen.readAllStandardError());
    return {};
}

void useDatabase(Connection &conn, const QString &serverUri)
{
    conn.setConnectionString(QLatin1String(frmdata::ConnectionString));
    conn.setServer(serverUri);
}

QStringList rowsOf(Dataset &ds)
{
    QStringList rows;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < ds.fieldCount(); ++f)
            cells << ds.field(f).name() + QLatin1Char('=') + ds.displayAt(r, f);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QByteArray tableDigest(Connection &conn, const QString &table, qint64 *rows)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Rows are read in rowid order, so the digest depends on content and order only.
    Statement st(conn.handle(), QStringLiteral("select * from %1 order by rowid").arg(sqltranslate::quoteIdentifier(table)));
    qint64 count = 0;
    while (st.step()) {
        ++count;
        for (int c = 0; c < st.columnCount(); ++c) {
            if (st.columnHidden(c))
                continue;
            switch (st.columnType(c)) {
            case db::ColumnType::Null: hash.addData("N|"); break;
            case db::ColumnType::Integer:
            case db::ColumnType::Float:
                // Integers and floats are both hashed as doubles with 17 digits, so an integer 3
                // and a float 3.0 give the same digest.
                hash.addData("D" + QByteArray::number(st.columnDouble(c), 'g', 17) + '|');
                break;
            case db::ColumnType::Blob: hash.addData("B" + st.columnBlob(c).toHex() + '|'); break;
            case db::ColumnType::Text: {
                const std::string_view text = st.columnUtf8(c);
                // Text is prefixed with its byte length, so a '|' inside a value cannot be
                // confused with the separator.
                hash.addData("T" + QByteArray::number(qsizetype(text.size())) + ':');
                hash.addData(QByteArrayView(text.data(), qsizetype(text.size())));
                break;
            }
            }
        }
        hash.addData("\n");
    }
    // The row count is stored only when rows is not null.
    if (rows)
        *rows = count;
    return hash.result().toHex();
}

ReadOnlyPath::ReadOnlyPath(const QString &path) : m_path(path)
{
    const QFile::Permissions permissions = QFile::permissions(path);
    m_permissions = int(permissions);
    // The old permissions are saved for the destructor, and all write bits are then removed.
    QFile::setPermissions(path, permissions & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther));
    // Permission bits do not stop root, so root also sets the immutable flag; m_immutable is only
    // set if chattr succeeded.
    if (::geteuid() == 0)
        m_immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
}

ReadOnlyPath::~ReadOnlyPath()
{
    // The immutable flag is cleared first, because an immutable file's permissions cannot be
    // changed.
    if (m_immutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    QFile::setPermissions(m_path, QFile::Permissions(m_permissions));
}

bool ReadOnlyPath::holds() const
{
    // True when this process cannot write to the path, meaning the protection works for the
    // current user.
    return ::access(QFile::encodeName(m_path).constData(), W_OK) != 0;
}

bool chooseMenuItem(QMenu *menu, QAction *item, QWidget *beside)
{
    // The menu opens 100 pixels right of and below the top-left corner of beside.
    menu->popup(beside->mapToGlobal(QPoint(100, 100)));
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }))
        return false;
    // Moves down at most ten times, and gives false if item was not reached.
    for (int i = 0; i < 10 && menu->activeAction() != item; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    if (menu->activeAction() != item)
        return false;
    QTest::keyClick(menu, Qt::Key_Return);
    // True once Return has closed the menu.
    return QTest::qWaitFor([menu] { return !menu->isVisible(); });
}

bool waitForJobs(QObject *owner, int timeout)
{
    // Waits until neither the owner, if it is itself a Job, nor any Job among its descendants is
    // running. Gives false on timeout.
    return QTest::qWaitFor(
        [owner] {
            if (auto *job = qobject_cast<Job *>(owner); job && job->running())
                return false;
            const QList<Job *> jobs = owner->findChildren<Job *>();
            return std::none_of(jobs.begin(), jobs.end(), [](const Job *job) { return job->running(); });
        },
        timeout);
}

bool printThroughPreview(QAbstractButton *button, const QString &pdf)
{
    bool printed = false;
    // The zero timer is meant to fire inside the event loop of the modal preview opened by the
    // click. It prints the pages to the PDF and closes the dialog, so the click returns.
    QTimer::singleShot(0, [&] {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!preview)
            return;
        preview->printer()->setOutputFormat(QPrinter::PdfFormat);
        preview->printer()->setOutputFileName(pdf);
        if (auto *pages = preview->findChild<QPrintPreviewWidget *>()) {
            pages->print();
            printed = true;
        }
        preview->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // False when no preview dialog was active or it had no page widget.
    return printed;
}
