/*
 * Tests CsvReader and TextEncoding::detect against files written into temporary directories. Each
 * case writes raw bytes with writeFile, builds a reader whose encoding and delimiter are either
 * set by options() or left for the reader to find, calls open() to get the header, and then drains
 * the rows through next() with readAll. The checks cover the encoding and delimiter that are found
 * and the names reported for them, quoting rules, the line each row starts on, rows that cross
 * read boundaries, error kinds and rows, refused paths, unreadable files and reopening. In these
 * tests next() comes only after open(), and once an error is found next() keeps returning false.
 */
#include "PermissionsEnforced.h"
#include "TestMain.h"

#include "importing/CsvReader.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

using Rows = QList<QStringList>;

// 青花瓷瓶 in GBK, written out so that no encoder of ours makes the fixture.
const QByteArray GbkVase("\xC7\xE0\xBB\xA8\xB4\xC9\xC6\xBF");

// Writes bytes to name inside dir and returns the full path. A failed open or a short write stops
// the whole run with qFatal, so no case ever reads a partly written fixture.
QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes,
                  const QString& name = QStringLiteral("table.csv"))
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// With bom set, the encoder puts the byte order mark first, for example three extra bytes ahead of
// UTF-8 text, which open() must then skip and report.
QByteArray encoded(const QString& text, QStringConverter::Encoding encoding, bool bom)
{
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom
                                         : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// Every row after the header, with the line each began on.
Rows readAll(CsvReader& reader, QList<qint64>* lines = nullptr)
{
    Rows rows;
    QStringList row;
    // rowNumber() is read right after each successful next(), so it gives the line on which that
    // row began, even when a quoted cell carries it over several lines.
    while (reader.next(&row)) {
        rows.append(row);
        if (lines)
            lines->append(reader.rowNumber());
    }
    return rows;
}

// A negative encoding keeps the reader's default, which rows_data uses to mean detection. An empty
// delimiter keeps the default too, and otherwise only its first character is used.
CsvReader::Options options(int encoding, const QString& delimiter = {})
{
    CsvReader::Options o;
    if (encoding >= 0)
        o.encoding = TextEncoding::Kind(encoding);
    if (!delimiter.isEmpty())
        o.delimiter = delimiter.at(0);
    return o;
}

} // namespace

class TestCsvReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void detect_data();
    void detect();
    void rows_data();
    void rows();
    void rowNumbers();
    void piecesOfALongFile_data();
    void piecesOfALongFile();
    void failures_data();
    void failures();
    void refusedPaths_data();
    void refusedPaths();
    void unreadable();
    void openedTwiceReadsTheSameRows();
};

// head is the start of a file, kind is the expected TextEncoding::Kind as an int, and bomLength is
// the number of byte order mark bytes that detection should report.
void TestCsvReader::detect_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("bomLength");
    using K = TextEncoding::Kind;
    QTest::newRow("ascii") << QByteArray("a,b\n1,2\n") << int(K::Utf8) << 0;
    QTest::newRow("utf-8") << QStringLiteral("名称,数量").toUtf8() << int(K::Utf8) << 0;
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF"
                                             "a")
                               << int(K::Utf8) << 3;
    // The length 4 is given because the literal holds a NUL byte. Without it, the char-pointer
    // constructor would stop at the NUL and build three bytes.
    QTest::newRow("utf-16 le") << QByteArray("\xFF\xFE"
                                             "a\0",
                                             4)
                               << int(K::Utf16LE) << 2;
    QTest::newRow("utf-16 be") << QByteArray("\xFE\xFF\0a", 4) << int(K::Utf16BE) << 2;
    QTest::newRow("gbk") << GbkVase << int(K::Gb18030) << 0;
    // The head ends inside 瓶 (E7 93 B6): the rest follows in the file.
    QTest::newRow("utf-8 cut at the end")
        << QStringLiteral("青花瓷瓶").toUtf8().chopped(1) << int(K::Utf8) << 0;
    // An overlong form is not valid UTF-8, so detection falls back to Gb18030 here and does not
    // accept the head as UTF-8.
    QTest::newRow("overlong utf-8") << QByteArray("a\xC0\xAF") << int(K::Gb18030) << 0;
}

void TestCsvReader::detect()
{
    QFETCH(QByteArray, head);
    QFETCH(int, kind);
    QFETCH(int, bomLength);
    const TextEncoding::Detected found = TextEncoding::detect(head);
    QCOMPARE(int(found.kind), kind);
    QCOMPARE(found.bomLength, bomLength);
    // The bom flag must agree with the length: true exactly when bomLength is above zero.
    QCOMPARE(found.bom, bomLength > 0);
}

void TestCsvReader::rows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // encodingName and delimiterName hold the exact user-facing strings that the reader must
    // report for each case.
    QTest::addColumn<int>("encoding"); // -1: found from the file
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QString>("encodingName");
    QTest::addColumn<QString>("delimiterName");

    const QString vase = QStringLiteral("名称,数量\n青花瓷瓶,2\n");
    const QStringList header = {QStringLiteral("名称"), QStringLiteral("数量")};
    const Rows vaseRows = {{QStringLiteral("青花瓷瓶"), QStringLiteral("2")}};
    const QStringList ab = {QStringLiteral("a"), QStringLiteral("b")};
    const QString utf8 = QStringLiteral("UTF-8");
    const QString comma = QStringLiteral("逗号");

    QTest::newRow("utf-8") << vase.toUtf8() << -1 << QString() << header << vaseRows << utf8
                           << comma;
    QTest::newRow("utf-8 with bom")
        << encoded(vase, QStringConverter::Utf8, true) << -1 << QString() << header << vaseRows
        << QStringLiteral("UTF-8（带 BOM）") << comma;
    QTest::newRow("utf-16 le") << encoded(vase, QStringConverter::Utf16LE, true) << -1 << QString()
                               << header << vaseRows << QStringLiteral("UTF-16 LE") << comma;
    QTest::newRow("utf-16 be") << encoded(vase, QStringConverter::Utf16BE, true) << -1 << QString()
                               << header << vaseRows << QStringLiteral("UTF-16 BE") << comma;
    // The ASCII header goes together with the raw GBK cell. Detection has to pick Gb18030 from the
    // data line, because the header alone would decode as UTF-8.
    QTest::newRow("gbk") << QByteArray("a,b\n" + GbkVase + ",2\n") << -1 << QString() << ab
                         << Rows{{QStringLiteral("青花瓷瓶"), QStringLiteral("2")}}
                         << QStringLiteral("GB18030（GBK）") << comma;
    // The same bytes with the encoding forced give the same rows and the same reported name as
    // detection does.
    QTest::newRow("gbk chosen") << QByteArray("a,b\n" + GbkVase + ",2\n")
                                << int(TextEncoding::Kind::Gb18030) << QString() << ab
                                << Rows{{QStringLiteral("青花瓷瓶"), QStringLiteral("2")}}
                                << QStringLiteral("GB18030（GBK）") << comma;

    // The header line picks the delimiter: "a;b" has a semicolon and no comma, so the comma in
    // "1,5" stays inside the first cell.
    QTest::newRow("semicolon") << QByteArray("a;b\n1,5;2\n") << -1 << QString() << ab
                               << Rows{{QStringLiteral("1,5"), QStringLiteral("2")}} << utf8
                               << QStringLiteral("分号");
    QTest::newRow("tab") << QByteArray("a\tb\n1,5\t2;3\n") << -1 << QString() << ab
                         << Rows{{QStringLiteral("1,5"), QStringLiteral("2;3")}} << utf8
                         << QStringLiteral("制表符");
    // The three semicolons sit inside quotes and do not count, so the single unquoted comma wins
    // and the quoted header cell keeps its semicolons.
    QTest::newRow("separators in quoted header cells do not count")
        << QByteArray("\"x;y;z\",b\n1,2\n") << -1 << QString()
        << QStringList{QStringLiteral("x;y;z"), QStringLiteral("b")}
        << Rows{{QStringLiteral("1"), QStringLiteral("2")}} << utf8 << comma;
    // A header with no candidate separator falls back to a comma.
    QTest::newRow("no separator: comma")
        << QByteArray("a\n1\n") << -1 << QString() << QStringList{QStringLiteral("a")}
        << Rows{{QStringLiteral("1")}} << utf8 << comma;
    // A given delimiter overrides detection, even though the header would otherwise yield a comma,
    // and every comma then stays part of a cell.
    QTest::newRow("separator given")
        << QByteArray("a,b;c\n1,2;3\n") << -1 << QStringLiteral(";")
        << QStringList{QStringLiteral("a,b"), QStringLiteral("c")}
        << Rows{{QStringLiteral("1,2"), QStringLiteral("3")}} << utf8 << QStringLiteral("分号");

    QTest::newRow("quoted separator")
        << QByteArray("a,b\n\"1,5\",2\n") << -1 << QString() << ab
        << Rows{{QStringLiteral("1,5"), QStringLiteral("2")}} << utf8 << comma;
    QTest::newRow("quoted line break")
        << QByteArray("a,b\n\"一\n二\",2\n") << -1 << QString() << ab
        << Rows{{QStringLiteral("一\n二"), QStringLiteral("2")}} << utf8 << comma;
    // A CRLF inside quotes is kept exactly as written in the cell, while a CRLF outside quotes
    // ends the row.
    QTest::newRow("quoted crlf") << QByteArray("a,b\r\n\"一\r\n二\",2\r\n3,4\r\n") << -1
                                 << QString() << ab
                                 << Rows{{QStringLiteral("一\r\n二"), QStringLiteral("2")},
                                         {QStringLiteral("3"), QStringLiteral("4")}}
                                 << utf8 << comma;
    // Inside quotes, "" stands for one quote mark, so the four-quote cell """" holds a single
    // quote character.
    QTest::newRow("doubled quotes")
        << QByteArray("a,b\n\"5\"\" 径\",\"\"\"\"\n") << -1 << QString() << ab
        << Rows{{QStringLiteral("5\" 径"), QStringLiteral("\"")}} << utf8 << comma;
    QTest::newRow("empty quoted cell") << QByteArray("a,b\n\"\",x\n") << -1 << QString() << ab
                                       << Rows{{QString(), QStringLiteral("x")}} << utf8 << comma;
    // Text after a closing quote is joined to the cell: "x"y gives xy.
    QTest::newRow("text after the closing quote")
        << QByteArray("a,b\n\"x\"y,2\n") << -1 << QString() << ab
        << Rows{{QStringLiteral("xy"), QStringLiteral("2")}} << utf8 << comma;
    // A quote inside a cell that does not begin with one is literal text and does not start
    // quoting.
    QTest::newRow("quote inside a plain cell")
        << QByteArray("a,b\n5\" 径,2\n") << -1 << QString() << ab
        << Rows{{QStringLiteral("5\" 径"), QStringLiteral("2")}} << utf8 << comma;
    // A lone CR also ends a line, and the last row is still returned when the file has no final
    // line end.
    QTest::newRow("cr line ends, no last line end")
        << QByteArray("a,b\r1,2\r3,4") << -1 << QString() << ab
        << Rows{{QStringLiteral("1"), QStringLiteral("2")},
                {QStringLiteral("3"), QStringLiteral("4")}}
        << utf8 << comma;
    // Empty lines are skipped everywhere, before the header as well as between and after rows,
    // with LF, CRLF or both.
    QTest::newRow("empty lines passed over")
        << QByteArray("\n\r\na,b\n\n1,2\r\n\r\n\n3,4\n\n") << -1 << QString() << ab
        << Rows{{QStringLiteral("1"), QStringLiteral("2")},
                {QStringLiteral("3"), QStringLiteral("4")}}
        << utf8 << comma;
    // Rows are neither padded nor cut to the header's width. A line holding only "," gives two
    // empty cells.
    QTest::newRow("cells fewer or more than the header")
        << QByteArray("a,b,c\n1\n1,2,3,4\n,\n") << -1 << QString()
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
        << Rows{{QStringLiteral("1")},
                {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                 QStringLiteral("4")},
                {QString(), QString()}}
        << utf8 << comma;
    // The first read of the file ends at 64 KiB, inside the 瓷 of a quoted cell.
    const QByteArray filler(65535 - 5, 'x');
    // "a,b\n" is 4 bytes and the opening quote is 1, so the 65530 filler bytes end at offset
    // 65535. The three UTF-8 bytes of 瓷 then occupy 65535 to 65537, which means the 65536-byte
    // read stops after its first byte, inside both the character and the quoted cell.
    QTest::newRow("read ends inside a character and a quoted cell")
        << QByteArray("a,b\n\"" + filler + "瓷\",2\n") << -1 << QString() << ab
        << Rows{{QString::fromLatin1(filler) + QStringLiteral("瓷"), QStringLiteral("2")}} << utf8
        << comma;
    // Header cells lose their surrounding spaces and tabs, but data cells are returned exactly as
    // written.
    QTest::newRow("header trimmed, cells kept")
        << QByteArray(" a ,\tb \n 1 , 2 \n") << -1 << QString() << ab
        << Rows{{QStringLiteral(" 1 "), QStringLiteral(" 2 ")}} << utf8 << comma;
}

void TestCsvReader::rows()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QFETCH(QString, delimiter);
    QFETCH(QStringList, header);
    QFETCH(Rows, rows);
    QFETCH(QString, encodingName);
    QFETCH(QString, delimiterName);

    QTemporaryDir dir;
    CsvReader reader(writeFile(dir, bytes), options(encoding, delimiter));
    TableError error;
    QVERIFY2(reader.open(&error), qPrintable(error.description()));
    QVERIFY(!error.isError());
    QCOMPARE(reader.header(), header);
    // readAll runs to the end, so the later checks see the reader's final state.
    QCOMPARE(readAll(reader), rows);
    QVERIFY2(!reader.error().isError(), qPrintable(reader.error().description()));
    QCOMPARE(reader.encodingName(), encodingName);
    QCOMPARE(reader.delimiterName(), delimiterName);
    // Both counters include the BOM, so they equal the file size only after every byte has been
    // consumed.
    QCOMPARE(reader.bytesRead(), qint64(bytes.size()));
    QCOMPARE(reader.totalBytes(), qint64(bytes.size()));
}

void TestCsvReader::rowNumbers()
{
    QTemporaryDir dir;
    CsvReader reader(writeFile(dir, "\na,b\n1,2\n\"x\r\ny\",3\n\n4,\"5\r6\"\r7,8"));
    QVERIFY(reader.open(nullptr));
    QCOMPARE(reader.rowNumber(), 2);
    QList<qint64> lines;
    QCOMPARE(readAll(reader, &lines).size(), 4);
    QCOMPARE(lines, (QList<qint64>{3, 4, 7, 9}));
}

void TestCsvReader::piecesOfALongFile_data()
{
    // Holds a QStringConverter::Encoding as an int. The value -1 selects GB18030, which is encoded
    // by name because it has no enum value.
    QTest::addColumn<int>("encoding");
    QTest::newRow("utf-8") << int(QStringConverter::Utf8);
    QTest::newRow("utf-16 le") << int(QStringConverter::Utf16LE);
    QTest::newRow("gb18030") << -1;
}

// Rows of many lengths, with multi-byte characters and quoted cells, over
// several reads of the file: whatever falls on the end of a piece, a
// character or a quoted cell, is read whole.
void TestCsvReader::piecesOfALongFile()
{
    QFETCH(int, encoding);
    Rows expected;
    QList<qint64> expectedLines;
    QString text = QStringLiteral("编号,名称,描述\r\n");
    qint64 line = 2;
    for (int i = 0; i < 9000; ++i) {
        const QString name =
            QStringLiteral("青花") + QString(QStringLiteral("瓷")).repeated(i % 13);
        // Each note holds a quote mark, a CRLF and a comma. Every row therefore needs quoting,
        // doubled quotes and two lines, which is why line advances by 2.
        const QString note = QStringLiteral("口径 %1\"，\r\n底款,“大清”").arg(i);
        expected.append({QString::number(i), name, note});
        expectedLines.append(line);
        QString quoted = note;
        quoted.replace(u'"', QStringLiteral("\"\""));
        text += QString::number(i) + u',' + name + QStringLiteral(",\"") + quoted +
                QStringLiteral("\"\r\n");
        line += 2;
        // One cell far longer than a piece of the file.
        if (i == 4000) {
            // Each repetition holds one LF, so the cell spans 120000 line breaks, and with its
            // row's closing CRLF the next row starts 120001 lines later. The trailing comma before
            // CRLF gives an empty third cell.
            const QString big = QString(QStringLiteral("瓶,\n\"")).repeated(120000);
            expected.append({QStringLiteral("长"), big, QString()});
            expectedLines.append(line);
            QString quotedBig = big;
            quotedBig.replace(u'"', QStringLiteral("\"\""));
            text += QStringLiteral("长,\"") + quotedBig + QStringLiteral("\",\r\n");
            line += 120001;
        }
    }
    // The named GB18030 encoder uses default flags and writes no BOM, so the reader has to
    // recognize that encoding from the bytes alone.
    const QByteArray bytes = encoding >= 0
                                 ? encoded(text, QStringConverter::Encoding(encoding), true)
                                 : QStringEncoder("GB18030").encode(text);
    // Keeps the file well above the 64 KiB read size, so that many row and character boundaries
    // fall on the ends of pieces.
    QVERIFY(bytes.size() > 1024 * 1024);

    QTemporaryDir dir;
    CsvReader reader(writeFile(dir, bytes));
    TableError error;
    QVERIFY2(reader.open(&error), qPrintable(error.description()));
    QCOMPARE(reader.header(),
             (QStringList{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("描述")}));
    QList<qint64> lines;
    const Rows rows = readAll(reader, &lines);
    QVERIFY2(!reader.error().isError(), qPrintable(reader.error().description()));
    QCOMPARE(rows.size(), expected.size());
    // Rows are compared one at a time, so that a failure names the first differing index and does
    // not print the whole multi-megabyte list.
    for (qsizetype k = 0; k < rows.size(); ++k) {
        if (rows[k] != expected[k])
            QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(k)));
    }
    QCOMPARE(lines, expectedLines);
    QCOMPARE(reader.bytesRead(), reader.totalBytes());
}

void TestCsvReader::failures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    // row is the line named in the error, or 0 when the error is not tied to a line.
    QTest::addColumn<int>("rowsBefore"); // -1: open() refuses the file
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("row");
    using K = TableError::Kind;
    const int utf8 = int(TextEncoding::Kind::Utf8);

    QTest::newRow("unterminated quote") << QByteArray("a,b\n1,2\n3,\"open\n4,5\n6,7\n") << -1 << 1
                                        << int(K::Unterminated) << qint64(3);
    // open() also reads the first data row, as the NoRows cases show, so a fault in that row makes
    // open() itself fail.
    QTest::newRow("unterminated quote in the first row")
        << QByteArray("a,b\n\"1,2\n") << -1 << -1 << int(K::Unterminated) << qint64(2);
    // UTF-8 is chosen here so that detection cannot fall back to Gb18030 and decode the bad bytes.
    QTest::newRow("invalid utf-8 chosen") << QByteArray("a,b\n1,2\n3,\xFF\xFE\n4,5\n") << utf8 << 1
                                          << int(K::InvalidBytes) << qint64(3);
    QTest::newRow("invalid utf-8 inside a quoted cell")
        << QByteArray("a,b\n1,\"x\ny\xC3z\"\n") << utf8 << -1 << int(K::InvalidBytes) << qint64(3);
    QTest::newRow("invalid utf-8 in the header")
        << QByteArray("a\xFF,b\n1,2\n") << utf8 << -1 << int(K::InvalidBytes) << qint64(1);
    QTest::newRow("character cut at the end")
        << QByteArray("a,b\n1,2\n3,\xE7\x93") << -1 << 1 << int(K::InvalidBytes) << qint64(3);
    // The explicit length keeps the embedded NUL bytes that the literal contains.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10", 20) << -1 << -1
                            << int(K::Binary) << qint64(0);
    // One NUL byte in otherwise plain text is enough for the file to be refused as binary.
    QTest::newRow("nul in text") << QByteArray("a,b\n1,\0\n", 8) << -1 << -1 << int(K::Binary)
                                 << qint64(0);
    QTest::newRow("empty") << QByteArray() << -1 << -1 << int(K::Empty) << qint64(0);
    QTest::newRow("only a bom") << QByteArray("\xEF\xBB\xBF") << -1 << -1 << int(K::Empty)
                                << qint64(0);
    // Whitespace and separators with no text count as an empty file, just as no bytes at all or
    // only a BOM do.
    QTest::newRow("only blanks") << QByteArray(" \r\n\t\n  ,  \n") << -1 << -1 << int(K::Empty)
                                 << qint64(0);
    QTest::newRow("header only") << QByteArray("a,b\n") << -1 << -1 << int(K::NoRows) << qint64(0);
    // Blank lines after the header are not rows, so this case is NoRows too.
    QTest::newRow("header and empty lines")
        << QByteArray("a,b\r\n\r\n\n") << -1 << -1 << int(K::NoRows) << qint64(0);
}

// Whether open() or a later next() fails, reader.error() must hold the same kind, next() must keep
// returning false, and the description must name the native path and, for a positive row, the line
// in the text's own wording.
void TestCsvReader::failures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QFETCH(int, rowsBefore);
    QFETCH(int, kind);
    QFETCH(qint64, row);

    QTemporaryDir dir;
    const QString path = writeFile(dir, bytes);
    CsvReader reader(path, options(encoding));
    TableError error;
    const bool opened = reader.open(&error);
    QCOMPARE(opened, rowsBefore >= 0);
    if (opened) {
        QCOMPARE(readAll(reader).size(), rowsBefore);
        error = reader.error();
    }
    QCOMPARE(int(error.kind), kind);
    QCOMPARE(error.row, row);
    QCOMPARE(reader.error().kind, error.kind);
    QStringList afterwards;
    QVERIFY(!reader.next(&afterwards));

    const QString text = error.description();
    QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
    if (row > 0)
        QVERIFY2(text.contains(QStringLiteral("第 %1 行").arg(row)), qPrintable(text));
}

void TestCsvReader::refusedPaths_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("kind");
    QTest::newRow("missing") << QStringLiteral("missing") << int(TableError::Kind::Missing);
    QTest::newRow("folder") << QStringLiteral("folder") << int(TableError::Kind::NotRegular);
    QTest::newRow("fifo") << QStringLiteral("fifo") << int(TableError::Kind::NotRegular);
    QTest::newRow("device") << QStringLiteral("device") << int(TableError::Kind::NotRegular);
}

void TestCsvReader::refusedPaths()
{
    QFETCH(QString, what);
    QFETCH(int, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(what + QStringLiteral(".csv"));
    // Builds each kind of path: a directory, a POSIX FIFO with owner-only access, or the system
    // zero device, an endless stream that is refused as not regular.
    if (what == u"folder")
        QVERIFY(QDir().mkdir(path));
    else if (what == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (what == u"device")
        path = QStringLiteral("/dev/zero");

    // A FIFO without a writer must not hold the reader up.
    CsvReader reader(path);
    TableError error;
    QVERIFY(!reader.open(&error));
    QCOMPARE(int(error.kind), kind);
    QVERIFY(error.description().contains(QDir::toNativeSeparators(path)));
    QStringList row;
    // A refused path leaves the reader unable to give rows.
    QVERIFY(!reader.next(&row));
}

void TestCsvReader::unreadable()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "a,b\n1,2\n");
    // An empty permission set removes every read and write bit from the file.
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    TableError error;
    {
        PermissionsEnforced enforced;
        if (!enforced.active())
            QSKIP("file permissions cannot be enforced here");
        CsvReader reader(path);
        QVERIFY(!reader.open(&error));
    }
    QCOMPARE(error.kind, TableError::Kind::Unreadable);
    // The system error code is kept alongside the kind, so a permission failure can be told apart
    // from other unreadable cases.
    QCOMPARE(error.systemError, EACCES);
    QVERIFY2(error.description().contains(QStringLiteral("没有访问权限")),
             qPrintable(error.description()));
}

// The file has a BOM, semicolons, CRLF line ends and a quoted LF, so reopening must restore the
// encoding, delimiter, BOM and line counting as well as the position.
void TestCsvReader::openedTwiceReadsTheSameRows()
{
    QTemporaryDir dir;
    CsvReader reader(writeFile(dir, encoded(QStringLiteral("名称;数量\r\n瓶;\"1\n2\"\r\n碗;3\r\n"),
                                            QStringConverter::Utf8, true)));
    QVERIFY(reader.open(nullptr));
    QList<qint64> firstLines;
    const Rows first = readAll(reader, &firstLines);
    QCOMPARE(first.size(), 2);

    // Again, once after the end and once from the middle.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(reader.open(nullptr));
        QCOMPARE(reader.header(), (QStringList{QStringLiteral("名称"), QStringLiteral("数量")}));
        QCOMPARE(reader.delimiter(), QChar(u';'));
        QVERIFY(reader.hasBom());
        QList<qint64> lines;
        QCOMPARE(readAll(reader, &lines), first);
        QCOMPARE(lines, firstLines);
        QVERIFY(reader.open(nullptr));
        QStringList row;
        QVERIFY(reader.next(&row));
        QCOMPARE(row, first.first());
    }
}

XIULAN_TEST_MAIN(TestCsvReader)
#include "tst_csvreader.moc"
