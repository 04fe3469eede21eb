/*
 * Runs the program's command-line tools in a separate process, with no display, against
 * collections built by ExchangeFixture, and checks exit codes, standard output, standard error and
 * the files left behind. The exit codes these tests rely on are 0 for success, 1 for a problem
 * with the files, 2 for a command-line mistake, 3 for a check that found a problem and 4 for a
 * check that left part unchecked. Where a tool should only read, the collection's fingerprint is
 * compared before and after the run. The tests cover CSV, PDF and XLSX export, checking, index
 * rebuilding, crash recovery and logging.
 */
#include "ExchangeFixture.h"
#include "ProgramRun.h"
#include "TestMain.h"

#include "importing/TableError.h"
#include "importing/XlsxReader.h"
#include "store/database/Database.h"
#include "store/database/DatabaseLock.h"
#include "store/database/SearchIndex.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

class TestCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exportsWithoutDisplay();
    void checkTellsByExitCode();
    void rebuildIndex();
    void failuresExitNonZero_data();
    void failuresExitNonZero();
    void collectionThatIsNoFile_data();
    void collectionThatIsNoFile();
    void interruptedWriteIsRolledBack();
    void quietUnlessAsked();
    void exportToStandardOutput();
    void exportsAWorkbook();
    void wrongOptionWithoutADisplay_data();
    void wrongOptionWithoutADisplay();
};

void TestCommands::exportsWithoutDisplay()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    const qint64 coins = fx.addCategory(QStringLiteral("钱币"));
    fx.addItem(
        {{QStringLiteral("name"), QStringLiteral("开元通宝")}, {QStringLiteral("f1"), coins}});
    fx.addItem({{QStringLiteral("name"), QStringLiteral("袁大头, 三年")}});
    // Taken before both exports and compared at the end, to show that neither changed the
    // database.
    const QMap<QString, QByteArray> before = fingerprint({fx.dataPath});

    const QString csv = fx.dir.filePath(QStringLiteral("out.csv"));
    // --db comes after the tool here and before it for the PDF export, so both orders are
    // exercised.
    Run r = runProgram({QStringLiteral("--export-csv"), csv, QStringLiteral("--db"), fx.dataPath},
                       fx.dir.path());
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY(r.out.contains(QStringLiteral("已导出 2 件藏品")));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // mid(3) skips the three-byte UTF-8 byte order mark at the start of the file.
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(f.readAll().mid(3)));
    // One header row plus one row per item.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1).at(1), QStringLiteral("开元通宝"));
    // Column 14 holds the category's name, not its id.
    QCOMPARE(rows.at(1).at(14), QStringLiteral("钱币"));
    // The comma inside the name survives quoting.
    QCOMPARE(rows.at(2).at(1), QStringLiteral("袁大头, 三年"));

    const QString pdf = fx.dir.filePath(QStringLiteral("out.pdf"));
    r = runProgram({QStringLiteral("--db"), fx.dataPath, QStringLiteral("--export-pdf"), pdf},
                   fx.dir.path());
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QFile p(pdf);
    QVERIFY(p.open(QIODevice::ReadOnly));
    QVERIFY(p.read(5) == "%PDF-");

    QCOMPARE(fingerprint({fx.dataPath}), before);
}

void TestCommands::checkTellsByExitCode()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    fx.addItem({{QStringLiteral("name"), QStringLiteral("开元通宝")}});
    Run r =
        runProgram({QStringLiteral("--check"), QStringLiteral("--db"), fx.dataPath}, fx.dir.path());
    // Read only, the index is not compared: it says so, and never "no problems" alone.
    QVERIFY2(r.exitCode == 4, qPrintable(describe(r)));
    QVERIFY2(
        r.out.contains(QStringLiteral("检查结果：检查过的部分没有发现问题，但有的部分没有检查")),
        qPrintable(describe(r)));
    QVERIFY(!r.out.contains(QStringLiteral("检查结果：没有发现问题")));
    QVERIFY(r.out.contains(QStringLiteral("未检查：")));

    // A file in the attachment folder that no item names; the check reports it by its backslash
    // name and exits with 3.
    fx.addFile(QStringLiteral("202601/left.jpg"), "x");
    r = runProgram({QStringLiteral("--check"), QStringLiteral("--db"), fx.dataPath}, fx.dir.path());
    QVERIFY2(r.exitCode == 3, qPrintable(describe(r)));
    QVERIFY(r.out.contains(QStringLiteral("202601\\left.jpg")));
}

void TestCommands::rebuildIndex()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    fx.addItem({{QStringLiteral("name"), QStringLiteral("开元通宝")}});
    fx.addItem({{QStringLiteral("name"), QStringLiteral("袁大头")}});
    // Uses the full-text table's delete command to remove item 2's entry, so the index no longer
    // matches the items.
    QVERIFY(TestDatabase::exec(fx.dataPath,
                               QStringLiteral("INSERT INTO cp_fts (cp_fts, rowid, g) SELECT "
                                              "'delete', id, g FROM cp_grams WHERE id=2")));
    // A summary of the items' own columns, used to show that rebuilding changes only the index.
    const QString rows = QStringLiteral("SELECT group_concat(id || name || sl || ud, ';') FROM cp");
    const QVariant before = TestDatabase::scalar(fx.dataPath, rows);
    const QStringList args = {QStringLiteral("--rebuild-index"), QStringLiteral("--db"),
                              fx.dataPath};

    // Not while the program holds the collection.
    {
        // Holding the lock in this process makes the child find the collection in use, so it exits
        // with 1.
        DatabaseLock held;
        QCOMPARE(held.acquire(fx.dataPath), DatabaseLock::Result::Acquired);
        const Run r = runProgram(args, fx.dir.path());
        QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
        QVERIFY2(r.err.contains(QStringLiteral("正在被另一个运行中的程序使用")),
                 qPrintable(describe(r)));
    }
    StoreError error;
    {
        auto db = Database::open(fx.dataPath, &error);
        QVERIFY(db);
        // The index is confirmed broken before the rebuild.
        QVERIFY(!SearchIndex::check(*db, &error));
    }

    const Run r = runProgram(args, fx.dir.path());
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    // The success line counts both items.
    QVERIFY2(r.out.contains(QStringLiteral("搜索索引重建完成（2 件藏品）。")),
             qPrintable(describe(r)));
    QCOMPARE(TestDatabase::scalar(fx.dataPath, rows), before);
    auto db = Database::open(fx.dataPath, &error);
    QVERIFY(db);
    QVERIFY2(SearchIndex::check(*db, &error), qPrintable(error.description()));
}

void TestCommands::failuresExitNonZero_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("exitCode"); // 1: the files; 2: the command line
    // Arguments use @missing, @db and @dir, which the test replaces with a path that does not
    // exist, the collection and the temporary folder.
    QTest::newRow("no such collection")
        << QStringList{QStringLiteral("--check"), QStringLiteral("--db"),
                       QStringLiteral("@missing")}
        << QStringLiteral("连接数据库时出现错误") << 1;
    QTest::newRow("folder not there")
        << QStringList{QStringLiteral("--export-csv"), QStringLiteral("@dir/none/x.csv"),
                       QStringLiteral("--db"), QStringLiteral("@db")}
        << QStringLiteral("写入文件时出现错误") << 1;
    // Exporting onto the collection's own path is refused as a file problem.
    QTest::newRow("onto the collection")
        << QStringList{QStringLiteral("--export-csv"), QStringLiteral("@db"),
                       QStringLiteral("--db"), QStringLiteral("@db")}
        << QStringLiteral("导出文件不能是藏品数据库本身") << 1;
    QTest::newRow("two tools") << QStringList{QStringLiteral("--check"),
                                              QStringLiteral("--export-csv"),
                                              QStringLiteral("@dir/x.csv"), QStringLiteral("--db"),
                                              QStringLiteral("@db")}
                               << QStringLiteral("每次只能使用一个") << 2;
    QTest::newRow("rebuild, no such collection")
        << QStringList{QStringLiteral("--rebuild-index"), QStringLiteral("--db"),
                       QStringLiteral("@missing")}
        << QStringLiteral("连接数据库时出现错误") << 1;
    QTest::newRow("pictures without a workbook")
        << QStringList{QStringLiteral("--export-csv"), QStringLiteral("@dir/x.csv"),
                       QStringLiteral("--with-pictures"), QStringLiteral("--db"),
                       QStringLiteral("@db")}
        << QStringLiteral("--with-pictures 只能与 --export-xlsx 一起使用") << 2;
    // --export-csv without its file is a command-line mistake, and the message names the option.
    QTest::newRow("file missing") << QStringList{QStringLiteral("--export-csv")}
                                  << QStringLiteral("--export-csv") << 2;
}

void TestCommands::failuresExitNonZero()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    ExchangeFixture fx;
    QVERIFY(fx.create());
    for (QString& a : args) {
        a.replace(QStringLiteral("@missing"), fx.dir.filePath(QStringLiteral("none.dat")));
        a.replace(QStringLiteral("@db"), fx.dataPath);
        a.replace(QStringLiteral("@dir"), fx.dir.path());
    }
    const QMap<QString, QByteArray> before = fingerprint({fx.dataPath});
    QFETCH(int, exitCode);
    const Run r = runProgram(args, fx.dir.path());
    QVERIFY2(r.exitCode == exitCode, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(message), qPrintable(describe(r)));
    // Command-line mistakes also point to the help option.
    if (exitCode == 2)
        QVERIFY2(r.err.contains(QStringLiteral("xiulan --help")), qPrintable(describe(r)));
    QCOMPARE(fingerprint({fx.dataPath}), before);
    // No failing tool creates the collection that was missing.
    QVERIFY(!QFile::exists(fx.dir.filePath(QStringLiteral("none.dat"))));
}

void TestCommands::collectionThatIsNoFile_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("what");
    // Each tool is tried against a FIFO and against a folder at the collection path.
    for (const char* tool : {"--check", "--export-csv"}) {
        QTest::addRow("%s, FIFO", tool) << tool << "fifo"
                                        << "一个命名管道（FIFO）";
        QTest::addRow("%s, folder", tool) << tool << "folder"
                                          << "一个文件夹";
    }
}

void TestCommands::collectionThatIsNoFile()
{
    QFETCH(QString, tool);
    QFETCH(QString, kind);
    QFETCH(QString, what);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("coll.dat"));
    if (kind == QLatin1String("fifo"))
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    else
        QVERIFY(QDir().mkdir(path));
    QStringList args{tool};
    if (tool == QLatin1String("--export-csv"))
        args << dir.filePath(QStringLiteral("out.csv"));
    args << QStringLiteral("--db") << path;
    // Refused at once, never waiting for a writer at the other end.
    const Run r = runProgram(args, dir.path(), {}, 20000);
    QVERIFY2(r.exitCode == 1, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(
                 QStringLiteral("连接数据库时出现错误：数据库路径指向的不是普通文件，而是%1（%2）")
                     .arg(what, path)),
             qPrintable(describe(r)));
    // The refused export leaves no output file.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.csv"))));
}

void TestCommands::interruptedWriteIsRolledBack()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    // Enough rows that the update below spills past the small cache.
    fx.addMany(300, QStringLiteral("藏品"));
    const QString names = QStringLiteral("SELECT group_concat(name, ';') FROM cp");
    const QVariant before = TestDatabase::scalar(fx.dataPath, names);
    // A crash in the middle of a write, taken as the files were.
    const QString crashed = fx.dir.filePath(QStringLiteral("crashed.dat"));
    {
        sqlite3* writer = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(fx.dataPath).constData(), &writer), SQLITE_OK);
        // journal_mode=DELETE keeps a separate rollback journal, and cache_size=5 forces the large
        // open update to write changed pages into the database file before any commit.
        QCOMPARE(sqlite3_exec(writer,
                              "PRAGMA journal_mode=DELETE; PRAGMA cache_size=5; BEGIN; "
                              "UPDATE cp SET name = name || '改', xx = hex(randomblob(400));",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // Copied while the transaction is still open, this file and its journal are what a crash
        // at this point leaves on disk.
        QVERIFY(QFile::copy(fx.dataPath, crashed));
        QVERIFY(QFile::copy(fx.dataPath + QStringLiteral("-journal"),
                            crashed + QStringLiteral("-journal")));
        // The original is rolled back; only the copy is tested.
        sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
    }
    const QString csv = fx.dir.filePath(QStringLiteral("out.csv"));
    for (const QStringList& args :
         {QStringList{QStringLiteral("--check"), QStringLiteral("--db"), crashed},
          QStringList{QStringLiteral("--export-csv"), csv, QStringLiteral("--db"), crashed}}) {
        const Run r = runProgram(args, fx.dir.path());
        // The check opens read only: all but the index checked (4).
        QVERIFY2(r.exitCode == (args.constFirst() == QLatin1String("--check") ? 4 : 0),
                 qPrintable(describe(r)));
        // Recovery happens without anything written to standard error.
        QVERIFY2(r.err.isEmpty(), qPrintable(describe(r)));
    }
    // Opening the crashed copy rolled back the hot journal, which is then gone.
    QVERIFY(!QFile::exists(crashed + QStringLiteral("-journal")));
    // The names are back to their values from before the update.
    QCOMPARE(TestDatabase::scalar(crashed, names), before);
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // 301 rows: the header and all 300 items.
    QCOMPARE(parseCsv(QString::fromUtf8(f.readAll().mid(3))).size(), 301);
}

void TestCommands::quietUnlessAsked()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    fx.addItem({{QStringLiteral("name"), QStringLiteral("开元通宝")}});
    const QString csv = fx.dir.filePath(QStringLiteral("out.csv"));
    // A leftover temporary file beside the export target, as an interrupted export would leave,
    // which the next export removes.
    const QString stale = csv + QStringLiteral(".xiulan-k3j9a2.part");
    auto leaveStale = [&] {
        QFile f(stale);
        return f.open(QIODevice::WriteOnly) && f.write("half") == 4;
    };
    const QStringList exportArgs{QStringLiteral("--export-csv"), csv, QStringLiteral("--db"),
                                 fx.dataPath};

    QVERIFY(leaveStale());
    // Without being asked, nothing goes to standard error, even though a temporary file is cleaned
    // up.
    Run r = runProgram(exportArgs, fx.dir.path());
    QVERIFY2(r.exitCode == 0 && r.err.isEmpty(), qPrintable(describe(r)));
    QVERIFY(!QFile::exists(stale));
    r = runProgram({QStringLiteral("--check"), QStringLiteral("--db"), fx.dataPath}, fx.dir.path());
    QVERIFY2(r.exitCode == 4 && r.err.isEmpty(), qPrintable(describe(r)));
    const QString pdf = fx.dir.filePath(QStringLiteral("out.pdf"));
    r = runProgram({QStringLiteral("--export-pdf"), pdf, QStringLiteral("--db"), fx.dataPath},
                   fx.dir.path());
    QVERIFY2(r.exitCode == 0 && r.err.isEmpty(), qPrintable(describe(r)));

    // Asked for: the log of what was done, by option or by Qt's rules.
    QVERIFY(leaveStale());
    // --verbose logs the removal to standard error.
    r = runProgram(exportArgs + QStringList{QStringLiteral("--verbose")}, fx.dir.path());
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("removed 1 temporary files")), qPrintable(describe(r)));
    QVERIFY(leaveStale());
    // The same log is switched on through Qt's logging rules instead of the option.
    r = runProgram(exportArgs, fx.dir.path(),
                   {{QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("xiulan.*.info=true")}});
    QVERIFY2(r.err.contains(QStringLiteral("removed 1 temporary files")), qPrintable(describe(r)));
}

void TestCommands::exportToStandardOutput()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    fx.addItem({{QStringLiteral("name"), QStringLiteral("开元通宝")}});
    // - as the file means standard output.
    Run r = runProgram(
        {QStringLiteral("--export-csv"), QStringLiteral("-"), QStringLiteral("--db"), fx.dataPath},
        fx.dir.path());
    QVERIFY2(r.exitCode == 0 && r.err.isEmpty(), qPrintable(describe(r)));
    // The file itself and nothing else: no "exported" line mixed in.
    QString csv = r.out;
    // The output may begin with a byte order mark, which is removed before the header is checked.
    if (csv.startsWith(QChar(0xFEFF)))
        csv.remove(0, 1);
    QVERIFY2(csv.startsWith(QStringLiteral("数据库ID,")), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("开元通宝")));
    QVERIFY(!r.out.contains(QStringLiteral("已导出")));
    // No file named - is created in the folder.
    QVERIFY(!QFile::exists(fx.dir.filePath(QStringLiteral("-"))));
    r = runProgram(
        {QStringLiteral("--export-pdf"), QStringLiteral("-"), QStringLiteral("--db"), fx.dataPath},
        fx.dir.path());
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY(r.out.startsWith(QStringLiteral("%PDF-")));
}

void TestCommands::exportsAWorkbook()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    const QString picture =
        fx.addPicture(QStringLiteral("202601"), QStringLiteral("1_a.jpg"), {300, 200}, Qt::blue);
    // fj lists attachment names between pipes.
    fx.addItem({{QStringLiteral("name"), QStringLiteral("007")},
                {QStringLiteral("fj"), QStringLiteral("|%1|").arg(picture)}});
    // The pictures folder is fingerprinted too, since the export reads the picture to make a
    // thumbnail.
    const QMap<QString, QByteArray> before = fingerprint({fx.dataPath, fx.pics()});

    const QString xlsx = fx.dir.filePath(QStringLiteral("out.xlsx"));
    Run r = runProgram({QStringLiteral("--export-xlsx"), xlsx, QStringLiteral("--with-pictures"),
                        QStringLiteral("--db"), fx.dataPath},
                       fx.dir.path());
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY(r.out.contains(QStringLiteral("已导出 1 件藏品")));
    XlsxReader reader(xlsx);
    TableError error;
    QVERIFY2(reader.open(&error), qPrintable(error.description()));
    QStringList cells;
    QVERIFY(reader.next(&cells));
    QCOMPARE(cells.at(1), QStringLiteral("007"));
    QFile file(xlsx);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The thumbnail, read without a display.
    QVERIFY(file.readAll().contains("xl/media/image1.png"));

    r = runProgram(
        {QStringLiteral("--export-xlsx"), QStringLiteral("-"), QStringLiteral("--db"), fx.dataPath},
        fx.dir.path());
    QVERIFY2(r.exitCode == 0 && r.err.isEmpty(), qPrintable(describe(r)));
    // Written to standard output, the workbook starts with the zip signature PK.
    QVERIFY(r.out.startsWith(QStringLiteral("PK")));
    QVERIFY(!r.out.contains(QStringLiteral("已导出")));
    QCOMPARE(fingerprint({fx.dataPath, fx.pics()}), before);
}

void TestCommands::wrongOptionWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("message");
    // lang sets both LANG and LC_ALL, so the message comes in English under C and in Chinese under
    // zh_CN.UTF-8.
    QTest::newRow("unknown") << QStringList{"--bogus"} << "C"
                             << "xiulan: Unknown option: --bogus\nTry \"xiulan --help\"";
    QTest::newRow("unknown zh") << QStringList{"--bogus"} << "zh_CN.UTF-8"
                                << "xiulan: 未知选项：--bogus\n请用“xiulan --help”";
    QTest::newRow("no value") << QStringList{"--db"} << "C"
                              << "Missing value after --db";
    QTest::newRow("stray") << QStringList{"a.dat"} << "C"
                           << "Unexpected argument: a.dat";
    // A Qt option placed before the unknown one does not hide it.
    QTest::newRow("beside a Qt option") << QStringList{"-platform", "xcb", "--bogus"} << "C"
                                        << "Unknown option: --bogus";
}

void TestCommands::wrongOptionWithoutADisplay()
{
    QFETCH(QStringList, args);
    QFETCH(QString, lang);
    QFETCH(QString, message);
    // Each run starts from a fresh, empty temporary folder.
    QTemporaryDir home;
    const Run r = runProgram(args, home.path(), {{"LANG", lang}, {"LC_ALL", lang}});
    // The usage mistake, never an abort for want of a display.
    QVERIFY2(r.exitCode == 2, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(message), qPrintable(describe(r)));
    // Nothing is printed to standard output on a usage mistake.
    QVERIFY2(r.out.isEmpty(), qPrintable(describe(r)));
}

XIULAN_TEST_MAIN(TestCommands)
#include "tst_commands.moc"
