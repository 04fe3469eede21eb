/*
 * Checks the PDF catalogue export from start to finish. Each test builds its own collection with
 * ExchangeFixture and writes it with CataloguePdf::write. The output is then inspected with the
 * poppler command-line tools pdfinfo, pdftotext, pdffonts and pdfimages, all run through runTool.
 * Further tests cover the thumbnail decoder, cancellation and a full disk (neither may leave a
 * file), and ToUnicodeFilter, which rewrites radical code points in a font's ToUnicode map. When a
 * poppler tool is absent, ok stays false and the test fails with a message that names the tool.
 */
#include "ExchangeFixture.h"
#include "SmallDisk.h"
#include "TestMain.h"

#include "exchange/CataloguePdf.h"
#include "exchange/ToUnicodeFilter.h"
#include "store/database/Database.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

namespace {

// Runs a poppler tool; its output, or a failure that names the missing tool.
QString runTool(const QString& tool, const QStringList& args, bool* ok)
{
    *ok = false;
    // The lookup comes before starting the process, so a missing tool is reported by name and not
    // as an unexplained start failure; ok is still false here.
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return tool + QStringLiteral(" is missing (poppler-utils; tools/deps.sh installs it)");
    QProcess p;
    p.start(tool, args);
    // Caps each tool run at one minute; a run that hangs reports that it did not finish, and ok
    // stays false.
    if (!p.waitForFinished(60000))
        return tool + QStringLiteral(" did not finish");
    *ok = p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Returns -1 in two cases. If pdfinfo fails, problem is set to its output. If the output has no
// "Pages:" line, problem is left untouched. For a line such as "Pages:   2" the result is 2.
int pageCount(const QString& pdf, QString* problem)
{
    bool ok = false;
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf}, &ok);
    if (!ok) {
        *problem = info;
        return -1;
    }
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

class TestPdf : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void catalogueOfThreeItems();
    void longDescriptionRunsOn();
    void thumbnailDecodedSmall();
    void cancelLeavesNoFile();
    void fullDiskIsToldInChinese();
    void radicalsMendedInTextLayer();
};

// Three items cover the cases: a full item in a two-level category with one picture; an item whose
// first attachment is a text file; and an item with no category and no attachments.
void TestPdf::catalogueOfThreeItems()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    const qint64 coins = fx.addCategory(QStringLiteral("钱币"));
    const qint64 ancient = fx.addCategory(QStringLiteral("古钱"), coins);
    const QString red = fx.addPicture(QStringLiteral("202601"), QStringLiteral("1_red.jpg"),
                                      QSize(1600, 1200), QColor(170, 40, 30));
    const QString blue = fx.addPicture(QStringLiteral("202601"), QStringLiteral("2_blue.png"),
                                       QSize(300, 500), QColor(30, 60, 160), "PNG");
    // A text file in the attachment folder, so the second item's list starts with something that
    // is no picture and the blue PNG must be taken instead.
    fx.addFile(QStringLiteral("202601/3_note.txt"), "not a picture");
    fx.addItem({{QStringLiteral("name"), QStringLiteral("开元通宝")},
                {QStringLiteral("sl"), 30},
                {QStringLiteral("gd"), QStringLiteral("唐代")},
                {QStringLiteral("xx"), QStringLiteral("背月纹，字口清晰。")},
                {QStringLiteral("f1"), coins},
                {QStringLiteral("f2"), ancient},
                {QStringLiteral("fj"), QStringLiteral("|%1|").arg(red)}});
    // The first entry is no picture: the next one is taken.
    fx.addItem({{QStringLiteral("name"), QStringLiteral("乾隆通宝")},
                {QStringLiteral("sl"), 12},
                {QStringLiteral("f1"), coins},
                {QStringLiteral("fj"), QStringLiteral("|202601\\3_note.txt|%1|").arg(blue)}});
    fx.addItem({{QStringLiteral("name"), QStringLiteral("猴票")}, {QStringLiteral("sl"), 1}});

    StoreError error;
    auto db = Database::openReadOnly(fx.dataPath, &error);
    QVERIFY(db);
    const QString out = fx.dir.filePath(QStringLiteral("catalogue.pdf"));
    CataloguePdf::Info info;
    info.dataPath = fx.dataPath;
    info.when = QDateTime(QDate(2026, 12, 12), QTime(10, 20, 30));
    QList<qint64> seen;
    QSet<qint64> totals;
    // The progress callback records every done value and every total, and returns true each time
    // so the export runs to the end.
    const ExportOutcome outcome = CataloguePdf::write(*db, ExportSelection::wholeCollection(), info,
                                                      out, [&](qint64 done, qint64 total) {
                                                          seen << done;
                                                          totals << total;
                                                          return true;
                                                      });
    QVERIFY2(outcome.done(), qPrintable(outcome.error));
    QCOMPARE(outcome.items, 3);
    // Told each item of both runs, always forward, ending at the whole.
    QCOMPARE(seen.size(), 6);
    // A set holding one value means the total never changed between calls.
    QCOMPARE(totals.size(), 1);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QCOMPARE(seen.last(), *totals.begin());

    QString problem;
    // The title page and one page that holds the three items.
    QCOMPARE(pageCount(out, &problem), 2);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    bool ok = false;
    QString text = runTool(QStringLiteral("pdftotext"), {out, QStringLiteral("-")}, &ok);
    QVERIFY2(ok, qPrintable(text));
    // The text layer without the blanks the reader puts between runs.
    text.remove(QLatin1Char(' '));
    // The figure 43 is the sum of the quantities 30, 12 and 1. "数据库ID：1" is the id of the first
    // item added. The attachment is expected with the stored backslash separator.
    for (const QString& expected :
         {QStringLiteral("藏品目录"), QStringLiteral("开元通宝"), QStringLiteral("乾隆通宝"),
          QStringLiteral("猴票"), QStringLiteral("钱币>古钱"), QStringLiteral("藏品件数"),
          QStringLiteral("43"), QStringLiteral("2026/12/12"), QStringLiteral("第2页/共2页"),
          QStringLiteral("数据库ID：1"), QStringLiteral("202601\\1_red.jpg"),
          QStringLiteral("背月纹，字口清晰。")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in:\n") + text));
    // The cover names the collection's file, not the folders it lives in.
    QVERIFY2(!text.contains(QFileInfo(fx.dataPath).absolutePath().remove(QLatin1Char(' '))),
             qPrintable(text));

    // Chinese fonts embedded, and two pictures drawn.
    const QString fonts = runTool(QStringLiteral("pdffonts"), {out}, &ok);
    QVERIFY2(ok, qPrintable(fonts));
    // pdffonts prints a heading line and a line of dashes before the fonts; mid(2) skips both.
    const QStringList fontLines = fonts.split(QLatin1Char('\n')).mid(2);
    bool anyCjk = false;
    for (const QString& line : fontLines) {
        if (line.trimmed().isEmpty())
            continue;
        // Columns are counted from the end because font names and types can contain spaces. The
        // last five columns are emb, sub, uni and the two-part object id, so the fifth from the
        // end is the embedded flag.
        const QStringList cols = line.simplified().split(QLatin1Char(' '));
        QVERIFY2(cols.size() > 4 && cols.at(cols.size() - 5) == QLatin1String("yes"),
                 qPrintable(QStringLiteral("not embedded: ") + line));
        // At least one font line must name a CJK font, recognised by "CJK" or "Hei" in its name.
        anyCjk = anyCjk || line.contains(QStringLiteral("CJK"), Qt::CaseInsensitive) ||
                 line.contains(QStringLiteral("Hei"), Qt::CaseInsensitive);
    }
    QVERIFY2(anyCjk, qPrintable(fonts));
    const QString images =
        runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), out}, &ok);
    QVERIFY2(ok, qPrintable(images));
    // pdfimages -list prints two heading lines, and every further line is one image. The red and
    // blue pictures make two; the third item has none.
    QCOMPARE(images.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() - 2, 2);
}

// 160 paragraphs in one description overflow a page, so the item has to continue over at least
// four pages.
void TestPdf::longDescriptionRunsOn()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    QStringList paragraphs;
    for (int i = 0; i < 160; ++i)
        paragraphs << QStringLiteral("第%1段：这是一段很长的藏品描述文字。").arg(i + 1);
    fx.addItem({{QStringLiteral("name"), QStringLiteral("长卷")},
                {QStringLiteral("xx"), paragraphs.join(QLatin1Char('\n'))}});
    StoreError error;
    auto db = Database::openReadOnly(fx.dataPath, &error);
    QVERIFY(db);
    const QString out = fx.dir.filePath(QStringLiteral("long.pdf"));
    CataloguePdf::Info info;
    info.dataPath = fx.dataPath;
    info.when = QDateTime(QDate(2026, 12, 12), QTime(10, 20, 30));
    QVERIFY(CataloguePdf::write(*db, ExportSelection::wholeCollection(), info, out).done());
    QString problem;
    const int pages = pageCount(out, &problem);
    QVERIFY(pages >= 4);
    bool ok = false;
    const QString text = runTool(QStringLiteral("pdftotext"), {out, QStringLiteral("-")}, &ok);
    QVERIFY(ok);
    // Every foot counts the same whole, and the last page is that whole.
    QString flat = text;
    flat.remove(QLatin1Char(' '));
    // Starts at the second page because the first is the title page. The footer of every later
    // page must name the same final count.
    for (int page = 2; page <= pages; ++page) {
        const QString foot = QStringLiteral("第%1页/共%2页").arg(page).arg(pages);
        QVERIFY2(flat.contains(foot), qPrintable(foot));
    }
    QVERIFY(text.contains(QStringLiteral("第160段")));
    // The continued item is expected to repeat its name with the （续） mark on the following pages.
    QVERIFY2(text.contains(QStringLiteral("长卷（续）")), qPrintable(text.left(2000)));
}

// fx.create() is not called: firstPicture needs only the data path and the picture file on disk.
void TestPdf::thumbnailDecodedSmall()
{
    ExchangeFixture fx;
    const QString big = fx.addPicture(QStringLiteral("202603"), QStringLiteral("big.jpg"),
                                      QSize(4000, 3000), Qt::darkGreen);
    const QImage thumb = CataloguePdf::firstPicture(fx.dataPath, {big});
    QVERIFY(!thumb.isNull());
    const QSize box = CataloguePdf::thumbnailPixels();
    QVERIFY(thumb.width() <= box.width() && thumb.height() <= box.height());
    // The 4:3 picture is landscape, so scaling to fit the box fills the box's width exactly and
    // leaves the height at or below it.
    QCOMPARE(thumb.width(), box.width());
    // Nothing outside the attachment folder is read.
    QVERIFY(
        CataloguePdf::firstPicture(fx.dataPath, {QStringLiteral("..\\..\\etc\\x.jpg")}).isNull());
}

// The callback returns false once done reaches 5. That stops the export partway, and no output
// file or leftover "cancel.pdf…" temporary may remain.
void TestPdf::cancelLeavesNoFile()
{
    ExchangeFixture fx;
    QVERIFY(fx.create());
    fx.addMany(20, QStringLiteral("件"));
    StoreError error;
    auto db = Database::openReadOnly(fx.dataPath, &error);
    QVERIFY(db);
    CataloguePdf::Info info;
    info.dataPath = fx.dataPath;
    const QString out = fx.dir.filePath(QStringLiteral("cancel.pdf"));
    const ExportOutcome outcome =
        CataloguePdf::write(*db, ExportSelection::wholeCollection(), info, out,
                            [](qint64 done, qint64) { return done < 5; });
    QVERIFY(outcome.cancelled());
    QVERIFY(QDir(fx.dir.path()).entryList({QStringLiteral("cancel.pdf*")}, QDir::Files).isEmpty());
}

void TestPdf::fullDiskIsToldInChinese()
{
    // A 64 KiB file system that 400 items cannot fit into; SmallDisk reports itself inactive when
    // it cannot mount, and the test is then skipped.
    SmallDisk disk(64 * 1024);
    if (!disk.active())
        QSKIP("no small file system can be mounted here (needs root)");
    ExchangeFixture fx;
    QVERIFY(fx.create());
    fx.addMany(400, QStringLiteral("件"));
    StoreError error;
    auto db = Database::openReadOnly(fx.dataPath, &error);
    QVERIFY(db);
    CataloguePdf::Info info;
    info.dataPath = fx.dataPath;
    const QString out = disk.filePath(QStringLiteral("目录.pdf"));
    const ExportOutcome outcome =
        CataloguePdf::write(*db, ExportSelection::wholeCollection(), info, out);
    QVERIFY(outcome.failed());
    // The error must be exactly the Chinese full-disk description with the output path quoted,
    // followed by the system's English text in brackets.
    QCOMPARE(outcome.error, QStringLiteral("写入文件时出现错误：无法写入文件“%1”：磁盘空间不足"
                                           "（No space left on device）")
                                .arg(out));
    // The failed write leaves the small disk empty: neither the target nor a temporary survives.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList());
}

// tableFor builds, for the given font, a map from radical code points to unified ideographs.
// mended rewrites the destination values of a ToUnicode CMap through it.
void TestPdf::radicalsMendedInTextLayer()
{
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC")});
    // The table depends on the font's glyph coverage, which is why a CJK family is set first.
    const ToUnicodeFilter::Table table = ToUnicodeFilter::tableFor(font);
    QCOMPARE(table.value(0x2F6C), char16_t(0x76EE)); // ⽬ -> 目
    QCOMPARE(table.value(0x2EDA), char16_t(0x9875)); // ⻚ -> 页
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin\nbegincmap\n2 beginbfrange\n"
                            "<0001> <0003> [<2F6C> <5F55> <2EDA> ]\n<0004> <0004> <2F5F>\n"
                            "<0005> <0006> <2F00>\nendbfrange\nendcmap\n";
    // Within the array form, only the entries found in the table change: 2F6C and 2EDA change, and
    // 5F55 stays. The single-code range 2F5F becomes 7389. The two-code range that starts at 2F00
    // must come through unchanged.
    const QByteArray expected = "/CIDInit /ProcSet findresource begin\nbegincmap\n2 beginbfrange\n"
                                "<0001> <0003> [<76EE> <5F55> <9875> ]\n<0004> <0004> <7389>\n"
                                "<0005> <0006> <2F00>\nendbfrange\nendcmap\n";
    QCOMPARE(ToUnicodeFilter::mended(cmap, table), expected);
    // Anything that is no map passes unchanged.
    QCOMPARE(ToUnicodeFilter::mended("<2F6C> stream", table), QByteArray("<2F6C> stream"));
}

XIULAN_TEST_MAIN(TestPdf)
#include "tst_pdf.moc"
