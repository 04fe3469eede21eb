#include "ExchangeFixture.h"
#include "SmallDisk.h"
#include "TestMain.h"

#include "exchange/CsvExport.h"
#include "files/CsvWriter.h"
#include "files/TemporaryFile.h"
#include "store/database/Database.h"

#include <QBuffer>
#include <QFile>
#include <QTest>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

const QStringList Header = {
    QStringLiteral("数据库ID"),     QStringLiteral("藏品名称"),
    QStringLiteral("自定义编号"),   QStringLiteral("藏品数量"),
    QStringLiteral("藏品状态"),     QStringLiteral("国别年代"),
    QStringLiteral("品相等级"),     QStringLiteral("材质"),
    QStringLiteral("尺寸"),         QStringLiteral("重量"),
    QStringLiteral("估计价值"),     QStringLiteral("藏品详细描述备注等"),
    QStringLiteral("数据添加日期"), QStringLiteral("数据更新日期"),
    QStringLiteral("所属分类"),     QStringLiteral("藏品附件"),
};

} // namespace

class TestCsv : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void quoting_data();
    void quoting();
    void roundTrip();
    void resultInItsOrder();
    void cancelLeavesOldFile();
    void replaceKeepsPermissions();
    void failuresAreToldInChinese_data();
    void failuresAreToldInChinese();
    void staleTemporariesRemovedAtTheNextExport();
};

void TestCsv::quoting_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << QStringLiteral("开元通宝") << QStringLiteral("开元通宝");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
    QTest::newRow("quote") << QStringLiteral("5\" 径") << QStringLiteral("\"5\"\" 径\"");
    QTest::newRow("lf") << QStringLiteral("一\n二") << QStringLiteral("\"一\n二\"");
    QTest::newRow("crlf") << QStringLiteral("一\r\n二") << QStringLiteral("\"一\r\n二\"");
    QTest::newRow("percent") << QStringLiteral("100%") << QStringLiteral("100%");
    QTest::newRow("blanks kept") << QStringLiteral(" a ") << QStringLiteral(" a ");
}

void TestCsv::quoting()
{
    QFETCH(QString, field);
    QFETCH(QString, written);
    QCOMPARE(CsvWriter::quoted(field), written);
}

void TestCsv::roundTrip()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    const qint64 coins = fx.addCategory(QStringLiteral("钱币"));
    const qint64 ancient = fx.addCategory(QStringLiteral("古钱"), coins);
    const qint64 tang = fx.addCategory(QStringLiteral("唐代"), coins, ancient);
    const QString long125 = QString(QStringLiteral("长")).repeated(124) + QStringLiteral("尾");
    const QString description = QStringLiteral(
        "第一行, 带逗号\r\n第二行 \"引号\"\n第三行 100% 🪙 emoji\n\n,\"");
    const qint64 a = fx.addItem(
        {{QStringLiteral("name"), QStringLiteral("开元通宝, \"大\"")},
         {QStringLiteral("bh"), long125},
         {QStringLiteral("sl"), 30},
         {QStringLiteral("zt"), QStringLiteral("50%")},
         {QStringLiteral("jz"), QStringLiteral("🏺 ¥1,000")},
         {QStringLiteral("xx"), description},
         {QStringLiteral("f1"), coins},
         {QStringLiteral("f2"), ancient},
         {QStringLiteral("f3"), tang},
         {QStringLiteral("fj"), QStringLiteral("|202601\\1_a b.jpg|202602\\1_1_c.png|")}});
    const qint64 b = fx.addItem({{QStringLiteral("name"), QStringLiteral("袁大头")},
                                 {QStringLiteral("f1"), coins},
                                 {QStringLiteral("ad"), QStringLiteral("2025-12-31 23:59:59")},
                                 {QStringLiteral("ud"), QStringLiteral("2026-03-04 05:06:07")}});
    // A category gone: the path leaves it out.
    const qint64 c = fx.addItem({{QStringLiteral("name"), long125}, {QStringLiteral("f1"), 999}});

    StoreError error;
    auto db = Database::openReadOnly(fx.dataPath, &error);
    QVERIFY2(db, qPrintable(error.description()));
    const QString out = fx.dir.filePath(QStringLiteral("out.csv"));
    const ExportOutcome outcome = CsvExport::write(*db, ExportSelection::wholeCollection(), out);
    QVERIFY2(outcome.done(), qPrintable(outcome.error));
    QCOMPARE(outcome.items, 3);

    const QByteArray bytes = readAll(out);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QString problem;
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(bytes.mid(3)), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0), Header);
    const QStringList first = {QString::number(a),
                               QStringLiteral("开元通宝, \"大\""),
                               long125,
                               QStringLiteral("30"),
                               QStringLiteral("50%"),
                               QString(),
                               QString(),
                               QString(),
                               QString(),
                               QString(),
                               QStringLiteral("🏺 ¥1,000"),
                               description,
                               QStringLiteral("2026/1/2 3:04:05"),
                               QStringLiteral("2026/11/12 13:14:15"),
                               QStringLiteral("钱币 > 古钱 > 唐代"),
                               QStringLiteral("202601\\1_a b.jpg|202602\\1_1_c.png")};
    QCOMPARE(rows.at(1), first);
    QCOMPARE(rows.at(2).at(0), QString::number(b));
    QCOMPARE(rows.at(2).at(12), QStringLiteral("2025/12/31 23:59:59"));
    QCOMPARE(rows.at(2).at(14), QStringLiteral("钱币"));
    QCOMPARE(rows.at(2).at(15), QString());
    QCOMPARE(rows.at(3).at(0), QString::number(c));
    QCOMPARE(rows.at(3).at(1), long125);
    QCOMPARE(rows.at(3).at(14), QString());
    // No temporary file is left beside it.
    QCOMPARE(QDir(fx.dir.path()).entryList({QStringLiteral("out.csv*")}, QDir::Files),
             QStringList{QStringLiteral("out.csv")});
}

void TestCsv::resultInItsOrder()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    const qint64 a = fx.addItem({{QStringLiteral("name"), QStringLiteral("甲")}});
    fx.addItem({{QStringLiteral("name"), QStringLiteral("乙")}});
    const qint64 c = fx.addItem({{QStringLiteral("name"), QStringLiteral("丙")}});
    StoreError error;
    auto db = Database::openReadOnly(fx.dataPath, &error);
    QVERIFY(db);
    const QString out = fx.dir.filePath(QStringLiteral("r.csv"));
    // A row deleted since the search is left out.
    const ExportOutcome outcome = CsvExport::write(*db, ExportSelection::of({c, 4242, a}), out);
    QVERIFY2(outcome.done(), qPrintable(outcome.error));
    QCOMPARE(outcome.items, 2);
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(readAll(out).mid(3)));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1).at(1), QStringLiteral("丙"));
    QCOMPARE(rows.at(2).at(1), QStringLiteral("甲"));
}

void TestCsv::cancelLeavesOldFile()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    fx.addMany(5000, QStringLiteral("物"));
    StoreError error;
    auto db = Database::openReadOnly(fx.dataPath, &error);
    QVERIFY(db);
    const QString out = fx.dir.filePath(QStringLiteral("old.csv"));
    {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old content");
    }
    int calls = 0;
    const ExportOutcome outcome =
        CsvExport::write(*db, ExportSelection::wholeCollection(), out, [&](qint64, qint64 total) {
            ++calls;
            return total == 5000 && calls < 2;
        });
    QVERIFY(outcome.cancelled());
    QCOMPARE(readAll(out), QByteArray("old content"));
    QCOMPARE(QDir(fx.dir.path()).entryList({QStringLiteral("old.csv*")}, QDir::Files),
             QStringList{QStringLiteral("old.csv")});

    // Cancelled where no file was: none is left.
    const QString fresh = fx.dir.filePath(QStringLiteral("fresh.csv"));
    const ExportOutcome again = CsvExport::write(*db, ExportSelection::wholeCollection(), fresh,
                                                 [](qint64, qint64) { return false; });
    QVERIFY(again.cancelled());
    QVERIFY(QDir(fx.dir.path()).entryList({QStringLiteral("fresh.csv*")}, QDir::Files).isEmpty());
}

void TestCsv::replaceKeepsPermissions()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    fx.addItem({{QStringLiteral("name"), QStringLiteral("甲")}});
    StoreError error;
    auto db = Database::openReadOnly(fx.dataPath, &error);
    QVERIFY(db);
    const QString out = fx.dir.filePath(QStringLiteral("p.csv"));
    {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    const QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                     QFile::WriteGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(out, perms));
    QVERIFY(CsvExport::write(*db, ExportSelection::wholeCollection(), out).done());
    QVERIFY(readAll(out).contains("甲"));
    QCOMPARE(QFile::permissions(out) & 0x7077, perms & 0x7077);

    // A new file gets the usual permissions, not those of a temporary file.
    const QString fresh = fx.dir.filePath(QStringLiteral("new.csv"));
    QVERIFY(CsvExport::write(*db, ExportSelection::wholeCollection(), fresh).done());
    QVERIFY(QFile::permissions(fresh) & QFile::ReadGroup);
}

void TestCsv::failuresAreToldInChinese_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("said");
    QTest::newRow("folder missing")
        << "missing"
        << "无法创建文件“@out”：文件或文件夹不存在（No such file or directory）";
    QTest::newRow("a folder of that name") << "folder"
                                           << "“@out”不是普通文件，而是一个文件夹";
    QTest::newRow("full disk") << "full"
                               << "无法写入文件“@out”：磁盘空间不足（No space left on device）";
}

void TestCsv::failuresAreToldInChinese()
{
    QFETCH(QString, cause);
    QFETCH(QString, said);
    ExchangeFixture fx;
    QVERIFY(fx.create());
    fx.addMany(3000, QStringLiteral("物"));
    StoreError error;
    auto db = Database::openReadOnly(fx.dataPath, &error);
    QVERIFY(db);
    std::unique_ptr<SmallDisk> disk;
    QString out = fx.dir.filePath(QStringLiteral("out.csv"));
    if (cause == QLatin1String("missing")) {
        out = fx.dir.filePath(QStringLiteral("no/such/x.csv"));
    } else if (cause == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(out));
    } else {
        disk = std::make_unique<SmallDisk>(128 * 1024);
        if (!disk->active())
            QSKIP("no small file system can be mounted here (needs root)");
        out = disk->filePath(QStringLiteral("out.csv"));
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old list");
    }
    const QByteArray before = readAll(out);
    const ExportOutcome outcome = CsvExport::write(*db, ExportSelection::wholeCollection(), out);
    QVERIFY(outcome.failed());
    QCOMPARE(outcome.error, QStringLiteral("写入文件时出现错误：") +
                                QString(said).replace(QStringLiteral("@out"), out));
    // What was there stays, and nothing is left beside it.
    QCOMPARE(QFileInfo(out).isDir(), cause == QLatin1String("folder"));
    QCOMPARE(readAll(out), before);
    QCOMPARE(QDir(QFileInfo(out).path()).entryList({QStringLiteral("*.part*")}, QDir::Files),
             QStringList());
}

void TestCsv::staleTemporariesRemovedAtTheNextExport()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    fx.addItem({{QStringLiteral("name"), QStringLiteral("甲")}});
    StoreError error;
    auto db = Database::openReadOnly(fx.dataPath, &error);
    QVERIFY(db);
    const QString folder = fx.dir.filePath(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(folder));
    auto put = [&](const QString& name) {
        QFile f(folder + QLatin1Char('/') + name);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    // What exports that were killed left, and files of the user's that look alike.
    QVERIFY(put(QStringLiteral("藏品清单-20261201.csv.xiulan-k3j9a2.part")));
    QVERIFY(put(QStringLiteral("藏品目录-20261201.pdf.xiulan-00aa11.part")));
    const QStringList users = {QStringLiteral("清单.csv.part"), QStringLiteral("清单.csv.tmp"),
                               QStringLiteral("清单.xiulan-k3j9a2.partial")};
    for (const QString& name : users)
        QVERIFY(put(name));
    // And one that another export is writing right now.
    TemporaryFile live;
    QVERIFY(live.create(folder + QStringLiteral("/other.csv"), 0644, nullptr));

    QVERIFY(CsvExport::write(*db, ExportSelection::wholeCollection(),
                             folder + QStringLiteral("/new.csv"))
                .done());
    QStringList expected = users;
    expected << QStringLiteral("new.csv") << QFileInfo(live.path()).fileName();
    expected.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
}

XIULAN_TEST_MAIN(TestCsv)
#include "tst_csv.moc"
