#include "TestMain.h"

#include "app/SingleInstance.h"

#include <QFile>
#include <QTemporaryDir>

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondStartEnds();
};

void TestSingleInstance::secondStartEnds()
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    {
        SingleInstance first;
        QVERIFY(first.isFirst());
        SingleInstance second;
        QVERIFY(!second.isFirst());
    }
    // Once the first has ended, the next start runs.
    SingleInstance again;
    QVERIFY(again.isFirst());
}

XIULAN_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
