#include "datamodule.h"
#include "dberror.h"
#include "filecheck.h"
#include "job.h"
#include "prompts.h"
#include "schemaupgrade.h"
#include "sqltranslate.h"

#include <QLocale>
#include <QPointer>
#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <condition_variable>
#include <mutex>

frmdata *frmdata::s_instance = nullptr;

namespace {
std::function<void(const QString &)> g_loadGate;
}

// Reads the rows of the shared datasets in jobs of their own (two where the machine has the
// cores), each through a reader connection to the same database, taking the datasets in
// start-up order. The rows are handed to the datasets on the user-interface thread in the
// same order, each dataset whole; until then a dataset counts as closed. The first failure
// stops the reading: it is reported once, and that dataset and those after it stay closed,
// as in a load at start. What a job delivers goes with the job: a loader let go while its
// hand-overs are on their way never sees them.
class SharedLoader {
public:
    // Which datasets are read in two halves of their rows at once, through a second connection.
    enum class Halves { None, First, Every };

    SharedLoader(QObject *context, Job::Opener openReader, std::vector<std::unique_ptr<Dataset::Load>> loads,
                 std::function<void()> whenDone = {}, int maxWorkers = 2, Halves halves = Halves::None)
        : m_gate(g_loadGate), m_whenDone(std::move(whenDone)), m_halves(halves)
    {
        for (auto &load : loads)
            m_jobs.push_back(Item{load->dataset(), load->dataset()->name(), std::move(load), Item::Waiting});
        for (Item &item : m_jobs)
            item.inHalves = m_halves == Halves::Every || (m_halves == Halves::First && &item == &m_jobs.front());
        for (Item &item : m_jobs)
            item.dataset->setPendingLoad([this, ds = item.dataset] { await(ds); });
        const int workers = Job::cores() > 1 && m_jobs.size() > 1 ? maxWorkers : 1;
        m_running = workers;
        for (int i = 0; i < workers; ++i) {
            m_workers.push_back(std::make_unique<Job>([this](Job::Control &control) { run(control); }, openReader, context));
            m_workers.back()->start();
        }
    }

    // Closing during a load: the reading is interrupted and nothing is reported.
    ~SharedLoader()
    {
        m_cancel = true;
        for (const auto &worker : m_workers)
            worker->cancel();
        m_workers.clear();
        for (size_t i = m_installed; i < m_jobs.size(); ++i)
            m_jobs[i].dataset->setPendingLoad(nullptr);
    }

    bool pending() const { return m_installed < m_jobs.size(); }

    // Waits until the dataset's rows are read (or the reading stopped before it), then
    // hands over everything read so far.
    void await(Dataset *dataset)
    {
        size_t k = m_installed;
        while (k < m_jobs.size() && m_jobs[k].dataset != dataset)
            ++k;
        if (k < m_jobs.size()) {
            std::unique_lock lock(m_mutex);
            // Read in parallel, a later dataset may be done before an earlier one.
            m_changed.wait(lock, [&] {
                for (size_t j = m_installed; j <= k; ++j)
                    if (m_jobs[j].state == Item::Waiting)
                        return m_stopped;
                return true;
            });
        }
        install();
    }

    // A dataset still waiting is read next, ahead of the others (in halves where the first
    // one is): the one a window now shows.
    void prefer(Dataset *dataset)
    {
        std::lock_guard lock(m_mutex);
        for (size_t k = m_next; k < m_jobs.size(); ++k) {
            if (m_jobs[k].dataset == dataset) {
                std::rotate(m_jobs.begin() + long(m_next), m_jobs.begin() + long(k), m_jobs.begin() + long(k) + 1);
                m_jobs[m_next].inHalves = m_halves != Halves::None;
                return;
            }
        }
    }

    void awaitAll()
    {
        if (!m_jobs.empty())
            await(m_jobs.back().dataset);
    }

    // On the user-interface thread: every dataset read so far, in order.
    void install()
    {
        for (;;) {
            Item *item = nullptr;
            QString error;
            bool failed = false;
            {
                std::lock_guard lock(m_mutex);
                if (m_installed >= m_jobs.size())
                    break;
                Item &next = m_jobs[m_installed];
                if (next.state == Item::Read) {
                    item = &next;
                    ++m_installed;
                } else if (next.state == Item::Failed || (m_stopped && next.state == Item::Waiting)) {
                    failed = next.state == Item::Failed;
                    error = next.load->error().isEmpty() ? m_openError : next.load->error();
                    for (size_t i = m_installed; i < m_jobs.size(); ++i)
                        m_jobs[i].dataset->setPendingLoad(nullptr);
                    m_installed = m_jobs.size();
                } else {
                    return;
                }
            }
            if (item) {
                item->dataset->finishLoad(*item->load);
                item->load.reset();
            } else {
                if (failed && !m_cancel)
                    prompts::error(error);
                break;
            }
        }
        if (m_whenDone && !m_cancel) {
            // Once: the rest of the start-up's work may begin.
            const auto done = std::move(m_whenDone);
            m_whenDone = nullptr;
            done();
        }
    }

private:
    struct Item {
        enum State { Waiting, Read, Failed };
        Dataset *dataset;
        QString name;
        std::unique_ptr<Dataset::Load> load;
        State state;
        bool inHalves = false; // through a second connection as well
    };

    // One worker: the datasets one after the other, until none is left or one fails.
    void run(Job::Control &control)
    {
        db::Backend *db = nullptr;
        QString openError;
        try {
            db = control.reader();
        } catch (const DbError &e) {
            openError = e.message();
        } catch (const Cancelled &) {
        }
        db::Backend *second = nullptr;
        bool secondTried = false;
        for (;;) {
            Item *item = nullptr;
            {
                std::lock_guard lock(m_mutex);
                if (control.cancelled() || m_failed || m_next >= m_jobs.size())
                    break;
                item = &m_jobs[m_next++];
            }
            if (!db) {
                // Reported like a failure to read the dataset.
                {
                    std::lock_guard lock(m_mutex);
                    m_openError = openError;
                }
                finish(control, *item, Item::Failed);
                break;
            }
            if (m_gate)
                m_gate(item->name);
            // In two halves at once, through a second connection opened the first time; none
            // when it cannot be opened: the dataset is then read whole on the first.
            const bool inHalves = item->inHalves && item->load->readsInHalves();
            if (inHalves && !secondTried) {
                secondTried = true;
                try {
                    second = control.openReader();
                } catch (const DbError &) {
                } catch (const Cancelled &) {
                }
            }
            const bool ok = !control.cancelled() && item->load->read(db, control.flag(), inHalves ? second : nullptr);
            finish(control, *item, ok ? Item::Read : Item::Failed);
            if (!ok)
                break;
        }
        {
            std::lock_guard lock(m_mutex);
            m_stopped = --m_running == 0;
        }
        m_changed.notify_all();
    }

    void finish(Job::Control &control, Item &item, Item::State state)
    {
        {
            std::lock_guard lock(m_mutex);
            item.state = state;
            m_failed = m_failed || state == Item::Failed;
        }
        m_changed.notify_all();
        control.deliver([this] { install(); });
    }

    QString m_openError;
    const std::function<void(const QString &)> m_gate; // taken at start: tests change it meanwhile
    std::function<void()> m_whenDone;                  // after the last dataset is handed over
    const Halves m_halves;
    std::vector<Item> m_jobs;
    size_t m_installed = 0; // user-interface thread only
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_cancel = false;  // user-interface thread: being let go
    bool m_stopped = false; // every worker has ended
    bool m_failed = false;
    int m_running = 0;
    size_t m_next = 0; // the next dataset to read
    std::vector<std::unique_ptr<Job>> m_workers; // last: they go first
};

void Command::execute()
{
    sent << m_text;
    m_connection->execute(m_text);
}

namespace {

FieldDef def(const QString &name, FieldKind kind, int width = 0, const QString &format = {}, bool readOnly = false)
{
    return FieldDef{name, kind, width, format, readOnly};
}

std::vector<FieldDef> useRegisterFields()
{
    const QString hm = QStringLiteral("hh:mm");
    return {
        def(QStringLiteral("编号"), FieldKind::AutoNumber, 0, {}, true),
        def(QStringLiteral("车牌号码"), FieldKind::Text, 50),
        def(QStringLiteral("发车地点"), FieldKind::Text, 50),
        def(QStringLiteral("到达地点"), FieldKind::Text, 50),
        def(QStringLiteral("发车日期"), FieldKind::DateTime),
        def(QStringLiteral("发车时间"), FieldKind::DateTime, 0, hm),
        def(QStringLiteral("截止日期"), FieldKind::DateTime),
        def(QStringLiteral("截止时间"), FieldKind::DateTime, 0, hm),
        def(QStringLiteral("使用单位"), FieldKind::Text, 50),
        def(QStringLiteral("顺带物件"), FieldKind::Text, 50),
        def(QStringLiteral("文件部门"), FieldKind::Text, 50),
        def(QStringLiteral("事由"), FieldKind::Text, 50),
        def(QStringLiteral("备注"), FieldKind::Text, 100),
    };
}

std::vector<FieldDef> shipmentFields()
{
    const QString money = QStringLiteral("0.00");
    return {
        def(QStringLiteral("编号"), FieldKind::AutoNumber, 0, {}, true),
        def(QStringLiteral("发货日期"), FieldKind::DateTime),
        def(QStringLiteral("品种"), FieldKind::Text, 50),
        def(QStringLiteral("运输单位"), FieldKind::Text, 50),
        def(QStringLiteral("协议号"), FieldKind::Text, 50),
        def(QStringLiteral("应到时间"), FieldKind::DateTime),
        def(QStringLiteral("装货地点"), FieldKind::Text, 50),
        def(QStringLiteral("卸货地点"), FieldKind::Text, 50),
        def(QStringLiteral("数量"), FieldKind::Number),
        def(QStringLiteral("吨位1"), FieldKind::Number),
        def(QStringLiteral("材料"), FieldKind::Text, 50),
        def(QStringLiteral("吨位2"), FieldKind::Number),
        def(QStringLiteral("回货"), FieldKind::Text, 50),
        def(QStringLiteral("吨位3"), FieldKind::Number),
        def(QStringLiteral("议价"), FieldKind::Number),
        def(QStringLiteral("结算号码"), FieldKind::Text, 50),
        def(QStringLiteral("结算吨位"), FieldKind::Number),
        def(QStringLiteral("里程"), FieldKind::Number),
        def(QStringLiteral("单价"), FieldKind::Number, 0, money),
        def(QStringLiteral("金额"), FieldKind::Number, 0, money),
        def(QStringLiteral("过路过桥"), FieldKind::Number),
        def(QStringLiteral("实结金额"), FieldKind::Number, 0, money),
        def(QStringLiteral("管理费"), FieldKind::Number, 0, money),
        def(QStringLiteral("比例"), FieldKind::Number),
        def(QStringLiteral("备注"), FieldKind::Text, 200),
    };
}

} // namespace

frmdata::frmdata(const std::optional<version::Record> &record, QObject *parent, Loading loading)
    : QObject(parent),
      adoConn(QStringLiteral("adoConn")),
      cmd(&adoConn),
      qryCars(&adoConn, QStringLiteral("qryCars"), this),
      qrydrivers(&adoConn, QStringLiteral("qrydrivers"), this),
      qryfeefix(&adoConn, QStringLiteral("qryfeefix"), this),
      qryfeefuel(&adoConn, QStringLiteral("qryfeefuel"), this),
      qryfeewash(&adoConn, QStringLiteral("qryfeewash"), this),
      qryfeeroad(&adoConn, QStringLiteral("qryfeeroad"), this),
      qryfeeparking(&adoConn, QStringLiteral("qryfeeparking"), this),
      qryfeeinsurance(&adoConn, QStringLiteral("qryfeeinsurance"), this),
      qryfeecheck(&adoConn, QStringLiteral("qryfeecheck"), this),
      qryfeeroading(&adoConn, QStringLiteral("qryfeeroading"), this),
      qryfeeother(&adoConn, QStringLiteral("qryfeeother"), this),
      qryaccident(&adoConn, QStringLiteral("qryaccident"), this),
      qryUseregister(&adoConn, QStringLiteral("qryUseregister"), this),
      qryfhTZ(&adoConn, QStringLiteral("qryfhTZ"), this),
      qry(&adoConn, QStringLiteral("qry"), this),
      qry1(&adoConn, QStringLiteral("qry1"), this),
      qry2(&adoConn, QStringLiteral("qry2"), this),
      tblallfee(&adoConn, QStringLiteral("tblallfee"), this),
      dsCars(&qryCars, false, this),
      dsdrivers(&qrydrivers, true, this),
      dsfeefix(&qryfeefix, false, this),
      dsfeefuel(&qryfeefuel, false, this),
      dsfeewash(&qryfeewash, false, this),
      dsfeeroad(&qryfeeroad, false, this),
      dsfeeparking(&qryfeeparking, false, this),
      dsfeeinsurance(&qryfeeinsurance, false, this),
      dsfeecheck(&qryfeecheck, false, this),
      dsfeeroading(&qryfeeroading, false, this),
      dsfeeother(&qryfeeother, false, this),
      dsaccident(&qryaccident, true, this),
      dsUseregister(&qryUseregister, false, this),
      dsfhTZ(&qryfhTZ, false, this),
      dsallfee(&tblallfee, true, this)
{
    s_instance = this;
#ifdef __GLIBC__
    // One memory pool for every thread: rows a reading thread builds reuse what closed
    // datasets gave back, rather than growing a pool of the thread's own beside it.
    mallopt(M_ARENA_MAX, 1);
#endif
    qryCars.setSql(QStringLiteral("select * from 车辆登记"));
    qrydrivers.setSql(QStringLiteral("select * from 驾驶人员"));
    qryfeefix.setSql(QStringLiteral("select * from 维修费用 order by 日期"));
    qryfeefuel.setSql(QStringLiteral("select * from 燃料费用 order by 日期"));
    qryfeewash.setSql(QStringLiteral("select * from 洗车费用 order by 日期"));
    qryfeeroad.setSql(QStringLiteral("select * from 养路费用 order by 日期"));
    qryfeeparking.setSql(QStringLiteral("select * from 停车费用 order by 日期"));
    qryfeeinsurance.setSql(QStringLiteral("select * from 保险费用"));
    qryfeecheck.setSql(QStringLiteral("select * from 年审费用 order by 日期"));
    qryfeeroading.setSql(QStringLiteral("select * from 路桥费用 order by 日期"));
    qryfeeother.setSql(QStringLiteral("select * from 其它费用 order by 日期"));
    qryaccident.setSql(QStringLiteral("select * from 事故管理"));
    qryUseregister.setSql(QStringLiteral("select * from 使用记录 order by 发车日期"));
    qryUseregister.setDeclaredFields(useRegisterFields());
    qryfhTZ.setSql(QStringLiteral("select * from 发货台帐 order by 发货日期"));
    qryfhTZ.setDeclaredFields(shipmentFields());
    tblallfee.setTable(QStringLiteral("费用合计"));

    m_loading = loading;
    startUp(record);
}

frmdata::~frmdata()
{
    // Stops a reading or a check still running before the datasets go.
    m_loader.reset();
    m_behind.clear();
    m_fileCheck.reset();
    if (s_instance == this)
        s_instance = nullptr;
}

void frmdata::startUp(const std::optional<version::Record> &record)
{
    // 1. The version value.
    if (!record) {
        prompts::ask(QStringLiteral("错误"),
                     QStringLiteral("获取产品信息时遇到错误。\n若该错误影响产品使用，请联系产品服务人员。"),
                     prompts::Icon::Error, prompts::Buttons::Ok);
        m_versionValue.clear();
    } else {
        m_versionValue = version::versionValue(record->fileVersion);
    }

    // 2. The connection string.
    adoConn.close();
    adoConn.setConnectionString(QLatin1String(ConnectionString));

    // 3. The schema upgrade, silent, on the file only: the version's statements, then the
    // steps of the upgrade list its file lacks. A file another desk holds or that is
    // read-only leaves the rest for the next start. On a server the program issues no
    // data-definition statement: it says what is missing and goes on.
    try {
        if (adoConn.dialect() == db::Dialect::SQLite) {
            upgrade(m_versionValue);
            schemaupgrade::apply(adoConn.handle());
        } else if (const auto missing = schemaupgrade::missing(adoConn.handle()); !missing.empty()) {
            prompts::ask(QStringLiteral("提示"), schemaupgrade::missingNotice(missing), prompts::Icon::Warning,
                         prompts::Buttons::Ok);
        }
    } catch (const DbError &) {
        // No database: step 4 says so.
    }

    // 4. The vehicles: where the connection is made.
    try {
        if (!qryCars.isOpen())
            qryCars.open();
    } catch (const DbError &) {
        prompts::ask(QStringLiteral("提示"), QStringLiteral("数据库连接错误,程序终止"), prompts::Icon::Error,
                     prompts::Buttons::Ok);
        m_connected = false;
        return;
    }
    m_connected = true;

    // 5. The other shared datasets, in order; the first failure leaves it and those after it closed.
    Dataset *const rest[] = {&qrydrivers, &qryfeefix, &qryfeefuel, &qryfeewash, &qryfeeroad,
                             &qryfeeparking, &qryfeeinsurance, &qryfeecheck, &qryfeeroading,
                             &qryfeeother, &qryUseregister, &qryaccident, &qryfhTZ};
    std::vector<std::unique_ptr<Dataset::Load>> loads;
    for (Dataset *ds : rest) {
        try {
            if (m_loading == Loading::Now)
                ds->open();
            else
                loads.push_back(ds->prepareLoad());
        } catch (const DbError &e) {
            prompts::error(e.message());
            break;
        }
    }
    checkFile(loads.empty());
    if (!loads.empty())
        m_loader = std::make_unique<SharedLoader>(this, adoConn.readerOpener(), std::move(loads),
                                                  [this] {
                                                      if (m_fileCheck)
                                                          m_fileCheck->start();
                                                  });
}

void frmdata::checkFile(bool startNow)
{
    // The file's own state, said once at start: a file that cannot be written, and one whose
    // pages are damaged. The page check reads the whole file, so it begins once the shared
    // datasets are read and runs beside the program. A server checks itself.
    if (adoConn.dialect() != db::Dialect::SQLite)
        return;
    if (FileCheck::readOnly(adoConn))
        prompts::ask(QStringLiteral("提示"), FileCheck::readOnlyNotice(), prompts::Icon::Warning, prompts::Buttons::Ok);
    m_fileCheck = std::make_unique<FileCheck>(adoConn, this);
    connect(m_fileCheck.get(), &FileCheck::finished, this, [](FileCheck::Outcome outcome) {
        if (outcome == FileCheck::Outcome::Damaged)
            prompts::ask(QStringLiteral("提示"), FileCheck::damagedNotice(), prompts::Icon::Warning, prompts::Buttons::Ok);
    });
    if (startNow)
        m_fileCheck->start();
}

void frmdata::ensureLoaded(Dataset &dataset)
{
    if (dataset.loadPending() && m_loader)
        m_loader->await(&dataset);
    for (const auto &loader : m_behind)
        if (dataset.loadPending())
            loader->await(&dataset);
}

void frmdata::ensureAllLoaded()
{
    if (m_loader)
        m_loader->awaitAll();
    for (const auto &loader : m_behind)
        loader->awaitAll();
}

bool frmdata::loading() const
{
    if (m_loader && m_loader->pending())
        return true;
    for (const auto &loader : m_behind)
        if (loader->pending())
            return true;
    return false;
}

void frmdata::loadBehind(std::vector<std::unique_ptr<Dataset::Load>> loads)
{
    // Readings that are over go first.
    std::erase_if(m_behind, [](const auto &loader) { return !loader->pending(); });
#ifdef __GLIBC__
    // What the closed lists held goes back to the system before the new rows are read.
    malloc_trim(0);
#endif
    if (!loads.empty())
        // One thread: the lists are read one after the other, so memory peaks as when they
        // were read in the window, and the user-interface thread keeps a core. The first, the
        // one on screen, is read in two halves at once. On the server every list is: there the
        // server's own processes make the rows, and two streams keep both it and this desk busy.
        m_behind.push_back(std::make_unique<SharedLoader>(
            this, adoConn.readerOpener(), std::move(loads), nullptr, 1,
            adoConn.dialect() == db::Dialect::PostgreSQL ? SharedLoader::Halves::Every : SharedLoader::Halves::First));
}

void frmdata::dropBehind()
{
    m_behind.clear();
}

void frmdata::readNext(Dataset &dataset)
{
    for (const auto &loader : m_behind)
        loader->prefer(&dataset);
}

void frmdata::setLoadGate(std::function<void(const QString &dataset)> gate)
{
    g_loadGate = std::move(gate);
}

void frmdata::upgrade(const QString &versionValue)
{
    try {
        for (const QString &statement : schemaupgrade::versionStatements(versionValue)) {
            cmd.setCommandText(statement);
            cmd.execute();
        }
    } catch (...) {
        // The first failure ends the upgrade silently.
    }
}
