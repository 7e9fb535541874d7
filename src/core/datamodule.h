#pragma once
#include "connection.h"
#include "dataset.h"
#include "datasource.h"
#include "version.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// A command object: runs data-definition and other statements that return no rows.
class Command {
public:
    explicit Command(Connection *connection) : m_connection(connection) {}
    void setCommandText(const QString &text) { m_text = text; }
    QString commandText() const { return m_text; }
    void execute();
    // Every statement sent, in order.
    QStringList sent;

private:
    Connection *m_connection;
    QString m_text;
};

// The data module: the shared connection, one shared dataset per main table, the scratch
// queries, the expense totals table and the command object. Created before any window,
// it brings the database up.
class SharedLoader;
class FileCheck;

class frmdata : public QObject {
    Q_OBJECT
public:
    // Now: every shared dataset holds its rows when the constructor returns. Background:
    // every statement is prepared at start (a missing table or column is reported as
    // before), the rows are read on a second connection and thread while the splash
    // shows; a dataset still being read counts as closed until its rows are complete.
    enum class Loading { Now, Background };

    static constexpr const char *ConnectionString =
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=cars.mdb ;Persist Security Info=False;"
        "Jet OLEDB:Database Password=kdrkdr80716";

    // Runs the start-up with the given version record (none: the program file has no record).
    explicit frmdata(const std::optional<version::Record> &record = version::program(), QObject *parent = nullptr,
                     Loading loading = Loading::Now);
    ~frmdata() override;

    // False when the database could not be opened: the program must end.
    bool connected() const { return m_connected; }
    QString versionValue() const { return m_versionValue; }

    // A window that shows or changes a shared dataset calls this before it binds to it:
    // blocks until the dataset holds all its rows (or its reading failed and was
    // reported). Returns at once for a dataset that is not being read.
    void ensureLoaded(Dataset &dataset);
    DataSource *ensureLoaded(DataSource &source)
    {
        ensureLoaded(*source.dataset());
        return &source;
    }
    void ensureAllLoaded();
    // Reads the rows of prepared openings on reader connections and threads, in the order
    // given, as the start-up does in the background: each dataset counts as closed until its
    // rows are there, an action on it waits for them, and the first failure is reported once.
    void loadBehind(std::vector<std::unique_ptr<Dataset::Load>> loads);
    // Stops the readings behind that have not finished: a window that reads the same lists
    // again does not wait for rows it would throw away. Their datasets are left closed.
    void dropBehind();
    // A dataset still waiting behind is read next: the one a window now shows.
    void readNext(Dataset &dataset);
    // True while some shared dataset is still being read.
    bool loading() const;

    // For tests: called on the reading thread before each dataset is read, with its name.
    static void setLoadGate(std::function<void(const QString &dataset)> gate);

    // The one instance of the program; set while it exists.
    static frmdata *instance() { return s_instance; }

    // The statements the version value chooses (schemaupgrade::versionStatements), sent on
    // cmd inside one guard: the first failure ends them.
    void upgrade(const QString &versionValue);

    Connection adoConn;
    Command cmd;

    Dataset qryCars;
    Dataset qrydrivers;
    Dataset qryfeefix;
    Dataset qryfeefuel;
    Dataset qryfeewash;
    Dataset qryfeeroad;
    Dataset qryfeeparking;
    Dataset qryfeeinsurance;
    Dataset qryfeecheck;
    Dataset qryfeeroading;
    Dataset qryfeeother;
    Dataset qryaccident;
    Dataset qryUseregister;
    Dataset qryfhTZ;
    Dataset qry;
    Dataset qry1;
    Dataset qry2;
    Dataset tblallfee;

    DataSource dsCars;
    DataSource dsdrivers;
    DataSource dsfeefix;
    DataSource dsfeefuel;
    DataSource dsfeewash;
    DataSource dsfeeroad;
    DataSource dsfeeparking;
    DataSource dsfeeinsurance;
    DataSource dsfeecheck;
    DataSource dsfeeroading;
    DataSource dsfeeother;
    DataSource dsaccident;
    DataSource dsUseregister;
    DataSource dsfhTZ;
    DataSource dsallfee;

    // The page check of the file started at start (null on a server or before it is made).
    FileCheck *fileCheck() const { return m_fileCheck.get(); }

private:
    void startUp(const std::optional<version::Record> &record);
    void checkFile(bool startNow);

    bool m_connected = false;
    QString m_versionValue;
    Loading m_loading = Loading::Now;
    std::unique_ptr<SharedLoader> m_loader;
    std::unique_ptr<FileCheck> m_fileCheck;
    std::vector<std::unique_ptr<SharedLoader>> m_behind;
    static frmdata *s_instance;
};
