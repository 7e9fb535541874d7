/*
 * Qt Test suite for the data layer, covering: opening a Connection from a connection string and
 * refusing altered password records; translating Jet-style SQL into the SQLite and PostgreSQL
 * dialects; and Dataset reading, editing, sorting, split loading and writes that race with another
 * connection. Each slot builds its own TestDatabase, usually through Fixture, so no state carries
 * from one test to the next. Results are checked through a Dataset and again through raw
 * Statements or a second Dataset, so cached rows cannot hide what reached storage. Where the file
 * and server backends differ, slots branch on TestDatabase::onServer(), and each *_data slot feeds
 * its same-named test one row at a time.
 */
#include <sqlite3.h>
#include "connection.h"
#include "datamodule.h"
#include "dataset.h"
#include "datetime.h"
#include "dberror.h"
#include "sqltranslate.h"
#include "testsupport.h"

#include <QFile>
#include <cmath>
#include <QtTest>

class DataLayerTest : public QObject {
    Q_OBJECT

    struct Fixture {
        // Declared before conn so the database exists before the connection opens and outlives it,
        // since members are built in declaration order and destroyed in reverse.
        TestDatabase db;
        Connection conn{QStringLiteral("test")};
        // Opening in the constructor means a connection failure throws DbError before any test
        // step runs.
        Fixture() { conn.setConnectionString(QLatin1String(frmdata::ConnectionString)); conn.open(); }
    };

    // Counts rows on the raw handle, bypassing any Dataset's cached rows; the table name is
    // spliced into the SQL unquoted, so only fixed table names are passed.
    static int count(Connection &conn, const QString &table)
    {
        Statement st(conn.handle(), QStringLiteral("select count(*) from ") + table);
        // An aggregate with no group by yields exactly one row, so one step reaches the count.
        st.step();
        return int(st.columnInt64(0));
    }

private slots:
    // The password must not appear in the stored bytes, checked both as UTF-8 and as raw UTF-16
    // code units.
    void passwordIsNotInTheFile()
    {
        TestDatabase db;
        QFile file(db.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QString password = QStringLiteral("kdrkdr80716");
        QVERIFY(!bytes.contains(password.toUtf8()));
        // Each QChar is two bytes, hence size() * 2; the bytes are in the machine's native order.
        QVERIFY(!bytes.contains(QByteArray(reinterpret_cast<const char *>(password.utf16()), password.size() * 2)));
    }

    void connectionStringAndOpening()
    {
        TestDatabase db;
        Connection conn(QStringLiteral("c"));
        conn.setConnectionString(QLatin1String(frmdata::ConnectionString));
        // The parsed data source must resolve to the test database's path, and the password is
        // taken from the Jet OLEDB password key.
        QCOMPARE(conn.dataSource(), db.path());
        QCOMPARE(conn.password(), QStringLiteral("kdrkdr80716"));
        conn.open();
        QVERIFY(conn.isOpen());

        // A wrong password throws and leaves the connection closed rather than half-open.
        Connection wrong(QStringLiteral("w"));
        wrong.setConnectionString(QStringLiteral("Data Source=cars.mdb;Jet OLEDB:Database Password=other"));
        QVERIFY_THROWS_EXCEPTION(DbError, wrong.open());
        QVERIFY(!wrong.isOpen());

        if (TestDatabase::onServer())
            return; // the file's name plays no part on the server
        // The data source has a space before the semicolon; opening must still fail for the
        // missing name and must not create the file as a side effect.
        Connection missing(QStringLiteral("m"));
        missing.setConnectionString(QStringLiteral("Data Source=nothere.mdb ;Jet OLEDB:Database Password=kdrkdr80716"));
        QVERIFY_THROWS_EXCEPTION(DbError, missing.open());
        QVERIFY(!QFile::exists(db.folder() + QStringLiteral("/nothere.mdb")));
    }

    // A tampered password record opens nothing, whatever password is given.
    void tamperedPasswordRecordRefused_data()
    {
        // Each row runs one statement against the 数据库安全 record before opening. Rows that keep the
        // right password show that a correct password does not get past a broken hash, salt or
        // rounds value.
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<QString>("password");
        QTest::newRow("empty hash, no rounds") << "update 数据库安全 set hash = x'', rounds = 0" << "anything";
        QTest::newRow("empty hash and salt") << "update 数据库安全 set hash = x'', salt = x''" << "";
        QTest::newRow("null hash") << "update 数据库安全 set hash = null, rounds = 0" << "";
        QTest::newRow("empty salt") << "update 数据库安全 set salt = x''" << "kdrkdr80716";
        QTest::newRow("too few rounds") << "update 数据库安全 set rounds = 1" << "kdrkdr80716";
        // Such a round count must be refused outright rather than computed, so the open does not
        // hang.
        QTest::newRow("rounds that stall the start") << "update 数据库安全 set rounds = 2000000000" << "kdrkdr80716";
        QTest::newRow("negative rounds") << "update 数据库安全 set rounds = -5" << "kdrkdr80716";
        QTest::newRow("no record") << "delete from 数据库安全" << "kdrkdr80716";
    }
    void tamperedPasswordRecordRefused()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, password);
        TestDatabase db;
        if (TestDatabase::onServer())
            tamper.replace(QStringLiteral("x''"), QStringLiteral("''")); // the server's empty bytea
        db.exec(tamper);
        Connection conn(QStringLiteral("tampered"));
        conn.setConnectionString(QStringLiteral("Data Source=cars.mdb;Jet OLEDB:Database Password=") + password);
        // QFAIL is reached only if open() succeeds. The message comparison ensures the refusal is
        // the password error and not some other DbError.
        try {
            conn.open();
            QFAIL("opened");
        } catch (const DbError &e) {
            QCOMPARE(e.message(), QStringLiteral("Not a valid password."));
        }
        QVERIFY(!conn.isOpen());
    }

    void translation_data()
    {
        QTest::addColumn<QString>("jet");
        QTest::addColumn<QString>("sqlite");
        // Jet's counter type becomes SQLite's autoincrementing integer primary key.
        QTest::newRow("counter") << "create table cldt(编号 counter,rq datetime)"
                                 << "create table cldt(编号 integer primary key autoincrement,rq datetime)";
        QTest::newRow("today") << "update  warning set remaindays=expiretime-date()"
                               << "update  warning set remaindays=expiretime-" + sqltranslate::todayExpression();
        // date() inside a quoted literal is text and must not be rewritten.
        QTest::newRow("literal kept") << "select 'date()' from t" << "select 'date()' from t";
        QTest::newRow("plain") << "alter table 车辆登记 add COLUMN  车身颜色 char(10)"
                               << "alter table 车辆登记 add COLUMN  车身颜色 char(10)";
    }
    void translation()
    {
        QFETCH(QString, jet);
        QFETCH(QString, sqlite);
        // translate() defaults to the SQLite dialect; only the .sql text of its result is compared
        // here.
        QCOMPARE(sqltranslate::translate(jet).sql, sqlite);
    }

    // The server's dialect: its types, Jet's case-blind like, SQLite's order of nulls and
    // of groups and distinct plates asked for explicitly; literals left alone.
    void serverTranslation_data()
    {
        QTest::addColumn<QString>("jet");
        QTest::addColumn<QString>("server");
        // Besides the type mapping, the server table gets a unique bigserial rowid column, so rows
        // carry an identity as they do in SQLite.
        QTest::newRow("counter, text, row identity")
            << "create table cldt(编号 counter,rq datetime,cphm char(20))"
            << "create table cldt(编号 integer generated by default as identity,rq datetime,cphm varchar(20), rowid bigserial unique)";
        QTest::newRow("added column") << "alter table 驾驶人员 add COLUMN  民族 char(10)"
                                      << "alter table 驾驶人员 add COLUMN  民族 varchar(10)";
        QTest::newRow("today is the server's function") << "update  warning set remaindays=expiretime-date()"
                                                        << "update  warning set remaindays=expiretime-date()";
        // like becomes ilike and an explicit nulls first is appended, with a trailing space, to
        // match SQLite putting nulls first in ascending order.
        QTest::newRow("like, nulls first") << "select * from 维修费用 where 车牌号码 like :p0 order by 日期"
                                           << "select * from 维修费用 where 车牌号码 ilike :p0 order by 日期 nulls first ";
        QTest::newRow("descending, nulls last") << "select * from 维修费用 order by 日期 desc"
                                                << "select * from 维修费用 order by 日期 desc nulls last ";
        // A group by with no order by gets an order on the group key, so rows come back in key
        // order as they do in SQLite.
        QTest::newRow("groups in key order") << "select 车牌号码, sum(金额1) from 维修费用 group by 车牌号码"
                                             << "select 车牌号码, sum(金额1) from 维修费用 group by 车牌号码 order by 车牌号码 nulls first ";
        QTest::newRow("distinct plates in order") << "insert into 费用合计(车牌号码) select distinct 车牌号码 from 车辆登记"
                                                  << "insert into 费用合计(车牌号码) select distinct 车牌号码 from 车辆登记 order by 车牌号码 nulls first ";
        // like outside the quotes still becomes ilike, but the order by inside the literal adds no
        // nulls clause.
        QTest::newRow("literal kept") << "select 'like' from t where a like 'x order by y'"
                                      << "select 'like' from t where a ilike 'x order by y'";
    }
    void serverTranslation()
    {
        QFETCH(QString, jet);
        QFETCH(QString, server);
        QCOMPARE(sqltranslate::translate(jet, db::Dialect::PostgreSQL).sql, server);
    }

    // After an alter column, reopening or refreshing reports the new declared kind while keeping
    // the existing row and its other values.
    void alterColumnChangesTheDeclaredKind()
    {
        Fixture f;
        f.conn.execute(QStringLiteral("insert into 驾驶人员 (姓名, 何年参加工作) values ('甲', 40000)"));
        f.conn.execute(QStringLiteral("alter table 驾驶人员 alter COLUMN  何年参加工作 char(20)"));
        Dataset ds(&f.conn, QStringLiteral("d"));
        ds.setSql(QStringLiteral("select * from 驾驶人员"));
        ds.open();
        QCOMPARE(ds.fieldByName(QStringLiteral("何年参加工作")).kind(), FieldKind::Text);
        QCOMPARE(ds.recordCount(), 1);
        // refresh() must re-read column types as well as rows, or the kind would stay Text.
        f.conn.execute(QStringLiteral("alter table 驾驶人员 alter COLUMN  何年参加工作 datetime"));
        ds.refresh();
        QCOMPARE(ds.fieldByName(QStringLiteral("何年参加工作")).kind(), FieldKind::DateTime);
        QCOMPARE(ds.fieldByName(QStringLiteral("姓名")).asString(), QStringLiteral("甲"));
        // Failures stay failures.
        QVERIFY_THROWS_EXCEPTION(DbError, f.conn.execute(QStringLiteral("alter table 驾驶人员 alter COLUMN 无此列 datetime")));
        QVERIFY_THROWS_EXCEPTION(DbError, f.conn.execute(QStringLiteral("alter table 车辆登记 add COLUMN  车身颜色 char(10)")));
    }

    void todayAndBetween()
    {
        Fixture f;
        const double today = days::today();
        f.conn.execute(QStringLiteral("insert into warning (orderID, expiretime) values ('01', :p1)"),
                       {{QStringLiteral("p1"), QDate::currentDate().addDays(-1)}});
        f.conn.execute(QStringLiteral("insert into warning (orderID, expiretime) values ('02', :p1)"),
                       {{QStringLiteral("p1"), QDate::currentDate().addDays(30)}});
        // remaindays becomes expiretime minus today: -1 for the row dated yesterday and 30 for the
        // row 30 days ahead.
        f.conn.execute(QStringLiteral("update  warning set remaindays=expiretime-date()"));
        Dataset w(&f.conn, QStringLiteral("w"));
        w.setTable(QStringLiteral("warning"));
        w.open();
        QCOMPARE(w.fieldByName(QStringLiteral("orderid")).asString(), QStringLiteral("01"));
        QCOMPARE(w.fieldByName(QStringLiteral("remaindays")).asFloat(), -1.0);
        w.next();
        QCOMPARE(w.fieldByName(QStringLiteral("REMAINDAYS")).asFloat(), 30.0);
        Q_UNUSED(today);

        // between on dates: both rows at midnight are inside, end at 10:00 falls past the end
        // bound, and the day before start is outside.
        const QDate start(2010, 4, 1), end(2010, 4, 30);
        const struct { QDateTime when; bool inside; } rows[] = {
            {QDateTime(start, QTime(0, 0)), true},
            {QDateTime(end, QTime(0, 0)), true},
            {QDateTime(end, QTime(10, 0)), false},
            {QDateTime(start.addDays(-1), QTime(0, 0)), false},
        };
        // Inside rows weigh 1 and outside rows 100, so a sum of exactly 2 proves that both and
        // only the inside rows matched; any wrong inclusion gives at least 101.
        for (const auto &r : rows)
            f.conn.execute(QStringLiteral("insert into 燃料费用 (日期, 车牌号码, 金额) values (:p1, '京A1', :p2)"),
                           {{QStringLiteral("p1"), r.when}, {QStringLiteral("p2"), r.inside ? 1 : 100}});
        Dataset q(&f.conn, QStringLiteral("q"));
        q.setSql(QStringLiteral("select sum(金额) as je from 燃料费用 where 车牌号码=:p1 and 日期 between :p2 and :p3"));
        q.setParam(QStringLiteral("p1"), QStringLiteral("京A1"));
        q.setParam(QStringLiteral("p2"), start);
        q.setParam(QStringLiteral("p3"), end);
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("je")).asFloat(), 2.0);
        // A query with an aggregate is read-only.
        QVERIFY(q.readOnly());
    }

    void postRefusesWhatAColumnCannotTake_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        // Each row pairs a column with a value its type cannot hold. The text row has eleven
        // characters against the char(10) column, and warningdays takes whole numbers only.
        QTest::newRow("letters in a number") << "燃料费用" << "金额" << QVariant(QStringLiteral("abc"));
        QTest::newRow("letters in a date") << "燃料费用" << "日期" << QVariant(QStringLiteral("abc"));
        QTest::newRow("impossible date") << "燃料费用" << "日期" << QVariant(QStringLiteral("2010-02-30"));
        QTest::newRow("text too wide") << "车辆登记" << "车身颜色" << QVariant(QStringLiteral("一二三四五六七八九十一"));
        QTest::newRow("fraction in a whole number") << "warning" << "warningdays" << QVariant(QStringLiteral("1.5"));
    }
    void postRefusesWhatAColumnCannotTake()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        Fixture f;
        Dataset ds(&f.conn, QStringLiteral("ds"));
        ds.setTable(table);
        ds.open();
        ds.append();
        ds.fieldByName(field).setValue(value);
        // A refused post leaves the dataset in Insert with the entered value intact and writes
        // nothing to the table.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.post());
        QCOMPARE(ds.state(), Dataset::State::Insert);
        QCOMPARE(ds.fieldByName(field).asString(), value.toString());
        QCOMPARE(count(f.conn, table), 0);
        // And nothing slips past the dataset either.
        QVERIFY_THROWS_EXCEPTION(DbError, f.conn.execute(QStringLiteral("insert into 燃料费用 (金额) values ('abc')")));
        // cancel() discards the pending row, so the count returns to zero.
        ds.cancel();
        QCOMPARE(ds.recordCount(), 0);
    }

    void rowsGoBackOneAtATime()
    {
        Fixture f;
        Dataset ds(&f.conn, QStringLiteral("qryCars"));
        ds.setSql(QStringLiteral("select * from 车辆登记"));
        ds.open();
        QCOMPARE(ds.recordCount(), 0);
        // Deleting from an empty dataset throws rather than doing nothing.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.remove());
        for (const char *plate : {"京A001", "京A002", "京A003"}) {
            ds.append();
            ds.fieldByName(QStringLiteral("车牌号码")).setValue(QString::fromUtf8(plate));
            // setText parses the text into the column's date type, checked at the end as
            // 2010-04-13.
            ds.fieldByName(QStringLiteral("购置日期")).setText(QStringLiteral("2010-4-13"));
            ds.post();
        }
        QCOMPARE(count(f.conn, QStringLiteral("车辆登记")), 3);
        ds.first();
        ds.next();
        ds.edit();
        ds.fieldByName(QStringLiteral("车辆类型")).setValue(QStringLiteral("轿车"));
        // cancel() restores the field to the null value it had before edit().
        ds.cancel();
        QVERIFY(ds.fieldByName(QStringLiteral("车辆类型")).isNull());
        ds.edit();
        ds.fieldByName(QStringLiteral("车辆类型")).setValue(QStringLiteral("货车"));
        // Moving away while editing posts the change first, so the state is Browse afterwards.
        ds.next(); // moving on posts
        QCOMPARE(ds.state(), Dataset::State::Browse);
        // prior() returns to the edited second row, 京A002, which is then deleted.
        ds.prior();
        ds.remove();
        QCOMPARE(ds.recordCount(), 2);

        Dataset check(&f.conn, QStringLiteral("check"));
        check.setSql(QStringLiteral("select * from 车辆登记"));
        check.open();
        QStringList plates;
        for (check.first(); !check.eof(); check.next())
            plates << check.fieldByName(QStringLiteral("车牌号码")).asString();
        QCOMPARE(plates, (QStringList{QStringLiteral("京A001"), QStringLiteral("京A003")}));
        QCOMPARE(check.fieldByName(QStringLiteral("购置日期")).value().toDate(), QDate(2010, 4, 13));

        // Leaving an untouched inserted row drops it and lands on the row that was chosen.
        check.first();
        check.next();
        // Inserting at the second row gives A001, blank, A003. moveTo(2) aims at A003; the
        // untouched blank row is dropped, so A003 ends up at index 1 and the count falls back to
        // 2.
        check.insert();
        QCOMPARE(check.recordCount(), 3);
        check.moveTo(2);
        QCOMPARE(check.recordCount(), 2);
        QCOMPARE(check.fieldByName(QStringLiteral("车牌号码")).asString(), QStringLiteral("京A003"));

        // Editing an empty dataset starts a new row.
        Dataset empty(&f.conn, QStringLiteral("e"));
        empty.setTable(QStringLiteral("ltcp"));
        empty.open();
        // edit() on an empty dataset starts an insert instead of failing.
        empty.edit();
        QCOMPARE(empty.state(), Dataset::State::Insert);
    }

    // Columns read all null keep nothing per row; a value written later, an added row, an
    // order by them and another desk's write to them behave as for any column.
    void columnsReadEmptyTakeValues()
    {
        Fixture f;
        f.conn.execute(QStringLiteral("insert into 维修费用 (车牌号码, 合计) values ('京A1', 1)"));
        f.conn.execute(QStringLiteral("insert into 维修费用 (车牌号码, 合计) values ('京B2', 2)"));
        f.conn.execute(QStringLiteral("insert into 维修费用 (车牌号码, 合计) values ('京C3', 3)"));
        Dataset ds(&f.conn, QStringLiteral("qryfeefix"));
        ds.setSql(QStringLiteral("select * from 维修费用"));
        ds.open();
        const int amount = ds.fieldByName(QStringLiteral("金额5")).index();
        const int part = ds.fieldByName(QStringLiteral("零件名称5")).index();
        for (int row = 0; row < 3; ++row) {
            // Unset columns read as null: numberAt returns NaN rather than 0, and displayAt
            // returns an empty string.
            QVERIFY(ds.isNullAt(row, amount) && ds.isNullAt(row, part));
            QVERIFY(std::isnan(ds.numberAt(row, amount)));
            QCOMPARE(ds.displayAt(row, part), QString());
        }

        // Row 1 is 京B2, the second row inserted.
        ds.moveTo(1);
        ds.edit();
        ds.fieldByName(QStringLiteral("金额5")).setValue(7.5);
        ds.fieldByName(QStringLiteral("零件名称5")).setValue(QStringLiteral("刹车片"));
        ds.post();
        // An added row, one given up and one kept.
        ds.append();
        ds.fieldByName(QStringLiteral("车牌号码")).setValue(QStringLiteral("京D4"));
        ds.cancel();
        ds.append();
        ds.fieldByName(QStringLiteral("车牌号码")).setValue(QStringLiteral("京E5"));
        ds.fieldByName(QStringLiteral("备注")).setValue(QStringLiteral("新"));
        ds.post();
        QCOMPARE(ds.recordCount(), 4);
        QCOMPARE(ds.numberAt(1, amount), 7.5);
        QCOMPARE(ds.displayAt(1, part), QStringLiteral("刹车片"));
        // Values written to row 1 and row 3 must not leak into the other rows' null cells.
        QVERIFY(ds.isNullAt(0, amount) && ds.isNullAt(2, part) && ds.isNullAt(3, amount));
        QCOMPARE(ds.displayAt(3, ds.fieldByName(QStringLiteral("备注")).index()), QStringLiteral("新"));

        Dataset check(&f.conn, QStringLiteral("check"));
        check.setSql(QStringLiteral("select 车牌号码, 金额5, 零件名称5, 备注 from 维修费用 order by 车牌号码"));
        check.open();
        // The expected strings show rowsOf's shape, name=value joined by |, with nulls written as
        // nothing after the equals sign.
        const QString empty = QStringLiteral("车牌号码=%1|金额5=|零件名称5=|备注=%2");
        QCOMPARE(rowsOf(check), (QStringList{empty.arg(QStringLiteral("京A1"), QString()),
                                             QStringLiteral("车牌号码=京B2|金额5=7.5|零件名称5=刹车片|备注="),
                                             empty.arg(QStringLiteral("京C3"), QString()),
                                             empty.arg(QStringLiteral("京E5"), QStringLiteral("新"))}));

        // Only 京B2 has a 金额5 value, so a descending sort puts it first ahead of the nulls.
        ds.sort(QStringLiteral("金额5 DESC"));
        ds.first();
        QCOMPARE(ds.fieldByName(QStringLiteral("车牌号码")).asString(), QStringLiteral("京B2"));

        // Another desk gives 京C3 a part meanwhile: this copy's change to that row is refused.
        Dataset other(&f.conn, QStringLiteral("other"));
        other.setSql(QStringLiteral("select * from 维修费用"));
        other.open();
        // The write goes straight to the database and changes only 零件名称6. Yet other's later post
        // of 合计 on that row is refused, because the row no longer matches what other read.
        f.db.exec(QStringLiteral("update 维修费用 set 零件名称6 = '机油' where 车牌号码 = '京C3'"));
        other.moveTo(2);
        QCOMPARE(other.fieldByName(QStringLiteral("车牌号码")).asString(), QStringLiteral("京C3"));
        other.edit();
        other.fieldByName(QStringLiteral("合计")).setValue(30);
        QVERIFY_THROWS_EXCEPTION(DbError, other.post());
    }

    void sortingHeldRows()
    {
        Fixture f;
        Dataset ds(&f.conn, QStringLiteral("ltdj"));
        ds.setTable(QStringLiteral("ltdj"));
        // Sorting before open() throws. The column name contains a slash, which has to be quoted
        // when the dataset builds its SQL.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.sort(QStringLiteral("装用/卸下")));
        ds.open();
        // nullptr stands for a row whose mark is left null.
        const char *marks[] = {"卸下", "装用", nullptr, "卸下"};
        for (const char *m : marks) {
            ds.append();
            ds.fieldByName(QStringLiteral("装用/卸下")).setValue(m ? QVariant(QString::fromUtf8(m)) : QVariant());
            ds.fieldByName(QStringLiteral("轮胎编号")).setValue(QStringLiteral("T"));
            ds.post();
        }
        ds.sort(QStringLiteral("装用/卸下 DESC"));
        QStringList order;
        for (ds.first(); !ds.eof(); ds.next())
            order << ds.fieldByName(QStringLiteral("装用/卸下")).asString();
        // Descending puts 装用 before the two 卸下 rows and the null last; ascending, checked next,
        // puts the null first.
        QCOMPARE(order, (QStringList{QStringLiteral("装用"), QStringLiteral("卸下"), QStringLiteral("卸下"), QString()}));
        ds.sort(QStringLiteral("装用/卸下"));
        ds.first();
        QVERIFY(ds.fieldByName(QStringLiteral("装用/卸下")).isNull());
        QCOMPARE(ds.fieldByName(QStringLiteral("编号")).kind(), FieldKind::AutoNumber);
        // AutoNumber fields refuse assignment.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.fieldByName(QStringLiteral("编号")).setValue(5));

        // Chinese text sorts as a Chinese reader expects it, letters without regard to case.
        Dataset cars(&f.conn, QStringLiteral("qryCars"));
        cars.setSql(QStringLiteral("select * from 车辆登记"));
        cars.open();
        for (const char *plate : {"京A1", "沪b2", "川D4", "沪A3"}) {
            cars.append();
            cars.fieldByName(QStringLiteral("车牌号码")).setValue(QString::fromUtf8(plate));
            cars.post();
        }
        cars.sort(QStringLiteral("车牌号码"));
        QStringList plates;
        for (cars.first(); !cars.eof(); cars.next())
            plates << cars.fieldByName(QStringLiteral("车牌号码")).asString();
        // Province characters order by pinyin (川, 沪, 京), and within 沪 A3 precedes b2 because
        // letter case is ignored.
        QCOMPARE(plates.join(','), QStringLiteral("川D4,沪A3,沪b2,京A1"));

        // The other name that needs quoting, written, read back and sorted on.
        Dataset accidents(&f.conn, QStringLiteral("qryaccident"));
        accidents.setSql(QStringLiteral("select * from 事故管理"));
        accidents.open();
        for (const char *amount : {"300", "1200.5"}) {
            accidents.append();
            // The parentheses in this column name also need quoting; the values go in as text and
            // are stored in the numeric column.
            accidents.fieldByName(QStringLiteral("本公司负担差额(相抵)")).setValue(QString::fromUtf8(amount));
            accidents.post();
        }
        // 1200.5 sorting above 300 shows a numeric order; a text order would put "300" first.
        accidents.sort(QStringLiteral("本公司负担差额(相抵) DESC"));
        accidents.first();
        QCOMPARE(accidents.fieldByName(QStringLiteral("本公司负担差额(相抵)")).asString(), QStringLiteral("1200.5"));
        // A refresh after the sort must re-read both rows, not lose them.
        accidents.refresh();
        QCOMPARE(accidents.recordCount(), 2);
    }

    // Text holding numbers: digit runs compare by value, the rest in pinyin order.
    void numbersInTextSortByValue_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("ascending");
        // By text order the prices would come out 370525, 87096, 9000; comparing digit runs by
        // value gives 9000 first.
        QTest::newRow("prices") << "购买价格" << QStringList{"370525", "87096", "9000"}
                                << QStringList{"9000", "87096", "370525"};
        QTest::newRow("loads") << "载重" << QStringList{"10吨", "6吨", "1.5吨"} << QStringList{"1.5吨", "6吨", "10吨"};
        // 沪 sorts before 京 by pinyin, and A9 precedes A10 because the digit runs 9 and 10 compare
        // as numbers.
        QTest::newRow("plates") << "车牌号码" << QStringList{"京A10", "沪A2", "京A9"}
                                << QStringList{"沪A2", "京A9", "京A10"};
    }
    void numbersInTextSortByValue()
    {
        QFETCH(QString, column);
        QFETCH(QStringList, values);
        QFETCH(QStringList, ascending);
        Fixture f;
        Dataset cars(&f.conn, QStringLiteral("qryCars"));
        cars.setSql(QStringLiteral("select * from 车辆登记"));
        cars.open();
        for (const QString &v : values) {
            cars.append();
            cars.fieldByName(column).setText(v);
            cars.post();
        }
        auto order = [&] {
            QStringList out;
            for (cars.first(); !cars.eof(); cars.next())
                out << cars.fieldByName(column).asString();
            return out;
        };
        cars.sort(column);
        QCOMPARE(order(), ascending);
        cars.sort(column + QStringLiteral(" DESC"));
        // The descending order must be the exact reverse, since no two values in a row tie.
        std::reverse(ascending.begin(), ascending.end());
        QCOMPARE(order(), ascending);
    }

    // Two connections given the same name are two connections: opening or closing one leaves
    // the other working.
    void connectionsOfOneName()
    {
        Fixture f;
        {
            Connection other(QStringLiteral("test"));
            other.setConnectionString(QLatin1String(frmdata::ConnectionString));
            other.open();
            other.execute(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A1')"));
            // f.conn sees the row written through the other connection, so the shared name does
            // not split the data.
            QCOMPARE(count(f.conn, QStringLiteral("车辆登记")), 1);
            other.close();
        }
        // After the other connection closes, f.conn still executes and reads.
        f.conn.execute(QStringLiteral("insert into 车辆登记 (车牌号码) values ('京A2')"));
        QCOMPARE(count(f.conn, QStringLiteral("车辆登记")), 2);
    }

    // A whole table read in two halves of its row identities at once, each on its own
    // connection, gives the rows, identities and order of one read: dates with ties and
    // nulls; text mostly distinct (kept in one run) in either half or both; rows gone.
    void aWholeTableReadsTheSameInHalves_data()
    {
        QTest::addColumn<int>("rows");
        // Rows up to repeatedUpTo get readings that repeat every 40 rows; later rows get readings
        // that are mostly distinct.
        QTest::addColumn<int>("repeatedUpTo"); // readings repeat up to this row, then are distinct
        QTest::addColumn<int>("deletedUpTo");  // rows 2 .. this are deleted
        QTest::newRow("distinct in both halves") << 5000 << 0 << 0;
        QTest::newRow("distinct in the upper half only") << 5000 << 2500 << 0;
        QTest::newRow("lower half nearly empty") << 5000 << 0 << 3000;
        // One row and no rows check the split read at its smallest sizes.
        QTest::newRow("one row") << 1 << 0 << 0;
        QTest::newRow("no rows") << 0 << 0 << 0;
    }
    void aWholeTableReadsTheSameInHalves()
    {
        QFETCH(int, rows);
        QFETCH(int, repeatedUpTo);
        QFETCH(int, deletedUpTo);
        Fixture f;
        const QDate start(2025, 1, 1);
        // Multiples of 101 get a null reading and multiples of 103 get empty text; no row up to
        // 5000 is both. Otherwise, for example, i = 3 past repeatedUpTo gives R23757, from 3 *
        // 7919 % 100000.
        auto reading = [&](int i) -> QVariant {
            if (i % 101 == 0)
                return {};
            if (i % 103 == 0)
                return QStringLiteral("");
            return QStringLiteral("R%1").arg(i <= repeatedUpTo ? i % 40 : (i * 7919) % 100000);
        };
        // All inserts share one transaction, so thousands of rows go in without a commit per row.
        f.conn.inTransaction([&] {
            for (int i = 1; i <= rows; ++i)
                f.conn.execute(QStringLiteral("insert into 维修费用 (日期, 车牌号码, 里程表读数, 经手人, 合计) "
                                              "values (:p1, :p2, :p3, :p4, :p5)"),
                               {{QStringLiteral("p1"), i % 97 == 0 ? QVariant() : QVariant(start.addDays((i * 7) % 300).startOfDay())},
                                {QStringLiteral("p2"), QStringLiteral("京A%1").arg(i % 50)},
                                {QStringLiteral("p3"), reading(i)},
                                {QStringLiteral("p4"), i % 3 ? QVariant(QStringLiteral("经手人%1").arg(i % 3)) : QVariant()},
                                {QStringLiteral("p5"), i}});
        });
        if (deletedUpTo)
            f.conn.execute(QStringLiteral("delete from 维修费用 where 合计 > 1 and 合计 <= %1").arg(deletedUpTo));

        auto openReader = f.conn.readerOpener();
        // Two separate backends let the halves load read both halves at once, one on each.
        const std::unique_ptr<db::Backend> first = openReader(), second = openReader();
        Dataset whole(&f.conn, QStringLiteral("whole")), halves(&f.conn, QStringLiteral("halves"));
        for (Dataset *ds : {&whole, &halves}) {
            ds->setSql(QStringLiteral("select * from 维修费用 order by 日期"));
            const std::unique_ptr<Dataset::Load> load = ds->prepareLoad();
            QVERIFY(load->readsInHalves());
            // whole reads on the first backend alone, while halves also gets the second; the
            // load's error text becomes the failure message.
            QVERIFY2(load->read(first.get(), nullptr, ds == &halves ? second.get() : nullptr), qPrintable(load->error()));
            ds->finishLoad(*load);
        }
        const int expected = deletedUpTo ? rows - deletedUpTo + 1 : rows;
        QCOMPARE(halves.recordCount(), expected);
        QCOMPARE(rowsOf(halves), rowsOf(whole));
        // And the readings are those stored, null and empty text apart.
        QHash<qint64, QVariant> stored;
        {
            // Readings are read back raw by rowid, through the connection's own dialect
            // translation, so each row is checked against storage rather than against the other
            // dataset.
            Statement st(f.conn.handle(), f.conn.translateQuery(QStringLiteral("select 维修费用.rowid, 里程表读数 from 维修费用")));
            while (st.step())
                stored.insert(st.columnInt64(0), st.columnType(1) == db::ColumnType::Null ? QVariant() : QVariant(st.columnText(1)));
        }
        const int readingField = halves.fieldByName(QStringLiteral("里程表读数")).index();
        for (int r = 0; r < expected; ++r) {
            QCOMPARE(halves.rowIdentity(r), whole.rowIdentity(r));
            halves.moveTo(r);
            // Null must stay null and empty text must stay empty text after the split read; the
            // two are not merged.
            QCOMPARE(halves.field(readingField).value(), stored.value(halves.rowIdentity(r)));
        }
        // The sort checks below need the null and empty readings, which only the larger cases
        // contain.
        if (rows < 2)
            return;

        // A reading edited and sorted on: null first, then empty text, then by number.
        halves.first();
        halves.edit();
        // No generated reading is above R99999, so R100001 must sort last when compared by number.
        halves.fieldByName(QStringLiteral("里程表读数")).setText(QStringLiteral("R100001"));
        halves.post();
        halves.sort(QStringLiteral("里程表读数"));
        QList<qint64> numbers;
        int nulls = 0, empties = 0;
        for (halves.first(); !halves.eof(); halves.next()) {
            const QVariant v = halves.fieldByName(QStringLiteral("里程表读数")).value();
            if (v.isNull()) {
                // Nulls must come before any empty text or numbered reading, and empty text before
                // any numbered reading.
                QCOMPARE(empties + int(numbers.size()), 0);
                ++nulls;
            } else if (v.toString().isEmpty()) {
                QCOMPARE(numbers.size(), 0);
                ++empties;
            } else {
                // mid(1) drops the leading R so the remaining digits compare as numbers.
                numbers << v.toString().mid(1).toLongLong();
            }
        }
        QVERIFY(nulls > 0 && empties > 0);
        QVERIFY(std::is_sorted(numbers.begin(), numbers.end()));
        QCOMPARE(numbers.last(), 100001);
    }

    // Two programs on one file: a row is written back only while it still holds what was read.
    void twoWritersOnOneFile()
    {
        Fixture f;
        // Three vehicles, the third with a null load, read by both connections.
        f.db.exec(QStringLiteral("insert into 车辆登记 (车牌号码, 载重) values ('京A1', '5吨'), ('京A2', '6吨'), ('京A3', null)"));
        Connection other(QStringLiteral("other"));
        other.setConnectionString(QLatin1String(frmdata::ConnectionString));
        other.open();
        Dataset mine(&f.conn, QStringLiteral("mine"));
        Dataset theirs(&other, QStringLiteral("theirs"));
        for (Dataset *ds : {&mine, &theirs}) {
            ds->setSql(QStringLiteral("select * from 车辆登记"));
            ds->open();
        }
        auto fileRows = [&] {
            QStringList out;
            // Reads the stored rows in rowid order, with '-' standing in for a null load, so each
            // write's effect on storage can be compared as text.
            Statement st(f.conn.handle(), QStringLiteral("select rowid, 车牌号码, coalesce(载重, '-') from 车辆登记 order by rowid"));
            while (st.step())
                out << QStringLiteral("%1 %2 %3").arg(st.columnInt64(0)).arg(st.columnText(1), st.columnText(2));
            return out;
        };
        const QString notLocated = QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read.");
        // Returns the DbError message, or an empty string when the write goes through.
        auto refused = [&](const std::function<void()> &write) {
            try {
                write();
            } catch (const DbError &e) {
                return e.message();
            }
            return QString();
        };

        // They delete the last vehicle and add one: the new row takes the old row's identity.
        theirs.last();
        theirs.remove();
        theirs.append();
        theirs.fieldByName(QStringLiteral("车牌号码")).setText(QStringLiteral("京B9"));
        theirs.post();
        const QStringList afterTheirs = fileRows();
        // The file hands the freed identity out again; the server never does.
        const QString newId = TestDatabase::onServer() ? QStringLiteral("4") : QStringLiteral("3");
        QCOMPARE(afterTheirs.last(), newId + QStringLiteral(" 京B9 -"));

        // My stale copy of that row can neither change nor delete their new vehicle; the
        // refused edit is dropped, and so is the stale row: the copy never shows their new
        // vehicle in its place, where a further edit would reach it.
        mine.last();
        // My last row is still the deleted 京A3, and rowid 3 now belongs to 京B9 on the file
        // backend. The post is refused, and the row is dropped, leaving 京A2 current and storage
        // unchanged.
        mine.edit();
        mine.fieldByName(QStringLiteral("车牌号码")).setText(QStringLiteral("京C7"));
        QCOMPARE(refused([&] { mine.post(); }), notLocated);
        QCOMPARE(mine.state(), Dataset::State::Browse);
        QCOMPARE(mine.recordCount(), 2);
        QCOMPARE(mine.fieldByName(QStringLiteral("车牌号码")).asString(), QStringLiteral("京A2"));
        QCOMPARE(fileRows(), afterTheirs);

        // They change a load: my change of that row is refused, whichever column it
        // touches, since my copy no longer holds the row as it is; the row as it now
        // stands is read again to be changed.
        theirs.first();
        theirs.edit();
        theirs.fieldByName(QStringLiteral("载重")).setText(QStringLiteral("8吨"));
        theirs.post();
        // My first row still holds the old 5吨 load, so my edit is refused and that row is dropped,
        // leaving one row in my copy.
        mine.first();
        mine.edit();
        mine.fieldByName(QStringLiteral("载重")).setText(QStringLiteral("9吨"));
        QCOMPARE(refused([&] { mine.post(); }), notLocated);
        QCOMPARE(mine.recordCount(), 1);
        // refresh() reads the current rows, so an edit based on 8吨 now succeeds.
        mine.refresh();
        mine.first();
        QCOMPARE(mine.fieldByName(QStringLiteral("载重")).asString(), QStringLiteral("8吨"));
        mine.edit();
        mine.fieldByName(QStringLiteral("车牌号码")).setText(QStringLiteral("京A0"));
        mine.post();
        QCOMPARE(fileRows().first(), QStringLiteral("1 京A0 8吨"));
        // A delete compares every column: their copy still holds the old plate, so it is refused.
        theirs.first();
        QCOMPARE(refused([&] { theirs.remove(); }), notLocated);
        QCOMPARE(fileRows().size(), 3);

        // A current row, its null compared as null, is written and deleted.
        mine.moveTo(1);
        QCOMPARE(refused([&] { mine.remove(); }), QString());
        theirs.refresh();
        // Their refreshed last row is 京B9 with a null load; the null must match the stored null
        // for this edit to land.
        theirs.last();
        theirs.edit();
        theirs.fieldByName(QStringLiteral("载重")).setText(QStringLiteral("2吨"));
        theirs.post();
        QCOMPARE(fileRows(), (QStringList{QStringLiteral("1 京A0 8吨"), newId + QStringLiteral(" 京B9 2吨")}));
    }
};

// Runs the slots with a QCoreApplication and no GUI. The moc include is required because this
// Q_OBJECT class is defined in the .cpp file.
QTEST_GUILESS_MAIN(DataLayerTest)
#include "tst_datalayer.moc"
