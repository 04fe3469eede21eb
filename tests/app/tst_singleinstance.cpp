#include "PermissionsEnforced.h"
#include "TestMain.h"

#include "app/SingleInstance.h"
#include "common/AppInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void secondStartEnds();
    void secondStartRaisesTheFirst();
    void lockOfAProgramThatEndedIsTakenOver_data();
    void lockOfAProgramThatEndedIsTakenOver();
    void killedHolderLeavesNoLock();
    void folderWithoutWriteAccessStillStarts();
    void secondLoginFindsTheLock();

private:
    // Where the user's settings file lives.
    QString settingsFolder() const { return m_home->path() + QLatin1Char('/') + AppInfo::title(); }
    QString lockPath() const;
    void useRuntimeFolder(const QString& folder);

    std::unique_ptr<QTemporaryDir> m_home;
};

void TestSingleInstance::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_home->path().toLocal8Bit());
    // The runtime folder of this login names the same place as the settings.
    useRuntimeFolder(settingsFolder());
}

QString TestSingleInstance::lockPath() const
{
    return settingsFolder() + QLatin1Char('/') + AppInfo::title() + QStringLiteral(".lock");
}

void TestSingleInstance::useRuntimeFolder(const QString& folder)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", folder.toLocal8Bit());
}

void TestSingleInstance::secondStartEnds()
{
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

void TestSingleInstance::secondStartRaisesTheFirst()
{
    SingleInstance first;
    QVERIFY(first.isFirst());
    int raised = 0;
    first.onRaiseRequested([&raised] { ++raised; });
    for (int start = 1; start <= 2; ++start) {
        SingleInstance second;
        QVERIFY(!second.isFirst());
        second.requestRaise();
        QTRY_COMPARE(raised, start);
    }
    // The file removed behind its back raises nothing, and the next request
    // still arrives.
    QFile::remove(settingsFolder() + QLatin1Char('/') + AppInfo::title() +
                  QStringLiteral(".raise"));
    QTest::qWait(100);
    QCOMPARE(raised, 2);
    SingleInstance third;
    third.requestRaise();
    QTRY_COMPARE(raised, 3);
}

void TestSingleInstance::lockOfAProgramThatEndedIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("content");
    // Power lost between creating the file and writing it.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("random bytes") << QByteArray::fromHex("9f00c3ff17e2a05b6d0a0a41");
    QTest::newRow("dead process on another host")
        << QByteArray("4194301\nxiulan\nanother-host.example\n");
    QTest::newRow("dead process on this host") << QByteArray("4194301\nxiulan\n\n");
}

void TestSingleInstance::lockOfAProgramThatEndedIsTakenOver()
{
    QFETCH(QByteArray, content);
    QFile file(lockPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    {
        SingleInstance start;
        QVERIFY(start.isFirst());
        // And it is a lock again for the next one.
        SingleInstance second;
        QVERIFY(!second.isFirst());
    }
    SingleInstance later;
    QVERIFY(later.isFirst());
}

void TestSingleInstance::killedHolderLeavesNoLock()
{
    // A running copy in another process holds the lock ...
    const QByteArray path = QFile::encodeName(lockPath());
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CREAT, 0600);
        ::flock(fd, LOCK_EX);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        while (true)
            ::pause();
    }
    char c = 0;
    QCOMPARE(::read(ready[0], &c, 1), ssize_t(1));
    ::close(ready[0]);
    ::close(ready[1]);
    {
        SingleInstance second;
        QVERIFY(!second.isFirst());
    }
    // ... until it is killed: the file stays, the lock does not.
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    QVERIFY(QFile::exists(lockPath()));
    SingleInstance next;
    QVERIFY(next.isFirst());
}

void TestSingleInstance::folderWithoutWriteAccessStillStarts()
{
    // A lock left in a folder that can no longer be written, and a folder
    // where no lock can be created at all: neither keeps the user out.
    const QString folder = settingsFolder();
    QFile stale(lockPath());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    const QFileDevice::Permissions before = QFile::permissions(folder);
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    bool withStaleLock = false;
    bool withoutLock = false;
    {
        PermissionsEnforced enforced;
        if (!enforced.active())
            QSKIP("file permissions cannot be enforced here");
        SingleInstance start;
        withStaleLock = start.isFirst();
    }
    QFile::setPermissions(folder, before);
    QVERIFY(QFile::remove(lockPath()));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    {
        PermissionsEnforced enforced;
        SingleInstance start;
        withoutLock = start.isFirst();
    }
    QFile::setPermissions(folder, before);
    QVERIFY(withStaleLock);
    QVERIFY(withoutLock);
}

void TestSingleInstance::secondLoginFindsTheLock()
{
    // A desktop and a terminal login of the same user: the same settings,
    // different runtime folders.
    useRuntimeFolder(m_home->path() + QStringLiteral("/run-desktop"));
    SingleInstance desktop;
    QVERIFY(desktop.isFirst());
    useRuntimeFolder(m_home->path() + QStringLiteral("/run-terminal"));
    SingleInstance terminal;
    QVERIFY(!terminal.isFirst());
}

XIULAN_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
