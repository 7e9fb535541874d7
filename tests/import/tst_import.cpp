#include <QtTest>
class ImportTest : public QObject { Q_OBJECT };
QTEST_MAIN(ImportTest)
#include "tst_import.moc"
