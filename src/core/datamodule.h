#pragma once
#include "connection.h"
#include "dataset.h"
#include "datasource.h"
#include "version.h"

#include <QObject>
#include <QStringList>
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
class frmdata : public QObject {
    Q_OBJECT
public:
    static constexpr const char *ConnectionString =
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=cars.mdb ;Persist Security Info=False;"
        "Jet OLEDB:Database Password=kdrkdr80716";

    // Runs the start-up with the given version record (none: the program file has no record).
    explicit frmdata(const std::optional<version::Record> &record = version::program(), QObject *parent = nullptr);
    ~frmdata() override;

    // False when the database could not be opened: the program must end.
    bool connected() const { return m_connected; }
    QString versionValue() const { return m_versionValue; }

    // The one instance of the program; set while it exists.
    static frmdata *instance() { return s_instance; }

    // The version-dependent schema upgrade, run inside one guard: the first failure ends it.
    void upgrade(const QString &versionValue);
    static QStringList upgradeStatements(const QString &versionValue, bool *isNumber = nullptr);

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

private:
    void startUp(const std::optional<version::Record> &record);

    bool m_connected = false;
    QString m_versionValue;
    static frmdata *s_instance;
};
