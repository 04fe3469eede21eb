#include "ProgramRun.h"
#include "TestDatabase.h"
#include "TestServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// xiulan --copy-collection and --db postgresql:// on the real program
// against the run's test server.
class TestCopyCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void upDownAndRead();
    void killedCopiesLeaveNothingHalf();
    void wrongUses_data();
    void wrongUses();
};

namespace {

QString addressText(const TestServer& server)
{
    // The socket folder as the address's host, percent-encoded.
    return QStringLiteral("postgresql://xiulan@%1/%2")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(server.address().host())),
             server.databaseName());
}

} // namespace

void TestCopyCommand::upDownAndRead()
{
    XIULAN_NEED_SERVER();
    TestServer server;
    QVERIFY(server.isReady());
    QTemporaryDir home;
    const QString from = home.filePath(QStringLiteral("藏品.dat"));
    QVERIFY(TestDatabase::create(from));
    QVERIFY(TestDatabase::exec(from, QStringLiteral("INSERT INTO fl (fname) VALUES ('瓷器')")));
    QVERIFY(TestDatabase::exec(from, QStringLiteral("INSERT INTO cp (name, sl, f1) VALUES "
                                                    "('青花瓶', 2, 1), ('粉彩盘', 1, 1)")));
    const QString address = addressText(server);
    Run up = runProgram({QStringLiteral("--copy-collection"), from, address}, home.path());
    QVERIFY2(up.exitCode == 0, qPrintable(describe(up)));
    QVERIFY(up.out.contains(QStringLiteral("已复制 2 件藏品、1 个分类、0 个附件。")));
    // Not twice into the same database.
    Run again = runProgram({QStringLiteral("--copy-collection"), from, address}, home.path());
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("目标数据库中已经有藏品数据")),
             qPrintable(describe(again)));

    const QString to = home.filePath(QStringLiteral("回来.dat"));
    Run down = runProgram({QStringLiteral("--copy-collection"), address, to}, home.path());
    QVERIFY2(down.exitCode == 0, qPrintable(describe(down)));
    QCOMPARE(TestDatabase::scalar(to, QStringLiteral("SELECT group_concat(name, ',') FROM cp"))
                 .toString(),
             QStringLiteral("青花瓶,粉彩盘"));

    Run csv = runProgram(
        {QStringLiteral("--db"), address, QStringLiteral("--export-csv"), QStringLiteral("-")},
        home.path());
    QVERIFY2(csv.exitCode == 0, qPrintable(describe(csv)));
    QVERIFY(csv.out.contains(QStringLiteral("青花瓶")));
    Run stats = runProgram(
        {QStringLiteral("--db"), address, QStringLiteral("--stats"), QStringLiteral("1级分类")},
        home.path());
    QVERIFY2(stats.exitCode == 0 && stats.out.contains(QStringLiteral("瓷器,2")),
             qPrintable(describe(stats)));
}

void TestCopyCommand::killedCopiesLeaveNothingHalf()
{
    XIULAN_NEED_SERVER();
    QTemporaryDir home;
    const QString from = home.filePath(QStringLiteral("大.dat"));
    QVERIFY(TestDatabase::create(from));
    QVERIFY(TestDatabase::exec(from, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                                    "SELECT i + 1 FROM n WHERE i < 20000) "
                                                    "INSERT INTO cp (name, xx) SELECT '藏品' || i, "
                                                    "hex(randomblob(200)) FROM n")));
    const QString to = home.filePath(QStringLiteral("下载.dat"));
    for (const int delayMs : {30, 120, 300, 700, 1500}) {
        // A database of its own for each round, so every upload starts on an empty one.
        TestServer server;
        QVERIFY(server.isReady());
        const QString address = addressText(server);
        // An upload killed at any moment leaves the server database empty
        // (or, when it had finished, whole); a download leaves no target or a whole one.
        for (const bool up : {true, false}) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), home.path());
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(XIULAN_PROGRAM),
                    {QStringLiteral("--copy-collection"), up ? from : address, up ? address : to});
            QVERIFY(p.waitForStarted());
            QTest::qWait(delayMs);
            p.kill();
            p.waitForFinished();
            if (up) {
                // The killed connection's transaction is rolled back by the
                // server; a second upload finds it empty unless the first was done.
                const Run again =
                    runProgram({QStringLiteral("--copy-collection"), from, address}, home.path());
                QVERIFY2(again.exitCode == 0 ||
                             again.err.contains(QStringLiteral("目标数据库中已经有藏品数据")),
                         qPrintable(describe(again)));
                continue;
            }
            if (!QFile::exists(to)) {
                const Run again =
                    runProgram({QStringLiteral("--copy-collection"), address, to}, home.path());
                QVERIFY2(again.exitCode == 0, qPrintable(describe(again)));
            }
            QCOMPARE(TestDatabase::scalar(to, QStringLiteral("SELECT count(*) FROM cp")).toInt(),
                     20000);
            QVERIFY(!QFile::exists(to + QStringLiteral(".part")));
            QFile::remove(to);
        }
    }
}

void TestCopyCommand::wrongUses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("two files") << QStringList{QStringLiteral("--copy-collection"),
                                              QStringLiteral("a.dat"), QStringLiteral("b.dat")}
                               << 2 << QStringLiteral("至少有一端是服务器地址");
    QTest::newRow("no target") << QStringList{QStringLiteral("--copy-collection"),
                                              QStringLiteral("a.dat")}
                               << 2 << QStringLiteral("用法");
    QTest::newRow("password in the address")
        << QStringList{QStringLiteral("--copy-collection"), QStringLiteral("a.dat"),
                       QStringLiteral("postgresql://u:secret@localhost/db")}
        << 1 << QStringLiteral("地址中不能写密码");
    QTest::newRow("import, password in the address")
        << QStringList{QStringLiteral("--import-csv"), QStringLiteral("x.csv"),
                       QStringLiteral("--db"), QStringLiteral("postgresql://u:secret@localhost/db")}
        << 2 << QStringLiteral("地址中不能写密码");
}

void TestCopyCommand::wrongUses()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, says);
    QTemporaryDir home;
    // Chinese messages whatever the machine's language.
    const Run r = runProgram(args, home.path(),
                             {{QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8")},
                              {QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.UTF-8")}});
    QVERIFY2(r.exitCode == code, qPrintable(describe(r)));
    QVERIFY2((r.out + r.err).contains(says), qPrintable(describe(r)));
    QVERIFY(!(r.out + r.err).contains(QStringLiteral("secret")));
}

QTEST_GUILESS_MAIN(TestCopyCommand)
#include "tst_copycommand.moc"
