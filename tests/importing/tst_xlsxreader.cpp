/*
 * Checks XlsxReader against small .xlsx archives built on disk with XlsxFixture, either from
 * hand-written sheet XML or from whole workbooks given as rows. Each test writes an archive into a
 * QTemporaryDir and opens a reader on a sheet index. It then compares header(), the rows from
 * repeated next() calls, rowNumber(), error() and encodingName(). The cases cover how each cell
 * kind comes out as text, how missing cells and rows are filled or skipped, where the header is
 * found, how sheet entries are located, reading a long sheet in pieces, the error kind each broken
 * input gives, and reopening a reader.
 */
#include "TestMain.h"
#include "XlsxFixture.h"

#include "importing/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

using Rows = QList<QStringList>;

// Every row after the header, with its row number in the sheet.
Rows readAll(XlsxReader& reader, QList<qint64>* numbers = nullptr)
{
    Rows rows;
    QStringList row;
    // next returns false both at the end and on an error, so callers check reader.error() after
    // the loop.
    while (reader.next(&row)) {
        rows.append(row);
        // rowNumber is read right after each next, giving the sheet row of the row just returned.
        if (numbers)
            numbers->append(reader.rowNumber());
    }
    return rows;
}

// A one-sheet workbook around these <row> elements and shared texts.
QList<XlsxFixture::Entry> entriesWith(const QByteArray& rowsXml, const QByteArray& sharedItems = {},
                                      int sharedCount = 0)
{
    // One sheet named 藏品. Its default sheet XML is then replaced with the given rows.
    QList<XlsxFixture::Entry> entries =
        XlsxFixture::workbookEntries({{QStringLiteral("藏品"), {}}});
    XlsxFixture::setEntry(&entries, QStringLiteral("xl/worksheets/sheet1.xml"),
                          XlsxFixture::sheetXmlAround(rowsXml));
    // sharedStrings.xml is written only when a count is given, so the inline-only cases have no
    // shared-text entry.
    if (sharedCount > 0)
        XlsxFixture::setEntry(&entries, QStringLiteral("xl/sharedStrings.xml"),
                              XlsxFixture::sharedStringsXml(sharedItems, sharedCount));
    return entries;
}

// Inline texts in A1 and B1, forming the two-column header that most cases below read.
const QByteArray HeaderRow = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>名称</t></is></c>"
                             "<c r=\"B1\" t=\"inlineStr\"><is><t>数量</t></is></c></row>";

} // namespace

class TestXlsxReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cells_data();
    void cells();
    void fixtureWorkbookWithTwoSheets();
    void sheetEntryTargets_data();
    void sheetEntryTargets();
    void longSheetReadInPieces();
    void failures_data();
    void failures();
    void openedTwiceReadsTheSameRows();
};

void TestXlsxReader::cells_data()
{
    QTest::addColumn<QByteArray>("rowsXml");
    QTest::addColumn<QByteArray>("sharedItems");
    QTest::addColumn<int>("sharedCount");
    // header and rows are what the reader must return; numbers holds the sheet row of each data
    // row.
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QList<qint64>>("numbers");
    const QStringList header = {QStringLiteral("名称"), QStringLiteral("数量")};

    // Cells with t="s" are indices into the three shared texts: 0 and 1 give the header and 2
    // gives the data name. B2 has no type and reads as its value, 12.
    QTest::newRow("shared texts and a number")
        << QByteArray(
               "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
               "</row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\"><v>12</v>"
               "</c></row>")
        << QByteArray("<si><t>名称</t></si><si><t>数量</t></si><si><t>青花瓷瓶</t></si>") << 3
        << header << Rows{{QStringLiteral("青花瓷瓶"), QStringLiteral("12")}} << QList<qint64>{2};
    // The runs of a rich text are joined, the phonetic rPh part is dropped and the preserved
    // trailing space is kept. Only A2 is present, so the row is padded to the header's two
    // columns.
    QTest::newRow("rich text without its phonetic reading")
        << HeaderRow + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>"
        << QByteArray("<si><r><t>青花</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">瓷瓶 "
                      "</t></r><rPh sb=\"0\" eb=\"1\"><t>せいか</t></rPh></si>")
        << 1 << header << Rows{{QStringLiteral("青花瓷瓶 "), QString()}} << QList<qint64>{2};
    // Each value keeps its written form: 007 stays text, 1E-3 is not reformatted and the formula
    // cell gives its cached 007x. Booleans 1 and 0 read TRUE and FALSE, an error cell gives its
    // text, and spaces kept by xml:space remain. The row is eight cells wide while the header has
    // two, so rows are not cut to the header's width.
    QTest::newRow("numbers and texts as written")
        << HeaderRow +
               "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>007</t></is></c>"
               "<c r=\"B2\" t=\"n\"><v>3.5</v></c><c r=\"C2\"><v>1E-3</v></c>"
               "<c r=\"D2\" t=\"str\"><f>A2&amp;\"x\"</f><v>007x</v></c>"
               "<c r=\"E2\" t=\"b\"><v>1</v></c><c r=\"F2\" t=\"b\"><v>0</v></c>"
               "<c r=\"G2\" t=\"e\"><v>#DIV/0!</v></c>"
               "<c r=\"H2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> 留 空 </t></is></c>"
               "</row>"
        << QByteArray() << 0 << header
        << Rows{{QStringLiteral("007"), QStringLiteral("3.5"), QStringLiteral("1E-3"),
                 QStringLiteral("007x"), QStringLiteral("TRUE"), QStringLiteral("FALSE"),
                 QStringLiteral("#DIV/0!"), QStringLiteral(" 留 空 ")}}
        << QList<qint64>{2};
    // A spreadsheet writes a CR and other characters XML cannot hold as
    // _xHHHH_, and an underscore that would start such a sequence as _x005F_.
    QTest::newRow("escaped characters")
        << HeaderRow +
               "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c>"
               "<c r=\"B2\" t=\"inlineStr\"><is><t>_x005F_x0041_ a_x0001_b _x00zz_</t></is></c>"
               "<c r=\"C2\"><v>_x0041_</v></c></row>"
        << QByteArray("<si><t>一_x000D_\n二</t></si>") << 1 << header
        << Rows{{QStringLiteral("一\r\n二"),
                 QStringLiteral("_x0041_ a\x01"
                                "b _x00zz_"),
                 QStringLiteral("_x0041_")}}
        << QList<qint64>{2};
    // A cell without r takes the column after the previous cell, and AA is column 27. Row 3 is
    // therefore A and B, then 24 empty columns C to Z, then 27. F2 is styled but has no value, so
    // row 2 stops at D with four cells.
    QTest::newRow("cells left out")
        << HeaderRow + "<row r=\"2\"><c r=\"B2\"><v>2</v></c><c r=\"D2\"><v>4</v></c>"
                       "<c r=\"F2\" s=\"1\"/></row>"
                       "<row r=\"3\"><c><v>1</v></c><c><v>2</v></c><c r=\"AA3\"><v>27</v></c></row>"
        << QByteArray() << 0 << header
        << Rows{{QString(), QStringLiteral("2"), QString(), QStringLiteral("4")},
                QStringList{QStringLiteral("1"), QStringLiteral("2")} + QStringList(24) +
                    QStringList{QStringLiteral("27")}}
        << QList<qint64>{2, 3};
    // Rows are as wide as the header: a sheet leaves out the empty cells at the end.
    QTest::newRow("rows skipped, empty or without number")
        << HeaderRow +
               "<row r=\"2\"/><row r=\"3\"><c r=\"A3\" s=\"2\"/></row>"
               "<row r=\"5\"><c r=\"A5\"><v>5</v></c></row><row><c r=\"A6\"><v>6</v></c></row>"
        << QByteArray() << 0 << header
        << Rows{{QStringLiteral("5"), QString()}, {QStringLiteral("6"), QString()}}
        << QList<qint64>{5, 6};
    // Rows 1 and 2 are empty, so the first row with a value, row 3, becomes the header. The
    // missing A3 gives an empty name, and B3's surrounding spaces are trimmed, unlike data cells,
    // which keep theirs.
    QTest::newRow("header below empty rows, trimmed")
        << QByteArray("<row r=\"2\"></row><row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t> 名称 "
                      "</t></is></c></row><row r=\"4\"><c r=\"B4\"><v>1</v></c></row>")
        << QByteArray() << 0 << QStringList{QString(), QStringLiteral("名称")}
        << Rows{{QString(), QStringLiteral("1")}} << QList<qint64>{4};
}

void TestXlsxReader::cells()
{
    QFETCH(QByteArray, rowsXml);
    QFETCH(QByteArray, sharedItems);
    QFETCH(int, sharedCount);
    QFETCH(QStringList, header);
    QFETCH(Rows, rows);
    QFETCH(QList<qint64>, numbers);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("藏品.xlsx"));
    QVERIFY(XlsxFixture::writeArchive(path, entriesWith(rowsXml, sharedItems, sharedCount)));
    XlsxReader reader(path);
    TableError error;
    // open has already read the header, so header() is compared before any call to next.
    QVERIFY2(reader.open(&error), qPrintable(error.description()));
    QCOMPARE(reader.header(), header);
    QList<qint64> read;
    QCOMPARE(readAll(reader, &read), rows);
    QCOMPARE(read, numbers);
    // Reading to the end must not have set an error.
    QVERIFY2(!reader.error().isError(), qPrintable(reader.error().description()));
    // The encoding name carries the sheet name given in entriesWith.
    QCOMPARE(reader.encodingName(), QStringLiteral("Excel 工作簿，工作表“藏品”"));
}

void TestXlsxReader::fixtureWorkbookWithTwoSheets()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two.xlsx"));
    // Cells written with #n: come back without the prefix, as the number text given, so 1.50 keeps
    // its trailing zero. The < in a cell and the & in the sheet name come back unchanged.
    QVERIFY(XlsxFixture::writeWorkbook(
        path, {{QStringLiteral("说明"), {{QStringLiteral("只是说明")}, {QStringLiteral("x")}}},
               {QStringLiteral("藏品 & 目录"),
                {{QStringLiteral("名称"), QStringLiteral("编号"), QStringLiteral("数量")},
                 {QStringLiteral("<青花>"), QStringLiteral("007"), QStringLiteral("#n:12")},
                 {QStringLiteral("碗"), QString(), QStringLiteral("#n:1.50")}}}}));
    QVERIFY(XlsxReader::looksLikeWorkbook(path));

    TableError error;
    QCOMPARE(XlsxReader::sheetNames(path, &error),
             (QStringList{QStringLiteral("说明"), QStringLiteral("藏品 & 目录")}));
    QVERIFY(!error.isError());

    // Sheet index 1 is the second sheet; the rows of the first sheet are never returned.
    XlsxReader reader(path, 1);
    QVERIFY2(reader.open(&error), qPrintable(error.description()));
    QCOMPARE(reader.header(),
             (QStringList{QStringLiteral("名称"), QStringLiteral("编号"), QStringLiteral("数量")}));
    QCOMPARE(readAll(reader),
             (Rows{{QStringLiteral("<青花>"), QStringLiteral("007"), QStringLiteral("12")},
                   {QStringLiteral("碗"), QString(), QStringLiteral("1.50")}}));
    QCOMPARE(reader.encodingName(), QStringLiteral("Excel 工作簿，工作表“藏品 & 目录”"));
}

void TestXlsxReader::sheetEntryTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("entry");
    // Each target must resolve to the entry path in one of three ways: relative to xl/, from the
    // package root with the leading slash dropped, or climbing out of xl/ with ../ and back in.
    QTest::newRow("relative") << QStringLiteral("worksheets/data.xml")
                              << QStringLiteral("xl/worksheets/data.xml");
    QTest::newRow("absolute") << QStringLiteral("/xl/worksheets/data.xml")
                              << QStringLiteral("xl/worksheets/data.xml");
    QTest::newRow("up and down") << QStringLiteral("../xl/sheets/other.xml")
                                 << QStringLiteral("xl/sheets/other.xml");
}

void TestXlsxReader::sheetEntryTargets()
{
    QFETCH(QString, target);
    QFETCH(QString, entry);
    QList<XlsxFixture::Entry> entries;
    // The sheet has sheetId 7 and rel:id rId9, and its entry name does not follow sheetN
    // numbering. The entry is therefore reached only through the relationship whose Id is rId9.
    entries.append({QStringLiteral("xl/workbook.xml"),
                    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                    "xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                    "relationships\"><sheets><sheet name=\"表\" sheetId=\"7\" rel:id=\"rId9\"/>"
                    "</sheets></workbook>"});
    entries.append({QStringLiteral("xl/_rels/workbook.xml.rels"),
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                    "relationships\"><Relationship Id=\"rId9\" Type=\"x\" Target=\"" +
                        target.toUtf8() + "\"/></Relationships>"});
    entries.append(
        {entry, XlsxFixture::sheetXml({{QStringLiteral("名称")}, {QStringLiteral("瓶")}})});

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("targets.xlsx"));
    QVERIFY(XlsxFixture::writeArchive(path, entries));
    XlsxReader reader(path);
    TableError error;
    QVERIFY2(reader.open(&error), qPrintable(error.description()));
    // Only the data row comes back; the first row is the header.
    QCOMPARE(readAll(reader), (Rows{{QStringLiteral("瓶")}}));
}

// Far more sheet than one read of the archive gives: texts and numbers that
// fall on the end of a piece come out whole.
void TestXlsxReader::longSheetReadInPieces()
{
    // Row 1 is the header, so the 20000 data rows sit on rows 2 to 20001.
    Rows rows = {{QStringLiteral("编号"), QStringLiteral("名称")}};
    Rows expected;
    for (int i = 0; i < 20000; ++i) {
        // i * 7919 gives names with numbers of differing lengths, such as 0, 7919 and 15838.
        const QString name = QStringLiteral("青花瓷瓶") + QString::number(i * 7919);
        rows.append({QStringLiteral("#n:%1").arg(i), name});
        expected.append({QString::number(i), name});
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xlsx"));
    QVERIFY(XlsxFixture::writeWorkbook(path, {{QStringLiteral("藏品"), rows}}));

    XlsxReader reader(path);
    QVERIFY(reader.open(nullptr));
    // The sheet exceeds 1 MiB, and bytesRead is still below totalBytes after open, so open has
    // read only part of it.
    QVERIFY(reader.totalBytes() > 1024 * 1024);
    QVERIFY(reader.bytesRead() < reader.totalBytes());
    QList<qint64> numbers;
    const Rows read = readAll(reader, &numbers);
    QVERIFY(!reader.error().isError());
    QCOMPARE(read.size(), expected.size());
    QVERIFY(read == expected);
    // 20000 data rows after the header on row 1 end on row 20001.
    QCOMPARE(numbers.last(), 20001);
    // bytesRead reaches totalBytes once the last row has been read.
    QCOMPARE(reader.bytesRead(), reader.totalBytes());
}

void TestXlsxReader::failures_data()
{
    // what selects how failures() damages or replaces the archive, sheet is the index opened, and
    // kind is the TableError::Kind expected.
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("kind");
    using K = TableError::Kind;
    QTest::newRow("not a zip") << QStringLiteral("text") << 0 << int(K::BadWorkbook);
    QTest::newRow("zip without workbook")
        << QStringLiteral("no workbook") << 0 << int(K::BadWorkbook);
    QTest::newRow("broken workbook xml")
        << QStringLiteral("broken workbook") << 0 << int(K::BadWorkbook);
    QTest::newRow("broken sheet xml") << QStringLiteral("broken sheet") << 0 << int(K::BadWorkbook);
    QTest::newRow("sheet entry missing")
        << QStringLiteral("no sheet entry") << 0 << int(K::BadWorkbook);
    // Index 2 in a workbook whose sheets are 0 and 1.
    QTest::newRow("no such sheet") << QStringLiteral("good") << 2 << int(K::NoSheet);
    // An empty first row gives Empty; a header with no row after it gives NoRows.
    QTest::newRow("empty sheet") << QStringLiteral("empty") << 0 << int(K::Empty);
    QTest::newRow("header only") << QStringLiteral("header only") << 0 << int(K::NoRows);
    QTest::newRow("missing") << QStringLiteral("missing") << 0 << int(K::Missing);
    QTest::newRow("folder") << QStringLiteral("folder") << 0 << int(K::NotRegular);
    QTest::newRow("fifo") << QStringLiteral("fifo") << 0 << int(K::NotRegular);
}

void TestXlsxReader::failures()
{
    QFETCH(QString, what);
    QFETCH(int, sheet);
    QFETCH(int, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    // Two good sheets, each with a header and one row. The cases below break this archive or put
    // something other than an archive at path.
    const QList<XlsxFixture::Sheet> good = {
        {QStringLiteral("甲"), {{QStringLiteral("名称")}, {QStringLiteral("瓶")}}},
        {QStringLiteral("乙"), {{QStringLiteral("名称")}, {QStringLiteral("碗")}}}};
    QList<XlsxFixture::Entry> entries = XlsxFixture::workbookEntries(good);
    const QString sheet1 = QStringLiteral("xl/worksheets/sheet1.xml");
    // Set to false for cases where even listing the sheet names must fail. Cases that break only
    // the sheet leave the workbook readable, so names are still listed.
    bool workbookNamesSheets = true;
    if (what == u"text") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("名称,数量\n瓶,1\n");
        workbookNamesSheets = false;
    } else if (what == u"no workbook") {
        // removeAt(1) is meant to drop xl/workbook.xml. The QCOMPARE checks that the rels entry
        // now sits at index 1, which holds only if the workbook came just before it.
        entries.removeAt(1);
        QCOMPARE(entries.at(1).first, QStringLiteral("xl/_rels/workbook.xml.rels"));
        workbookNamesSheets = false;
    } else if (what == u"broken workbook") {
        XlsxFixture::setEntry(&entries, QStringLiteral("xl/workbook.xml"),
                              "<workbook><sheets><sheet name=\"甲\"></sheets>");
        workbookNamesSheets = false;
    } else if (what == u"broken sheet") {
        // The second row's cell is never closed.
        XlsxFixture::setEntry(&entries, sheet1,
                              XlsxFixture::sheetXmlAround(
                                  "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c>"));
    } else if (what == u"no sheet entry") {
        entries.removeIf([&](const XlsxFixture::Entry& p) { return p.first == sheet1; });
    } else if (what == u"empty") {
        XlsxFixture::setEntry(&entries, sheet1, XlsxFixture::sheetXmlAround("<row r=\"1\"/>"));
    } else if (what == u"header only") {
        XlsxFixture::setEntry(&entries, sheet1, XlsxFixture::sheetXml({{QStringLiteral("名称")}}));
    } else if (what == u"folder") {
        QVERIFY(QDir().mkdir(path));
        workbookNamesSheets = false;
    } else if (what == u"fifo") {
        // Puts a FIFO at path; mkfifo returns 0 on success.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        workbookNamesSheets = false;
    } else if (what == u"missing") {
        workbookNamesSheets = false;
    }
    // Cases that already put a file, folder or FIFO at path are left as they are. For missing
    // nothing is written, because the || stops at its first operand.
    if (!QFileInfo::exists(path))
        QVERIFY(what == u"missing" || XlsxFixture::writeArchive(path, entries));

    // Nothing here waits on a FIFO without a writer.
    TableError namesError;
    const QStringList names = XlsxReader::sheetNames(path, &namesError);
    // Broken-workbook cases must give no names and an error; the others must give names and no
    // error.
    QCOMPARE(names.isEmpty(), !workbookNamesSheets);
    QCOMPARE(namesError.isError(), !workbookNamesSheets);
    if (!workbookNamesSheets)
        QCOMPARE(int(namesError.kind), kind);
    // looksLikeWorkbook is expected to accept any regular file except the plain text one,
    // including archives whose workbook or sheet is broken. It must reject the folder, FIFO and
    // missing paths.
    QCOMPARE(XlsxReader::looksLikeWorkbook(path), what != u"text" && QFileInfo(path).isFile());

    XlsxReader reader(path, sheet);
    TableError error;
    // open must fail in every case, including those whose sheet names were listed.
    QVERIFY(!reader.open(&error));
    QCOMPARE(int(error.kind), kind);
    // error() keeps the same kind as the out-parameter.
    QCOMPARE(reader.error().kind, error.kind);
    QStringList row;
    // next after a failed open returns no row.
    QVERIFY(!reader.next(&row));
    const QString text = error.description();
    // The description names the file by its native path.
    QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
}

void TestXlsxReader::openedTwiceReadsTheSameRows()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twice.xlsx"));
    QVERIFY(XlsxFixture::writeWorkbook(
        path, {{QStringLiteral("藏品"),
                {{QStringLiteral("名称")}, {QStringLiteral("瓶")}, {QStringLiteral("碗")}}}}));
    XlsxReader reader(path);
    QVERIFY(reader.open(nullptr));
    QStringList row;
    QVERIFY(reader.next(&row));
    // Opening again after one data row was read starts over, and rowNumber is back at 1, the
    // header row.
    QVERIFY(reader.open(nullptr));
    QCOMPARE(reader.rowNumber(), 1);
    QList<qint64> numbers;
    QCOMPARE(readAll(reader, &numbers), (Rows{{QStringLiteral("瓶")}, {QStringLiteral("碗")}}));
    QCOMPARE(numbers, (QList<qint64>{2, 3}));
    // A third open reads both rows again, so a reader that has reached its end can also be
    // reopened.
    QVERIFY(reader.open(nullptr));
    QCOMPARE(readAll(reader).size(), 2);
}

XIULAN_TEST_MAIN(TestXlsxReader)
#include "tst_xlsxreader.moc"
