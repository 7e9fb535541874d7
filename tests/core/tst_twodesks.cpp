// Two desks on one database: a change made from a copy another desk has overtaken never
// lands on another record, whether the file handed a deleted row's identity to a new row
// or a restore replaced the content, and a current change is still written.
#include "connection.h"
#include "datamodule.h"
#include "dataset.h"
#include "dberror.h"
#include "testsupport.h"

#include <QtTest>

namespace {

struct Register {
    Dataset frmdata::*dataset; // the program's shared dataset
    const char *table;
    const char *key;
    const char *amount;
};

const Register kRegisters[] = {
    {&frmdata::qryfeefuel, "燃料费用", "车牌号码", "金额"},
    {&frmdata::qryCars, "车辆登记", "车牌号码", "购买价格"},
    {&frmdata::qrydrivers, "驾驶人员", "姓名", "驾龄"},
};

const QString kStale = QStringLiteral("测A00001");
const QString kNew = QStringLiteral("测B99999");

// The rows of a table as "rowid key amount note", straight from the database.
QStringList stored(Connection &conn, const Register &r)
{
    Statement st(conn.handle(), conn.translateQuery(QStringLiteral("select rowid, %1, %2, 备注 from %3 order by rowid")
                                                        .arg(QString::fromUtf8(r.key), QString::fromUtf8(r.amount),
                                                             QString::fromUtf8(r.table))));
    QStringList rows;
    while (st.step()) {
        // Amounts by value, whatever type the engine keeps them as.
        bool number = false;
        const double amount = st.columnText(2).toDouble(&number);
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(st.columnInt64(0))
                    .arg(st.columnText(1), number ? QString::number(amount) : st.columnText(2), st.columnText(3));
    }
    return rows;
}

// Desk A's work: a record added or deleted through a dataset of its own connection.
void addRecord(Connection &conn, const Register &r, const QString &key, const QString &amount)
{
    Dataset ds(&conn, QStringLiteral("deskA"));
    ds.setSql(QStringLiteral("select * from %1").arg(QString::fromUtf8(r.table)));
    ds.open();
    ds.append();
    ds.fieldByName(QString::fromUtf8(r.key)).setText(key);
    ds.fieldByName(QString::fromUtf8(r.amount)).setText(amount);
    ds.post();
}

void deleteRecord(Connection &conn, const Register &r, const QString &key)
{
    Dataset ds(&conn, QStringLiteral("deskA"));
    ds.setSql(QStringLiteral("select * from %1").arg(QString::fromUtf8(r.table)));
    ds.open();
    for (ds.first(); !ds.eof(); ds.next())
        if (ds.fieldByName(QString::fromUtf8(r.key)).asString() == key) {
            ds.remove();
            return;
        }
    QFAIL("record to delete not found");
}

bool locate(Dataset &ds, const Register &r, const QString &key)
{
    for (ds.first(); !ds.eof(); ds.next())
        if (ds.fieldByName(QString::fromUtf8(r.key)).asString() == key)
            return true;
    return false;
}

// Desk B changes the amount and the note of its copy of a record and saves.
DbError::Kind change(Dataset &ds, const Register &r, const QString &key, const QString &amount)
{
    if (!locate(ds, r, key))
        qFatal("record not in the copy");
    ds.edit();
    ds.fieldByName(QString::fromUtf8(r.amount)).setText(amount);
    ds.fieldByName(QStringLiteral("备注")).setText(QStringLiteral("B的备注"));
    try {
        ds.post();
    } catch (const DbError &e) {
        return e.kind();
    }
    return DbError::Kind::Other; // written
}

} // namespace

class TwoDesksTest : public QObject {
    Q_OBJECT
private slots:
    void staleCopyOfAReplacedRecord_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kRegisters)); ++i)
            QTest::newRow(kRegisters[i].table) << i;
    }

    // Desk A adds a record, desk B shows it, A deletes it and adds another; B's change
    // of its copy is refused and the other record keeps its values. A current change is written.
    void staleCopyOfAReplacedRecord()
    {
        QFETCH(int, index);
        const Register &r = kRegisters[index];
        TestDatabase db;
        PromptLog log;
        Connection deskA(QStringLiteral("deskA"));
        deskA.setConnectionString(QLatin1String(frmdata::ConnectionString));
        frmdata deskB;
        QVERIFY(deskB.connected());
        Dataset &copy = deskB.*r.dataset;

        addRecord(deskA, r, kStale, QStringLiteral("10"));
        copy.refresh();
        QVERIFY(locate(copy, r, kStale));
        deleteRecord(deskA, r, kStale);
        addRecord(deskA, r, kNew, QStringLiteral("10"));
        const QStringList before = stored(deskA, r);
        QCOMPARE(before.size(), 1);
        // The file hands the deleted row's identity to the new one; the server never does.
        const qint64 staleId = 1;
        QCOMPARE(before.first().section(QLatin1Char(' '), 0, 0).toLongLong() == staleId, !TestDatabase::onServer());

        QCOMPARE(change(copy, r, kStale, QStringLiteral("20")), DbError::Kind::Conflict);
        QCOMPARE(stored(deskA, r), before);
        // The refused edit is gone and the copy no longer shows the deleted record, nor the new
        // one in its place, so that nothing typed afterwards can reach the new one.
        QCOMPARE(copy.state(), Dataset::State::Browse);
        QVERIFY(!locate(copy, r, kStale));
        QVERIFY(!locate(copy, r, kNew));

        // The record as it now stands is changed as usual.
        copy.refresh();
        QCOMPARE(change(copy, r, kNew, QStringLiteral("30")), DbError::Kind::Other);
        QCOMPARE(stored(deskA, r), QStringList{before.first().section(QLatin1Char(' '), 0, 1) + QStringLiteral(" 30 B的备注")});
        QVERIFY(log.shown.isEmpty());
    }

    // Desk A restores a backup whose record has the identity of the one desk B shows.
    void staleCopyAfterARestore()
    {
        if (TestDatabase::onServer())
            return; // a server database is restored with the server's own tools
        const Register &r = kRegisters[0];
        TestDatabase db;
        PromptLog log;
        Connection deskA(QStringLiteral("deskA"));
        deskA.setConnectionString(QLatin1String(frmdata::ConnectionString));
        addRecord(deskA, r, kNew, QStringLiteral("10"));
        const QString backup = QDir(db.folder()).filePath(QStringLiteral("earlier.cars"));
        deskA.backupTo(backup);
        const QStringList inBackup = stored(deskA, r);
        deleteRecord(deskA, r, kNew);
        addRecord(deskA, r, kStale, QStringLiteral("10"));
        QCOMPARE(stored(deskA, r).first().section(QLatin1Char(' '), 0, 0), inBackup.first().section(QLatin1Char(' '), 0, 0));

        frmdata deskB;
        Dataset &copy = deskB.*r.dataset;
        QVERIFY(locate(copy, r, kStale));
        QCOMPARE(deskA.restoreFrom(backup), Connection::Restore::Done);
        QCOMPARE(change(copy, r, kStale, QStringLiteral("20")), DbError::Kind::Conflict);
        QCOMPARE(stored(deskA, r), inBackup);
        // The copy drops its stale record and never shows the restored one in its place.
        QVERIFY(!locate(copy, r, kStale));
        QVERIFY(!locate(copy, r, kNew));
    }
};

QTEST_GUILESS_MAIN(TwoDesksTest)
#include "tst_twodesks.moc"
