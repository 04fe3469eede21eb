/*
 * Checks that the contains search returns the same row ids through the text index as through a
 * plain LIKE scan. The data covers random rows, long texts, odd stored values, and writes from
 * this program, from other connections and from the sqlite3 shell. Each slot gets a fresh database
 * file from init, opened through Database, while TestDatabase writes to the same file as another
 * program would. The ids helper builds the program's query with the index allowed or not and runs
 * it through cached statements; verifySameAnswers compares both ways over every text field. Other
 * slots drop, damage or stop the index and check its state, the check, the rebuild and the
 * search's way around it.
 */
#include "TestDatabase.h"
#include "TestMain.h"

#include "store/database/Database.h"
#include "store/database/GramText.h"
#include "store/database/ItemTable.h"
#include "store/database/SchemaUpgrade.h"
#include "store/database/SearchIndex.h"
#include "store/database/Transaction.h"
#include "store/model/FieldTable.h"
#include "store/model/Item.h"
#include "store/search/QueryWatch.h"
#include "store/search/RecordSet.h"
#include "store/search/SearchQuery.h"
#include "store/search/TextMemory.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

// The text index of the contains search: the same answers as the scan,
// kept exact by every writer, never required, and rebuilt when damaged.
class TestSearchIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void newCollectionHasTheIndex();
    void matchQuery_data();
    void matchQuery();
    void sameAnswersAsTheScan();
    void longTextsAcrossPieces();
    void bulkTextsEqualTheView();
    void ownWritesKeepItExact();
    void otherProgramsKeepItExact();
    void withoutTheIndexTheSearchScans();
    void incompleteIndexIsRemovedAtOpen();
    void damageIsFoundAndRebuilt();
    void corruptIndexFallsBackToTheScan();
    void damagedIndexRebuiltInPlace();
    void stoppedSearchIsNotScannedAgain();
    void upgradeMakesTheIndexWithProgress();

private:
    // The ids of a search, through the index when useIndex, else by scanning.
    QList<qint64> ids(const store::SearchCriteria& c, bool useIndex);
    // Every text field, a handful of keywords: the index answers as the scan.
    void verifySameAnswers(const QStringList& keywords);
    // Runs SearchIndex::check on the open database. The error's description is copied out whether
    // or not the check passed, so callers read why only to print it when the check fails.
    bool checkIndex(QString* why = nullptr);

    // Owns the directory of the database file; it is reset last in cleanup so the file outlives
    // every connection to it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of the database file, shared with the connections TestDatabase opens on its own.
    QString m_path;
    // The program's connection. Some slots reset or replace it so that schema changes by another
    // connection, or a fresh open, take effect.
    std::unique_ptr<Database> m_db;
    // Statements keyed by their SQL text (or by a made-up key for the scan), so a query repeated
    // thousands of times is prepared once. They are built on m_db, so they are cleared before it
    // is reset or replaced.
    std::map<QString, std::unique_ptr<Statement>> m_statements;
};

namespace {

// A fixed sequence, the same on every machine.
class Random {
public:
    // The seed is the whole state, so equal seeds give equal sequences and a failing run can be
    // repeated.
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        // Each call advances the state by a fixed odd constant, then scrambles it with xor-shifts
        // and multiplies so that neighbouring states give unrelated outputs.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Reduces by modulo, so n must be positive; for example, below(6) returns 0 to 5.
    int below(int n) { return int(next() % quint64(n)); }

private:
    quint64 m_state;
};

// Few Chinese characters, so that pairs repeat across rows; Latin in both
// cases, digits, blanks, punctuation, LIKE's wildcards and escape, letters
// whose case only Unicode folds, and characters of four UTF-8 bytes.
const QString Alphabet = QStringLiteral("清代青花瓷瓶碗盘乾隆通宝铜钱玉佩山水纹彩釉明宋元唐汉"
                                        "康熙雍正嘉庆道光光绪民国粉五斗白红蓝黄绿紫金银"
                                        "缠枝莲牡丹龙凤云鹤松竹梅兰菊人物花鸟鱼藻婴戏八宝"
                                        "梅瓶玉壶春罐笔筒盖杯碟觚炉鼎镜砚印章墨锭毛扇册页"
                                        "aAbBcCxXyYzZ"
                                        "0123456789"
                                        " -.,:;，。（）、"
                                        "%_\\"
                                        "ÄäÉéΩω") +
                         QString::fromUcs4(U"\U0001F600\U00020000");

// Picks length code points from the alphabet, each with equal odds, so a four-byte character
// counts as one; a length of 0 gives an empty string.
QString randomText(Random& r, int length)
{
    const QList<uint> chars = Alphabet.toUcs4();
    QList<uint> out;
    for (int i = 0; i < length; ++i)
        out.append(chars.at(r.below(int(chars.size()))));
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(out.constData()), out.size());
}

// Swaps the case of each ASCII letter on a coin flip and leaves every other character as it was.
// Keywords cut from stored texts therefore still match, since only ASCII case is folded (see the
// matchQuery rows).
QString flipAsciiCase(const QString& text, Random& r)
{
    QString out = text;
    // The loop walks UTF-16 units, so both surrogate halves of a four-byte character are above
    // 0x7F and stay untouched.
    for (QChar& c : out) {
        if (c.unicode() < 0x80 && c.isLetter() && r.below(2))
            c = c.isUpper() ? c.toLower() : c.toUpper();
    }
    return out;
}

// The fields the search offers as text (searchIndex above zero, not a number), in FieldTable
// order. newCollectionHasTheIndex requires this order to be the index's column order, and the
// scan's LIKE list follows it too.
QList<const Field*> textFields()
{
    QList<const Field*> out;
    for (const Field& f : FieldTable::fields()) {
        if (f.searchIndex > 0 && !f.isNumber())
            out.append(&f);
    }
    return out;
}

// Fills every text field: long texts get 10 to 59 characters, the others 0 to 15 so that empty
// fields occur. sl is 0 to 4, f1 is 1 to 3 for the f1 filter, and ud and ad share one timestamp
// whose day runs from 01 to 28.
Item randomItem(Random& r)
{
    Item item;
    // f->text is a pointer to a member, so this one loop fills whichever text fields FieldTable
    // lists.
    for (const Field* f : textFields())
        item.*f->text =
            randomText(r, f->kind == Field::Kind::LongText ? 10 + r.below(50) : r.below(16));
    item.sl = r.below(5);
    item.ud = QStringLiteral("2026-01-%1 08:00:00").arg(1 + r.below(28), 2, 10, QLatin1Char('0'));
    item.ad = item.ud;
    item.f1 = 1 + r.below(3);
    item.fj = QStringLiteral("|");
    return item;
}

// Sort orders cycled by keyword number in sameAnswersAsTheScan.
const char* const Orders[] = {"id", "ud", "sl"};

} // namespace

// Each slot gets a new file from TestDatabase::create and opens it; a failed open stops the slot
// with the error's description.
void TestSearchIndex::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("db.dat"));
    QVERIFY(TestDatabase::create(m_path));
    StoreError error;
    m_db = Database::open(m_path, &error);
    QVERIFY2(m_db, qPrintable(error.description()));
    // The differential test reads the whole table thousands of times.
    QVERIFY(m_db->exec(QStringLiteral("PRAGMA cache_size = -65536"), nullptr));
}

// The order matters. The statements, prepared on m_db, go first, then the connection, and last the
// directory, which deletes the file.
void TestSearchIndex::cleanup()
{
    m_statements.clear();
    m_db.reset();
    m_dir.reset();
}

// Builds the program's query for c with the text index allowed or not, and returns the ids in the
// query's own order. The qFatal guards the comparison: if both calls took the same way, equal
// lists would prove nothing.
QList<qint64> TestSearchIndex::ids(const store::SearchCriteria& c, bool useIndex)
{
    store::SearchAids aids;
    aids.textIndex = useIndex;
    const store::SearchQuery q = store::SearchQuery::build(c, aids);
    if (useIndex != q.sql.contains(QLatin1String("cp_fts")))
        qFatal("the query does not take the way asked for");
    // Prepared once per query text: the differential test runs thousands.
    std::unique_ptr<Statement>& s = m_statements[q.sql];
    if (!s)
        s = std::make_unique<Statement>(*m_db, q.sql);
    s->reset();
    s->bindAll(q.binds);
    QList<qint64> out;
    while (s->next())
        out.append(s->int64(0));
    // A failed step adds -1, so an error can never pass as an empty or shortened list that happens
    // to equal the other side.
    if (s->storeError().isError())
        out.append(-1);
    // The statement is reset again so it does not stay open between calls while other connections
    // write the file.
    s->reset();
    return out;
}

bool TestSearchIndex::checkIndex(QString* why)
{
    StoreError error;
    const bool ok = SearchIndex::check(*m_db, &error);
    if (why)
        *why = error.description();
    return ok;
}

// For each text field and each keyword, the ids by the index must equal the ids by the scan, in
// order. The Ready check comes first so that a mismatch points at the index's contents rather than
// at its state.
void TestSearchIndex::verifySameAnswers(const QStringList& keywords)
{
    QCOMPARE(SearchIndex::state(*m_db), SearchIndex::State::Ready);
    for (const Field* f : textFields()) {
        for (const QString& keyword : keywords) {
            store::SearchCriteria c;
            c.fieldIndex = f->searchIndex;
            c.keyword = keyword;
            QCOMPARE(ids(c, true), ids(c, false));
        }
    }
}

void TestSearchIndex::newCollectionHasTheIndex()
{
    // The schema file and the program make the same index, piece by piece.
    QCOMPARE(SearchIndex::state(*m_db), SearchIndex::State::Ready);
    QStringList stored;
    // The seven objects are read from another connection's sqlite_master and compared, in this
    // order, with definitions(). A new collection and an index the program makes must therefore
    // agree text for text.
    for (const char* name : {"cp_seq", "cp_grams", "cp_fts", "cp_fts_insert", "cp_fts_delete",
                             "cp_fts_unindex", "cp_fts_reindex"})
        stored.append(TestDatabase::scalar(m_path,
                                           QStringLiteral("SELECT sql FROM sqlite_master WHERE "
                                                          "name=?"),
                                           {QLatin1String(name)})
                          .toString());
    QCOMPARE(stored, SearchIndex::definitions());
    // aidsOf reports what the open database offers the query builder; a new collection offers both
    // the text index and the cp_gone index.
    QVERIFY(store::SearchQuery::aidsOf(*m_db).textIndex);
    QVERIFY(store::SearchQuery::aidsOf(*m_db).goneIndex);
    // Every searchable text field is in the index.
    QStringList columns;
    for (const Field* f : textFields())
        columns.append(f->column);
    // The index's column list must match the searchable text fields one for one and in the same
    // order.
    QCOMPARE(SearchIndex::columns(), columns);
    QVERIFY(checkIndex());
}

// Each row gives a column, a keyword and the expected MATCH text. From the rows: one character
// becomes a prefix term ending in *, two characters become one term, and three become two
// overlapping pair terms joined by AND. A pair that repeats is asked once, ASCII letters are
// lower-cased while other letters keep their case, and LIKE's wildcards and escape are plain
// characters. A column outside the index, or an empty keyword, gives an empty query.
void TestSearchIndex::matchQuery_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("query");
    QTest::newRow("one character") << "name"
                                   << "瓶"
                                   << "ge793b6*";
    QTest::newRow("pair") << "name"
                          << "青花"
                          << "ge99d92e88ab1";
    QTest::newRow("three") << "xx"
                           << "缠枝莲"
                           << "pe7bca0e69e9d AND pe69e9de88eb2";
    QTest::newRow("ascii folded") << "bh"
                                  << "Ab"
                                  << "h6162";
    QTest::newRow("only ascii folds") << "bh"
                                      << "Ä"
                                      << "hc384*";
    QTest::newRow("repeated pair once") << "zt"
                                        << "aaa"
                                        << "i6161";
    QTest::newRow("wildcards are characters") << "name"
                                              << "%_\\"
                                              << "g255f AND g5f5c";
    QTest::newRow("four-byte character")
        << "name" << QString::fromUcs4(U"\U0001F600") << "gf09f9880*";
    QTest::newRow("not indexed") << "ad"
                                 << "2026"
                                 << "";
    QTest::newRow("empty") << "name"
                           << ""
                           << "";
}

// The built text must equal the expected one exactly, including the order of terms.
void TestSearchIndex::matchQuery()
{
    QFETCH(QString, column);
    QFETCH(QString, keyword);
    QFETCH(QString, query);
    QCOMPARE(SearchIndex::matchQuery(column, keyword), query);
}

// Fills 10,000 random rows, marks some as deleted, and then checks 1,000 keywords against every
// text field. Each keyword is run through the index and through one scan that evaluates all fields
// at once. It then checks the in-memory copies and the program's own scan against the same
// answers.
void TestSearchIndex::sameAnswersAsTheScan()
{
    // 10,000 rows, every text field filled from a small alphabet.
    Random r(20260213);
    constexpr int Rows = 10000;
    QList<Item> rows;
    {
        // One statement for all rows (the triggers still run for each).
        QStringList columns;
        for (const Field* f : textFields())
            columns.append(f->column);
        // With n text columns the statement has n placeholders from the repeated "?, " and four
        // more for sl, ud, ad and f1; three text columns give seven.
        Statement insert(*m_db,
                         QStringLiteral("INSERT INTO cp (%1, sl, ud, ad, f1) VALUES (%2?, ?, ?, ?)")
                             .arg(columns.join(QLatin1Char(',')),
                                  QStringLiteral("?, ").repeated(columns.size())));
        // One transaction around all inserts; if any insert fails, nothing is committed.
        Transaction t(*m_db);
        QVERIFY(t.isActive());
        for (int i = 0; i < Rows; ++i) {
            const Item item = randomItem(r);
            rows.append(item);
            QVariantList values;
            for (const Field* f : textFields())
                values.append(item.*f->text);
            values << item.sl << item.ud << item.ad << item.f1;
            insert.reset();
            insert.bindAll(values);
            QVERIFY2(insert.exec(), qPrintable(insert.error()));
        }
        QVERIFY(t.commit());
    }
    // Some rows left out of every search.
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("UPDATE cp SET del=1 WHERE id % 97 = 0")));
    // A failing check stops here with its reason, before a thousand searches run on a known-bad
    // index.
    QString why;
    QVERIFY2(checkIndex(&why), qPrintable(why));

    // 1,000 keywords of 1 to 6 characters: half cut from stored texts with
    // their ASCII case changed, half made up.
    const QList<const Field*> fields = textFields();
    QStringList keywords;
    // Loops until 1,000 keywords are kept. A cut from a text shorter than the wanted length, and a
    // keyword that trims to nothing, are dropped without counting.
    while (keywords.size() < 1000) {
        const int length = 1 + r.below(6);
        QString keyword;
        if (r.below(2)) {
            const Item& row = rows.at(r.below(Rows));
            const QString stored = row.*fields.at(r.below(int(fields.size())))->text;
            const QList<uint> chars = stored.toUcs4();
            if (chars.size() < length)
                continue;
            // from ranges over every start that leaves length characters: a text of 8 characters
            // and a length of 3 give 0 to 5.
            const int from = r.below(int(chars.size()) - length + 1);
            keyword = flipAsciiCase(
                QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()) + from,
                                  length),
                r);
        } else {
            keyword = randomText(r, length);
        }
        // The search bar takes keywords without surrounding blanks.
        keyword = keyword.trimmed();
        if (!keyword.isEmpty())
            keywords.append(keyword);
    }

    // The scan side reads the table once per keyword, with the LIKE of every
    // field in one pass; the index side runs the program's query per field.
    QStringList likes;
    for (const Field* f : fields)
        likes.append(QStringLiteral("(%1 LIKE ?1 ESCAPE '\\')").arg(f->column));
    int found = 0;
    for (int k = 0; k < keywords.size(); ++k) {
        const QString& keyword = keywords.at(k);
        store::SearchCriteria c;
        c.keyword = keyword;
        // k cycles through the three orders, and every fifth keyword also filters on f1 = 1 + k %
        // 3. For example, k = 0, 5 and 10 give id with 1, sl with 3 and ud with 2, so each order
        // is met with and without the filter.
        c.orderBy = QLatin1String(Orders[k % 3]);
        if (k % 5 == 0)
            c.f1 = 1 + k % 3;
        // Ties in ud or sl are broken by id so the scan's order is fixed; the index query must
        // produce that same order, since the lists are compared as sequences.
        const QString order = c.orderBy == QLatin1String("id") ? QStringLiteral("id")
                                                               : c.orderBy + QStringLiteral(", id");
        std::unique_ptr<Statement>& scan =
            m_statements[QStringLiteral("scan %1 %2").arg(order).arg(int(c.f1 > 0))];
        if (!scan) {
            scan = std::make_unique<Statement>(
                *m_db, QStringLiteral("SELECT id, %1 FROM cp WHERE (del=0)%2 ORDER BY %3")
                           .arg(likes.join(QStringLiteral(", ")),
                                c.f1 > 0 ? QStringLiteral(" AND (f1=?2)") : QString(), order));
        }
        scan->reset();
        scan->bind(1, QStringLiteral("%") + store::SearchQuery::escapeLike(keyword) +
                          QStringLiteral("%"));
        if (c.f1 > 0)
            scan->bind(2, c.f1);
        // One list per field. Each row the scan returns adds its id to the list of every field
        // whose LIKE came out true, so one pass gives the expected answer for all fields.
        QList<QList<qint64>> scanned(fields.size());
        while (scan->next()) {
            for (int f = 0; f < fields.size(); ++f) {
                if (scan->int64(f + 1))
                    scanned[f].append(scan->int64(0));
            }
        }
        QVERIFY2(!scan->storeError().isError(), qPrintable(scan->error()));
        // For every field, the program's index query must return the scanned ids in the same
        // order; the failure message gives both counts.
        for (int f = 0; f < fields.size(); ++f) {
            c.fieldIndex = fields.at(f)->searchIndex;
            const QList<qint64> viaIndex = ids(c, true);
            if (viaIndex != scanned.at(f)) {
                QFAIL(qPrintable(QStringLiteral("keyword \"%1\" in %2: %3 rows by the index, %4 "
                                                "by the scan")
                                     .arg(keyword, fields.at(f)->column)
                                     .arg(viaIndex.size())
                                     .arg(scanned.at(f).size())));
            }
            // Counts the field and keyword pairs with at least one hit, out of 1,000 times the
            // number of text fields.
            found += scanned.at(f).isEmpty() ? 0 : 1;
        }
    }
    // The corpus is made so that most searches find something.
    QVERIFY2(found > 3000, qPrintable(QString::number(found)));
    // The copies of the texts in memory answer as the scan too (in id order,
    // the order they serve), a column at a time as the search holds them.
    for (const Field* f : fields) {
        // prepare starts loading one column, and waitUntilHeld blocks until it is in memory; a
        // false return fails the slot.
        TextMemory::of(*m_db).prepare(f->column);
        QVERIFY(TextMemory::of(*m_db).waitUntilHeld(f->column));
        for (int k = 0; k < 100; ++k) {
            store::SearchCriteria c;
            c.fieldIndex = f->searchIndex;
            c.keyword = keywords.at(k);
            if (k % 4 == 0)
                c.f1 = 1 + k % 3;
            QVector<qint64> memory;
            StoreError error;
            QVERIFY(TextMemory::of(*m_db).search(c, &memory, &error));
            // The memory search is compared with the program's scan, ids(c, false), rather than
            // with the one-pass scan above.
            QCOMPARE(QList<qint64>(memory), ids(c, false));
        }
    }
    // And the scan query above is the program's own scan, field by field.
    verifySameAnswers(keywords.mid(0, 20));
}

void TestSearchIndex::longTextsAcrossPieces()
{
    // The derived text is made from pieces of 256 characters: lengths at and
    // around the cuts (characters of four bytes included) give the same
    // tokens as taking every position of the whole text.
    Random r(7);
    // Lengths 255 to 258, 511 to 513 and 769 sit on both sides of the cuts at 256, 512 and 768;
    // 3000 crosses many cuts.
    const int lengths[] = {1, 2, 255, 256, 257, 258, 511, 512, 513, 769, 3000};
    QStringList keywords;
    for (const int length : lengths) {
        const QString text = randomText(r, length);
        QVERIFY(TestDatabase::exec(m_path,
                                   QStringLiteral("INSERT INTO cp (name, xx) VALUES (?, ?)"),
                                   {text.left(300), text}));
        const QList<uint> chars = text.toUcs4();
        // Keywords of 1 to 3 characters start at each cut, just before it and near the text's end;
        // starts that run past the text are skipped. For a length of 2 this keeps only starts 0
        // and 1.
        for (const int at : {0, 254, 255, 256, 510, 511, 512, length - 2, length - 1}) {
            for (const int size : {1, 2, 3}) {
                if (at < 0 || at + size > chars.size())
                    continue;
                keywords.append(QString::fromUcs4(
                    reinterpret_cast<const char32_t*>(chars.constData() + at), size));
            }
        }
    }
    // A row with both texts empty, whose derived text must come out empty as well.
    QVERIFY(
        TestDatabase::exec(m_path, QStringLiteral("INSERT INTO cp (name, xx) VALUES ('', '')")));

    // Every position of the whole text, the plain way; the eight fields
    // between name and xx are empty.
    QStringList plain;
    // Builds SQL for the expected part of one column. For each position i that cp_seq supplies
    // below the text's length, it emits the column letter ('g' or 'p') followed by the hex of the
    // UTF-8 bytes of the two lower-cased characters starting there, all joined by spaces. The last
    // position yields a one-character token, and an empty text yields '' through coalesce.
    for (const char* column : {"name", "xx"}) {
        plain.append(
            QStringLiteral("coalesce((SELECT group_concat('%1' || hex(substr(t, i + 1, 2)), ' ') "
                           "FROM (SELECT lower(%2) AS t), cp_seq WHERE i < length(t)), '')")
                .arg(QLatin1String(column == QByteArrayView("name") ? "g" : "p"),
                     QLatin1String(column)));
    }
    // A row differs when its cp_grams text is not the name part, nine blanks and the xx part. IS
    // NOT also counts a NULL as a difference, so any row missing from the view's text shows up.
    const QVariant differing = TestDatabase::scalar(
        m_path, QStringLiteral("SELECT count(*) FROM cp JOIN cp_grams USING (id) WHERE "
                               "cp_grams.g IS NOT %1 || '%2' || %3")
                    .arg(plain.at(0), QString(9, QLatin1Char(' ')), plain.at(1)));
    QCOMPARE(differing.toInt(), 0);

    QString why;
    QVERIFY2(checkIndex(&why), qPrintable(why));
    verifySameAnswers(keywords);
}

void TestSearchIndex::bulkTextsEqualTheView()
{
    // The index is filled from texts made in C++; they must be the view's to
    // the byte, whatever another program stored: other types, bytes that are
    // no UTF-8, a NUL inside, long texts across the pieces.
    const QStringList values = {
        QStringLiteral("''"),
        QStringLiteral("12345"),
        QStringLiteral("1.5"),
        QStringLiteral("-7e300"),
        QStringLiteral("'ABC abc ＡＢ Äö'"),
        QStringLiteral("'青花缠枝莲纹梅瓶😀𠀀x'"),
        QStringLiteral("x'41C3A9FF80E4B8'"),                     // a blob
        QStringLiteral("CAST(x'41C3A9FF8080E4B8ADC2' AS TEXT)"), // broken sequences
        QStringLiteral("CAST(x'80BF41' AS TEXT)"),               // lone continuation bytes
        QStringLiteral("CAST(x'4100424344' AS TEXT)"),           // a NUL inside
        QStringLiteral("replace(hex(zeroblob(300)), '00', '瓶A')"),
    };
    // Each value is pasted as an SQL expression into both columns through another connection, so
    // the row stores that expression's own type and bytes.
    for (const QString& v : values) {
        QVERIFY2(TestDatabase::exec(
                     m_path, QStringLiteral("INSERT INTO cp (name, xx) VALUES (%1, %1)").arg(v)),
                 qPrintable(v));
    }
    StoreError error;
    // rebuild must succeed on these values too, filling the index from texts made in C++.
    QVERIFY2(SearchIndex::rebuild(*m_db, {}, &error), qPrintable(error.description()));
    QString why;
    QVERIFY2(checkIndex(&why), qPrintable(why));

    Statement s(*m_db, QStringLiteral("SELECT lower(name), lower(xx), g, quote(name) FROM cp JOIN "
                                      "cp_grams USING (id) ORDER BY id"));
    int rows = 0;
    while (s.next()) {
        // Builds the expected derived text in C++ from the lower-cased columns (name part, nine
        // blanks, xx part) and compares it byte for byte with the view's g.
        QByteArray mine;
        GramText::append(&mine, 'g', s.utf8(0));
        mine.append(QByteArray(9, ' '));
        GramText::append(&mine, 'p', s.utf8(1));
        QCOMPARE(mine, s.utf8(2).toByteArray());
        ++rows;
    }
    QVERIFY(!s.storeError().isError());
    // One cp_grams row per inserted value, none lost and none doubled.
    QCOMPARE(rows, values.size());
}

// Only the program's own writes through ItemTable: inserts, an update, an attachment change, a
// removal and a long text. The index must stay exact after all of them.
void TestSearchIndex::ownWritesKeepItExact()
{
    Random r(5);
    QList<qint64> added;
    for (int i = 0; i < 50; ++i) {
        qint64 id = 0;
        QVERIFY(ItemTable::insert(*m_db, randomItem(r), &id, nullptr));
        added.append(id);
    }
    Item item;
    QVERIFY(ItemTable::load(*m_db, added.at(3), &item, nullptr));
    item.name = QStringLiteral("明代青花缠枝莲纹梅瓶");
    item.xx = QStringLiteral("口沿有细小磕伤 100% Silver_coin");
    QVERIFY(ItemTable::update(*m_db, item, nullptr));
    QVERIFY(ItemTable::setAttachments(*m_db, added.at(4), QStringLiteral("|a\\b.jpg|"), nullptr));
    QVERIFY(ItemTable::remove(*m_db, added.at(5), nullptr));
    // A long description grows the table of positions.
    QVERIFY(ItemTable::load(*m_db, added.at(6), &item, nullptr));
    // 3002 characters, longer than any earlier text, so positions past the earlier lengths are
    // needed for the last tokens.
    item.xx = QString(3000, QChar(u'釉')) + QStringLiteral("末尾");
    QVERIFY(ItemTable::update(*m_db, item, nullptr));

    QString why;
    QVERIFY2(checkIndex(&why), qPrintable(why));
    verifySameAnswers({QStringLiteral("青花"), QStringLiteral("缠枝莲"), QStringLiteral("silver"),
                       QStringLiteral("%"), QStringLiteral("_c"), QStringLiteral("末尾"),
                       QStringLiteral("釉"), QStringLiteral("瓶")});
    store::SearchCriteria c;
    c.fieldIndex = 2;
    c.keyword = QStringLiteral("缠枝");
    // Each new text is found in exactly the row it was written to.
    QCOMPARE(ids(c, true), QList<qint64>{added.at(3)});
    c.fieldIndex = 12;
    c.keyword = QStringLiteral("末尾");
    QCOMPARE(ids(c, true), QList<qint64>{added.at(6)});
}

void TestSearchIndex::otherProgramsKeepItExact()
{
    Random r(11);
    for (int i = 0; i < 30; ++i)
        QVERIFY(ItemTable::insert(*m_db, randomItem(r), nullptr, nullptr));
    // Another connection, with nothing of ours registered.
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("INSERT INTO cp (name, xx) VALUES "
                                                      "('外来青花瓶', 'Written ELSEWHERE')")));
    QVERIFY(TestDatabase::exec(
        m_path, QStringLiteral("UPDATE cp SET name = '改名' || name WHERE id <= 5")));
    // Changing the id must move the row's entries, and rows 8 and 9 are deleted outright, all by
    // triggers alone.
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("UPDATE cp SET id = 1000 WHERE id = 7")));
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("DELETE FROM cp WHERE id IN (8, 9)")));
    // A text longer than any before, written by someone else.
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("UPDATE cp SET bh = ? WHERE id = 10"),
                               {QString(600, QChar(u'z')) + QStringLiteral("END")}));

    // The sqlite3 shell, where it is installed.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // Without the shell this part is skipped, and the later search for the shell's write is
    // skipped the same way.
    if (!shell.isEmpty()) {
        QProcess p;
        p.start(shell, {m_path, QStringLiteral("UPDATE cp SET gd = '清代乾隆' WHERE id = 11; "
                                               "INSERT INTO cp (name) VALUES ('壳里加的');")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
    }

    QString why;
    QVERIFY2(checkIndex(&why), qPrintable(why));
    verifySameAnswers({QStringLiteral("外来"), QStringLiteral("elsewhere"), QStringLiteral("改名"),
                       QStringLiteral("zend"), QStringLiteral("z"), QStringLiteral("乾隆"),
                       QStringLiteral("加的"), QStringLiteral("青")});
    store::SearchCriteria c;
    c.fieldIndex = 3;
    c.keyword = QStringLiteral("zEND");
    // An upper-case keyword finds the text written as lower and upper case by another connection,
    // so the triggers fold ASCII case as the query does.
    QCOMPARE(ids(c, true), QList<qint64>{10});
    if (!shell.isEmpty()) {
        c.fieldIndex = 6;
        c.keyword = QStringLiteral("乾隆");
        QVERIFY(ids(c, true).contains(11));
    }
}

void TestSearchIndex::withoutTheIndexTheSearchScans()
{
    for (const char* name : {"青花瓶", "粉彩碗", "青花盘"})
        QVERIFY(TestDatabase::exec(m_path, QStringLiteral("INSERT INTO cp (name) VALUES (?)"),
                                   {QString::fromUtf8(name)}));
    StoreError error;
    // After drop the state is Absent and aidsOf no longer offers the index, so queries take the
    // scan.
    QVERIFY(SearchIndex::drop(*m_db, &error));
    QCOMPARE(SearchIndex::state(*m_db), SearchIndex::State::Absent);
    QVERIFY(!store::SearchQuery::aidsOf(*m_db).textIndex);
    // Writes need nothing of it.
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("INSERT INTO cp (name) VALUES ('青花罐')")));
    QVERIFY(ItemTable::insert(*m_db, Item{}, nullptr, &error));

    store::SearchCriteria c;
    c.fieldIndex = 2;
    c.keyword = QStringLiteral("青花");
    auto rs = store::SearchQuery::run(*m_db, c, &error, RecordSet::All);
    QVERIFY2(rs, qPrintable(error.description()));
    // Rows 1, 3 and 4 hold 青花; row 2 and the empty item in row 5 do not.
    QCOMPARE(rs->allIds(), QVector<qint64>({1, 3, 4}));
    QVERIFY(SearchIndex::check(*m_db, &error)); // nothing there to be wrong

    // The rebuild makes it again from the rows.
    QVERIFY(SearchIndex::rebuild(*m_db, {}, &error));
    QVERIFY(store::SearchQuery::aidsOf(*m_db).textIndex);
    verifySameAnswers({QStringLiteral("青花"), QStringLiteral("罐"), QStringLiteral("彩碗")});
}

void TestSearchIndex::incompleteIndexIsRemovedAtOpen()
{
    // The program's connection is closed first so that another connection changes the schema with
    // nothing of ours open.
    m_db.reset();
    // Another program drops the index table but leaves the triggers: every
    // write of cp fails until the program opens the file and removes them.
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("DROP TABLE cp_fts")));
    QVERIFY(!TestDatabase::exec(m_path, QStringLiteral("INSERT INTO cp (name) VALUES ('x')")));
    StoreError error;
    m_db = Database::open(m_path, &error);
    QVERIFY2(m_db, qPrintable(error.description()));
    // The reopened database reports no index, and the same plain insert that failed now succeeds.
    QCOMPARE(SearchIndex::state(*m_db), SearchIndex::State::Absent);
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("INSERT INTO cp (name) VALUES ('x')")));

    // A trigger changed by someone else: not trusted either.
    QVERIFY(SearchIndex::rebuild(*m_db, {}, &error));
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("DROP TRIGGER cp_fts_delete")));
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("CREATE TRIGGER cp_fts_delete BEFORE "
                                                      "DELETE ON cp BEGIN SELECT 1; END")));
    // A trigger whose text differs from the definitions makes the state Incomplete, and the search
    // stops using the index at once, before any reopen.
    QCOMPARE(SearchIndex::state(*m_db), SearchIndex::State::Incomplete);
    QVERIFY(!store::SearchQuery::aidsOf(*m_db).textIndex);
    // Reopening removes the partial index, as in the first half.
    m_db = Database::open(m_path, &error);
    QCOMPARE(SearchIndex::state(*m_db), SearchIndex::State::Absent);
}

void TestSearchIndex::damageIsFoundAndRebuilt()
{
    Random r(3);
    for (int i = 0; i < 40; ++i)
        QVERIFY(ItemTable::insert(*m_db, randomItem(r), nullptr, nullptr));
    // A text no random row can contain, so the search must return row 7 alone.
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("UPDATE cp SET name='独一无二' WHERE id=7")));
    store::SearchCriteria c;
    c.fieldIndex = 2;
    c.keyword = QStringLiteral("一无");
    QCOMPARE(ids(c, true), QList<qint64>{7});

    // Row 7 taken out of the index behind the triggers' back: the index
    // search misses it, and the check finds that.
    QVERIFY(
        TestDatabase::exec(m_path, QStringLiteral("INSERT INTO cp_fts (cp_fts, rowid, g) SELECT "
                                                  "'delete', id, g FROM cp_grams WHERE id=7")));
    QCOMPARE(ids(c, true), QList<qint64>{});
    StoreError error;
    QVERIFY(!SearchIndex::check(*m_db, &error));
    QVERIFY(error.isDamaged());
    QVERIFY(!error.description().isEmpty());

    // Stopped halfway: the damaged index stays as it was, nothing half-made.
    QVERIFY(!SearchIndex::rebuild(
        *m_db, [](qint64 done, qint64) { return done == 0; }, &error));
    QCOMPARE(error.kind(), StoreError::Kind::Interrupted);
    QCOMPARE(SearchIndex::state(*m_db), SearchIndex::State::Ready);
    QCOMPARE(ids(c, true), QList<qint64>{});

    int calls = 0;
    qint64 last = -1;
    bool forward = true;
    // Progress must never go back or pass total, must come at least twice, and must end at the 40
    // rows.
    QVERIFY(SearchIndex::rebuild(
        *m_db,
        [&](qint64 done, qint64 total) {
            ++calls;
            forward = forward && done >= last && done <= total;
            last = done;
            return true;
        },
        &error));
    QVERIFY(forward);
    QVERIFY(calls >= 2);
    QCOMPARE(last, 40);
    QVERIFY(SearchIndex::check(*m_db, &error));
    QCOMPARE(ids(c, true), QList<qint64>{7});
}

void TestSearchIndex::corruptIndexFallsBackToTheScan()
{
    for (int i = 0; i < 20; ++i)
        QVERIFY(TestDatabase::exec(m_path, QStringLiteral("INSERT INTO cp (name) VALUES (?)"),
                                   {QStringLiteral("青花%1").arg(i)}));
    // The index's own pages overwritten.
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("UPDATE cp_fts_data SET block = "
                                                      "x'0102030405060708' WHERE id > 1")));
    StoreError error;
    QVERIFY(!SearchIndex::check(*m_db, &error));
    QVERIFY(error.isDamaged());

    // The search scans instead.
    store::SearchCriteria c;
    c.fieldIndex = 2;
    c.keyword = QStringLiteral("青花");
    // The search still returns all 20 rows, taking the scan instead of the broken index.
    auto rs = store::SearchQuery::run(*m_db, c, &error, RecordSet::All);
    QVERIFY2(rs, qPrintable(error.description()));
    QCOMPARE(rs->recordCount(), 20);
    // The record set is released before the connection is replaced below.
    rs.reset();

    // Its triggers stop every write until the program opens the file, which
    // removes it.
    QVERIFY(!TestDatabase::exec(m_path, QStringLiteral("INSERT INTO cp (name) VALUES ('x')")));
    // The statements go before the connection they were built on is replaced.
    m_statements.clear();
    m_db = Database::open(m_path, &error);
    QVERIFY2(m_db, qPrintable(error.description()));
    QCOMPARE(SearchIndex::state(*m_db), SearchIndex::State::Absent);
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("INSERT INTO cp (name) VALUES ('青花x')")));

    QVERIFY(SearchIndex::rebuild(*m_db, {}, &error));
    QVERIFY(SearchIndex::check(*m_db, &error));
    // The 20 earlier rows plus the one inserted after the reopen.
    QCOMPARE(ids(c, true).size(), 21);
}

void TestSearchIndex::damagedIndexRebuiltInPlace()
{
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("INSERT INTO cp (name) VALUES ('青花')")));
    QVERIFY(TestDatabase::exec(m_path, QStringLiteral("UPDATE cp_fts_data SET block = "
                                                      "x'0102030405060708' WHERE id > 1")));
    // Even an index that cannot be opened is made anew.
    StoreError error;
    // rebuild works on the open connection without a reopen, even when the old index cannot be
    // read.
    QVERIFY2(SearchIndex::rebuild(*m_db, {}, &error), qPrintable(error.description()));
    QVERIFY(SearchIndex::check(*m_db, &error));
    store::SearchCriteria c;
    c.fieldIndex = 2;
    c.keyword = QStringLiteral("青花");
    QCOMPARE(ids(c, true), QList<qint64>{1});
}

void TestSearchIndex::stoppedSearchIsNotScannedAgain()
{
    // Enough rows for the watch to be asked at all.
    QVERIFY(TestDatabase::exec(
        m_path,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < 2000) INSERT INTO cp (name) SELECT '青花瓷' || i FROM n")));
    store::SearchCriteria c;
    c.fieldIndex = 2;
    c.keyword = QStringLiteral("青花瓷");
    StoreError error;
    int asked = 0;
    {
        // Stopped at the first question: a stop is no failure of the index,
        // so the search ends instead of scanning.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("scanning instead")));
        // The watch's callback counts its calls and answers false, which stops the running query.
        QueryWatch watch(*m_db, [&asked] {
            ++asked;
            return false;
        });
        auto rs = store::SearchQuery::run(*m_db, c, &error, RecordSet::All);
        QVERIFY(!rs);
        QVERIFY(error.isInterrupted());
        QVERIFY(watch.stopped());
    }
    // Asked once: after the stop, no further query was run under the watch.
    QCOMPARE(asked, 1);
    QVERIFY(!error.description().isEmpty());

    // Once the watch is gone the connection answers as before.
    auto rs = store::SearchQuery::run(*m_db, c, &error, RecordSet::All);
    QVERIFY2(rs, qPrintable(error.description()));
    QCOMPARE(rs->recordCount(), 2000);
}

void TestSearchIndex::upgradeMakesTheIndexWithProgress()
{
    // Closed first so that another connection can take the schema back to version 1.
    m_db.reset();
    // A version-1 collection: no text index, no cp_gone, 12,000 rows.
    for (const char* sql :
         {"DROP TRIGGER cp_fts_insert", "DROP TRIGGER cp_fts_delete", "DROP TRIGGER cp_fts_unindex",
          "DROP TRIGGER cp_fts_reindex", "DROP TABLE cp_fts", "DROP VIEW cp_grams",
          "DROP TABLE cp_seq", "DROP INDEX cp_gone", "PRAGMA user_version = 1"})
        QVERIFY(TestDatabase::exec(m_path, QLatin1String(sql)));
    // 12,000 rows with numbered names and descriptions cycling through 13 values, enough for
    // several progress reports.
    QVERIFY(TestDatabase::exec(
        m_path, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 12000) INSERT INTO cp (name, xx) SELECT '藏品' || i, "
                               "'描述 Text ' || (i % 13) FROM n")));

    QList<qint64> done;
    qint64 total = 0;
    StoreError error;
    // The third argument receives upgrade progress as done and total rows, recorded here for the
    // checks below.
    m_db = Database::open(m_path, &error, [&](qint64 d, qint64 t) {
        done.append(d);
        total = t;
    });
    QVERIFY2(m_db, qPrintable(error.description()));
    QCOMPARE(m_db->schemaVersion(), SchemaUpgrade::currentVersion());
    QCOMPARE(total, 12000);
    // At least three reports, never decreasing, and ending at the row count.
    QVERIFY(done.size() >= 3);
    QVERIFY(std::is_sorted(done.begin(), done.end()));
    QCOMPARE(done.last(), 12000);
    QCOMPARE(SearchIndex::state(*m_db), SearchIndex::State::Ready);
    QVERIFY(SearchIndex::check(*m_db, &error));
    // "text 1" needs ASCII folding to match "Text 1", and "7" is a one-character keyword matched
    // as a prefix term.
    verifySameAnswers({QStringLiteral("品1"), QStringLiteral("text 1"), QStringLiteral("7")});
    QVERIFY(store::SearchQuery::aidsOf(*m_db).goneIndex);
}

XIULAN_TEST_MAIN(TestSearchIndex)
#include "tst_searchindex.moc"
