/*
 * Checks the spreadsheet export. Workbooks are written with XlsxExport::write and read back in two
 * ways: through the program's own XlsxReader (readBack) and, independently, as raw archive entries
 * through libzip (entries). The tests then look into the sheet XML, styles and drawings. They
 * cover exact text round trips, number cells, a frozen bold header, column widths, failures and
 * cancellation that must leave earlier files untouched, and optional thumbnails.
 */
#include "ExchangeFixture.h"
#include "PermissionsEnforced.h"
#include "TestMain.h"

#include "exchange/CsvExport.h"
#include "exchange/XlsxExport.h"
#include "importing/TableError.h"
#include "importing/XlsxReader.h"
#include "store/database/Database.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>
#include <zip.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare equal.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The archive's entries by name, read apart from the program's reader.
QMap<QString, QByteArray> entries(const QString& path)
{
    // Stays empty when the archive cannot be opened. Entries that fail to stat or open are
    // skipped, so a missing sheet shows up as an empty value.
    QMap<QString, QByteArray> out;
    int code = 0;
    zip_t* archive = ::zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return out;
    const zip_int64_t count = ::zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (::zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0)
            continue;
        zip_file_t* file = ::zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file)
            continue;
        // The buffer is sized from the entry's uncompressed size and then filled by zip_fread.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        ::zip_fread(file, data.data(), st.size);
        ::zip_fclose(file);
        out.insert(QString::fromUtf8(st.name), data);
    }
    ::zip_close(archive);
    return out;
}

// Every row of the first sheet, the header first.
QList<QStringList> readBack(const QString& path)
{
    // Gives an empty list when the reader cannot open the file; otherwise the header row comes
    // first, then each data row in order.
    XlsxReader reader(path);
    TableError error;
    if (!reader.open(&error))
        return {};
    QList<QStringList> rows{reader.header()};
    QStringList cells;
    while (reader.next(&cells))
        rows.append(cells);
    return rows;
}

// Hidden and system entries are listed too, so a leftover temporary cannot escape the comparison.
// Names are sorted, so two listings compare directly.
QStringList folderFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The store error is dropped; a null pointer is what the callers check.
std::unique_ptr<Database> openReadOnly(const ExchangeFixture& fx)
{
    StoreError error;
    return Database::openReadOnly(fx.dataPath, &error);
}

} // namespace

class TestXlsx : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textsComeBackExactly();
    void quantityIsANumberAndHeaderStaysInView();
    void failureLeavesTheOldFile_data();
    void failureLeavesTheOldFile();
    void cancelLeavesNothing();
    void thumbnails();
};

void TestXlsx::textsComeBackExactly()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    const qint64 coins = fx.addCategory(QStringLiteral("钱币"));
    const qint64 ancient = fx.addCategory(QStringLiteral("古钱"), coins);
    // Texts a spreadsheet would change if they were not stored as texts,
    // and texts the workbook's XML has to escape.
    const QStringList tricky = {
        QStringLiteral("007"),
        QStringLiteral("12345678901234567890"),
        QStringLiteral("+86 138 0000 0000"),
        QStringLiteral("=1+1"),
        QStringLiteral("'=1+1"),
        QStringLiteral("-5"),
        QStringLiteral("2024-01-01"),
        QStringLiteral("1.50"),
        QStringLiteral("开元通宝 🪙 <&>"),
        QStringLiteral(" 前后空格 "),
        QStringLiteral("一\r\n二\n三"),
        QStringLiteral("_x0041_ 与 _x005F_"),
        QStringLiteral("a\x01z"),
        QString(),
    };
    // Each tricky text goes in both as the name and as xx, which come back in columns 1 and 11
    // (counting from 0).
    for (const QString& text : tricky)
        fx.addItem({{QStringLiteral("name"), text}, {QStringLiteral("xx"), text}});
    const qint64 full =
        fx.addItem({{QStringLiteral("name"), QStringLiteral("袁大头")},
                    {QStringLiteral("sl"), 30},
                    {QStringLiteral("f1"), coins},
                    {QStringLiteral("f2"), ancient},
                    {QStringLiteral("ad"), QStringLiteral("2025-12-31 23:59:59")},
                    {QStringLiteral("fj"), QStringLiteral("|202601\\1_a b.jpg|=202602\\c.png|")}});

    auto db = openReadOnly(fx);
    QVERIFY(db);
    const QString out = fx.dir.filePath(QStringLiteral("out.xlsx"));
    const ExportOutcome outcome = XlsxExport::write(*db, ExportSelection::wholeCollection(), out);
    QVERIFY2(outcome.done(), qPrintable(outcome.error));
    QCOMPARE(outcome.items, tricky.size() + 1);

    const QList<QStringList> rows = readBack(out);
    // One header row, 14 tricky rows and the full item make 16 rows.
    QCOMPARE(rows.size(), tricky.size() + 2);
    QCOMPARE(rows.at(0), CsvExport::header());
    for (qsizetype i = 0; i < tricky.size(); ++i) {
        const QStringList& row = rows.at(i + 1);
        QCOMPARE(row.value(1), tricky.at(i));
        QCOMPARE(row.value(11), tricky.at(i));
    }
    const QStringList last = rows.last();
    QCOMPARE(last.value(0), QString::number(full));
    QCOMPARE(last.value(3), QStringLiteral("30"));
    // The stored dash-and-space timestamp is expected back with slashes for the date part.
    QCOMPARE(last.value(12), QStringLiteral("2025/12/31 23:59:59"));
    // The two category levels are joined parent first, separated by " > ".
    QCOMPARE(last.value(14), QStringLiteral("钱币 > 古钱"));
    // Written as stored: no apostrophe before a text a formula would start.
    QCOMPARE(last.value(15), QStringLiteral("202601\\1_a b.jpg|=202602\\c.png"));
    // Only the finished workbook may carry this name; a leftover temporary would show up as a
    // second match.
    QCOMPARE(folderFiles(fx.dir.path()).filter(QStringLiteral("out.xlsx")),
             QStringList{QStringLiteral("out.xlsx")});
}

void TestXlsx::quantityIsANumberAndHeaderStaysInView()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    // A name of twelve CJK characters, and a bh value of twelve letters that lands in column C.
    fx.addItem({{QStringLiteral("name"), QStringLiteral("开元通宝开元通宝开元通宝")},
                {QStringLiteral("bh"), QStringLiteral("ABCDEFGHIJKL")},
                {QStringLiteral("sl"), 30}});
    auto db = openReadOnly(fx);
    QVERIFY(db);
    const QString out = fx.dir.filePath(QStringLiteral("n.xlsx"));
    QVERIFY(XlsxExport::write(*db, ExportSelection::wholeCollection(), out).done());
    const QMap<QString, QByteArray> files = entries(out);
    const QByteArray sheet = files.value(QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY2(!sheet.isEmpty(), qPrintable(files.keys().join(QLatin1Char(' '))));

    // 藏品数量 (column D) a number; the name and the custom number texts.
    QVERIFY2(QRegularExpression(QStringLiteral("<c r=\"D2\"( s=\"\\d+\")?><v>30</v></c>"))
                 .match(QString::fromUtf8(sheet))
                 .hasMatch(),
             sheet.constData());
    QVERIFY(sheet.contains("<c r=\"C2\" t=\"inlineStr\">"));
    // No formula anywhere.
    QVERIFY(!sheet.contains("<f>"));

    // The header row frozen and bold.
    QVERIFY(sheet.contains("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
                           "state=\"frozen\"/>"));
    // The header style is found by a chain. A1's s index selects an xf in cellXfs, the xf's fontId
    // selects a font, and that font must contain <b/>. For example, s="1" picks the second xf.
    const QRegularExpressionMatch a1 =
        QRegularExpression(QStringLiteral("<c r=\"A1\" s=\"(\\d+)\"")).match(sheet);
    QVERIFY(a1.hasMatch());
    const QString styles = QString::fromUtf8(files.value(QStringLiteral("xl/styles.xml")));
    const QString cellXfs =
        styles.section(QStringLiteral("<cellXfs"), 1).section(QStringLiteral("</cellXfs>"), 0, 0);
    // The first piece is the rest of the cellXfs opening tag; mid(1) drops it, so index n is the
    // n-th xf.
    const QStringList xfs = cellXfs.split(QStringLiteral("<xf "), Qt::SkipEmptyParts).mid(1);
    const int style = a1.captured(1).toInt();
    QVERIFY(style < xfs.size());
    const int font = QRegularExpression(QStringLiteral("fontId=\"(\\d+)\""))
                         .match(xfs.at(style))
                         .captured(1)
                         .toInt();
    const QStringList fonts = styles.section(QStringLiteral("<fonts"), 1)
                                  .section(QStringLiteral("</fonts>"), 0, 0)
                                  .split(QStringLiteral("<font>"), Qt::SkipEmptyParts)
                                  .mid(1);
    QVERIFY(font < fonts.size());
    QVERIFY(fonts.at(font).contains(QStringLiteral("<b/>")));

    // Widths follow the texts: twelve CJK characters take more room than twelve letters.
    auto width = [&](int column) {
        return QRegularExpression(
                   QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"([0-9.]+)\"").arg(column))
            .match(sheet)
            .captured(1)
            .toDouble();
    };
    QVERIFY2(width(2) > width(3) && width(3) > 0, sheet.constData());
}

void TestXlsx::failureLeavesTheOldFile_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("said");
    // Each row names a cause and the prefix the error must start with. @id is replaced by the id
    // of the extra item.
    QTest::newRow("folder missing") << "missing"
                                    << "写入文件时出现错误：无法创建文件";
    QTest::newRow("folder read-only") << "read-only"
                                      << "写入文件时出现错误：";
    QTest::newRow("a text too long for a cell")
        << "long"
        << "藏品（编号 @id）的“藏品详细描述备注等”超过 32767 个字符";
}

void TestXlsx::failureLeavesTheOldFile()
{
    QFETCH(QString, cause);
    QFETCH(QString, said);
    ExchangeFixture fx;
    QVERIFY(fx.create());
    fx.addMany(50, QStringLiteral("物"));
    // The extra item's description is 40,000 characters only for the "long" cause, above the 32767
    // limit named in the message; otherwise it is 40.
    const qint64 id =
        fx.addItem({{QStringLiteral("xx"),
                     QString(cause == QLatin1String("long") ? 40000 : 40, QLatin1Char('x'))}});
    said.replace(QStringLiteral("@id"), QString::number(id));
    auto db = openReadOnly(fx);
    QVERIFY(db);
    const QString folder = fx.dir.filePath(QStringLiteral("exports"));
    QString out = folder + QStringLiteral("/out.xlsx");
    std::unique_ptr<PermissionsEnforced> enforced;
    // The missing case writes into folders that do not exist. Every other case first writes an old
    // file with known content into a real folder.
    if (cause == QLatin1String("missing")) {
        out = fx.dir.filePath(QStringLiteral("no/such/out.xlsx"));
    } else {
        QVERIFY(QDir().mkpath(folder));
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old list");
        old.close();
    }
    if (cause == QLatin1String("read-only")) {
        // The folder is made read-only. PermissionsEnforced reports whether such bits are honoured
        // here, and the test is skipped if they are not.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        enforced = std::make_unique<PermissionsEnforced>();
        if (!enforced->active())
            QSKIP("file permissions cannot be enforced here");
    }
    // Snapshots of the listing and the content, taken before the write, which the failure must
    // leave as they were.
    const QStringList before = folderFiles(QFileInfo(out).path());
    const QByteArray content = readAll(out);
    const ExportOutcome outcome = XlsxExport::write(*db, ExportSelection::wholeCollection(), out);
    // The enforcement ends and the folder is made writable again before any check, so a failed
    // check cannot leave a folder the temporary directory cannot remove.
    enforced.reset();
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QVERIFY(outcome.failed());
    QVERIFY2(outcome.error.startsWith(said), qPrintable(outcome.error));
    QCOMPARE(readAll(out), content);
    QCOMPARE(folderFiles(QFileInfo(out).path()), before);
}

// 5000 items make the export long enough to be stopped partway.
void TestXlsx::cancelLeavesNothing()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    fx.addMany(5000, QStringLiteral("物"));
    auto db = openReadOnly(fx);
    QVERIFY(db);
    const QString folder = fx.dir.filePath(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(folder));
    const QString old = folder + QStringLiteral("/old.xlsx");
    {
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old content");
    }
    int calls = 0;
    const ExportOutcome outcome =
        XlsxExport::write(*db, ExportSelection::wholeCollection(), old, [&](qint64, qint64 total) {
            ++calls;
            return total == 5000 && calls < 2;
        });
    QVERIFY(outcome.cancelled());
    // The cancelled run targeted old.xlsx, and the old bytes must still be there.
    QCOMPARE(readAll(old), QByteArray("old content"));

    // Cancelled at the very first call: neither fresh.xlsx nor a temporary may appear beside
    // old.xlsx.
    const ExportOutcome again = XlsxExport::write(*db, ExportSelection::wholeCollection(),
                                                  folder + QStringLiteral("/fresh.xlsx"),
                                                  [](qint64, qint64) { return false; });
    QVERIFY(again.cancelled());
    QCOMPARE(folderFiles(folder), QStringList{QStringLiteral("old.xlsx")});
}

void TestXlsx::thumbnails()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    const QString picture =
        fx.addPicture(QStringLiteral("202601"), QStringLiteral("1_a.jpg"), {800, 600}, Qt::red);
    fx.addFile(QStringLiteral("202601/notes.txt"), "text");
    // A FIFO named like a picture. Only one media entry is allowed, so it yields no thumbnail, and
    // the export still finishes.
    QVERIFY(::mkfifo(QFile::encodeName(fx.pics() + QStringLiteral("/202601/pipe.jpg")).constData(),
                     0600) == 0);
    // The first attachment that is named as a picture counts; a document before it does not.
    fx.addItem({{QStringLiteral("name"), QStringLiteral("有图")},
                {QStringLiteral("fj"), QStringLiteral("|202601\\notes.txt|%1|").arg(picture)}});
    // An attachment whose file does not exist, and below it an item with no attachment: neither
    // gets a picture.
    fx.addItem({{QStringLiteral("name"), QStringLiteral("图丢了")},
                {QStringLiteral("fj"), QStringLiteral("|202601\\gone.jpg|")}});
    fx.addItem({{QStringLiteral("name"), QStringLiteral("管道")},
                {QStringLiteral("fj"), QStringLiteral("|202601\\pipe.jpg|")}});
    fx.addItem({{QStringLiteral("name"), QStringLiteral("无附件")}});
    auto db = openReadOnly(fx);
    QVERIFY(db);

    const QString plain = fx.dir.filePath(QStringLiteral("plain.xlsx"));
    // A workbook without pictures, written from the same data for comparison.
    QVERIFY(XlsxExport::write(*db, ExportSelection::wholeCollection(), plain).done());
    const QString pictured = fx.dir.filePath(QStringLiteral("pictured.xlsx"));
    XlsxExport::Options options;
    options.withPictures = true;
    const ExportOutcome outcome =
        XlsxExport::write(*db, ExportSelection::wholeCollection(), pictured, {}, options);
    QVERIFY2(outcome.done(), qPrintable(outcome.error));
    QCOMPARE(outcome.items, 4);

    auto media = [](const QMap<QString, QByteArray>& files) {
        QList<QByteArray> out;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (it.key().startsWith(QLatin1String("xl/media/")))
                out.append(it.value());
        }
        return out;
    };
    QVERIFY(media(entries(plain)).isEmpty());
    const QMap<QString, QByteArray> files = entries(pictured);
    const QList<QByteArray> images = media(files);
    QCOMPARE(images.size(), 1);
    QImage thumb;
    // The 800×600 picture scaled to a height of 64 keeps its 4:3 ratio: 800 × 64 / 600 ≈ 85.3, so
    // 85×64.
    QVERIFY(thumb.loadFromData(images.first(), "PNG"));
    QCOMPARE(thumb.size(), QSize(85, 64));
    // Anchored in the row of its item (row 1 counting from 0), after the last column.
    const QByteArray drawing = files.value(QStringLiteral("xl/drawings/drawing1.xml"));
    const QRegularExpressionMatch anchor =
        QRegularExpression(
            QStringLiteral("<xdr:from><xdr:col>(\\d+)</xdr:col>.*?<xdr:row>(\\d+)"
                           "</xdr:row>.*?</xdr:from><xdr:to><xdr:col>(\\d+)</xdr:col>"
                           ".*?<xdr:row>(\\d+)</xdr:row>"))
            .match(QString::fromUtf8(drawing));
    QVERIFY2(anchor.hasMatch(), drawing.constData());
    // Columns in the anchor count from 0, so the header's size is the column just after the last
    // text column. The picture starts and ends in that column.
    const QString lastColumn = QString::number(CsvExport::header().size());
    QCOMPARE(anchor.captured(1), lastColumn);
    QCOMPARE(anchor.captured(2), QStringLiteral("1"));
    QCOMPARE(anchor.captured(3), lastColumn);
    QCOMPARE(anchor.captured(4), QStringLiteral("1"));
    // The rows are tall enough for it; the header keeps a height of its own.
    const QByteArray sheet = files.value(QStringLiteral("xl/worksheets/sheet1.xml"));
    const double rowHeight = QRegularExpression(QStringLiteral("defaultRowHeight=\"([0-9.]+)\""))
                                 .match(QString::fromUtf8(sheet))
                                 .captured(1)
                                 .toDouble();
    // defaultRowHeight is in points, and × 4/3 gives pixels at 96 per inch; that must reach the
    // thumbnail's 64 pixels.
    QVERIFY2(rowHeight * 4 / 3 >= thumb.height(), sheet.constData());
    QVERIFY2(sheet.contains("<row r=\"1\" ht=\""), sheet.constData());

    // The texts are those of the workbook without pictures.
    QCOMPARE(readBack(pictured), readBack(plain));
}

XIULAN_TEST_MAIN(TestXlsx)
#include "tst_xlsx.moc"
