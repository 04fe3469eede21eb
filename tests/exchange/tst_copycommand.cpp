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
    QTest::newRow("window on a server")
        << QStringList{QStringLiteral("--db"), QStringLiteral("postgresql://u@localhost/db")} << 2
        << QStringLiteral("窗口目前只打开藏品文件");
    QTest::newRow("import into a server")
        << QStringList{QStringLiteral("--import-csv"), QStringLiteral("x.csv"),
                       QStringLiteral("--db"), QStringLiteral("postgresql://u@localhost/db")}
        << 1 << QStringLiteral("导入只能写入藏品文件");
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
