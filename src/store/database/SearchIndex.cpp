#include "store/database/SearchIndex.h"

#include "store/database/Database.h"
#include "store/database/GramText.h"
#include "store/database/Transaction.h"
#include "store/model/StoreLog.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace {

// Column and the letter that marks its tokens. The letters lie outside the
// hex digits, and a letter never changes once a file carries it.
struct Indexed {
    const char* column;
    char mark;
};

constexpr Indexed IndexedColumns[] = {
    {"name", 'g'}, {"bh", 'h'}, {"zt", 'i'}, {"gd", 'j'}, {"pj", 'k'},
    {"cz", 'l'},   {"cc", 'm'}, {"zl", 'n'}, {"jz", 'o'}, {"xx", 'p'},
};

// Rows filled per statement while the index is made.
constexpr int FillChunk = 5000;

const char* const SeqTable = "cp_seq";
const char* const GramView = "cp_grams";
const char* const FtsTable = "cp_fts";
const char* const Triggers[] = {"cp_fts_insert", "cp_fts_delete", "cp_fts_unindex",
                                "cp_fts_reindex"};

char markOf(const QString& column)
{
    for (const Indexed& c : IndexedColumns) {
        if (column == QLatin1String(c.column))
            return c.mark;
    }
    return 0;
}

// The derived text of one column of the row in scope: one token per
// character position. cp_seq holds the positions 0, 1, 2 ... (a table of
// numbers rather than json_each, since FTS5 reads its content through
// statements that may not use table-valued functions). The folded text is
// made once per row, not once per position.
//
// substr() walks a text from its start, so the text is first cut into
// pieces of 256 characters (and one more, for the pair across the cut), and
// the pairs are taken from the pieces: a long description costs about
// n * n / 512 steps instead of n * n / 2. "LIMIT -1" keeps the engine from
// merging the pieces' query into the outer one, which would cut the piece
// again for every position. Both limits are written on the primary key so
// that only the positions needed are read.
QString gramsOf(const Indexed& c)
{
    return QStringLiteral(
               "coalesce((SELECT group_concat('%1' || hex(substr(w.c, r.i + 1, 2)), ' ') FROM "
               "(SELECT substr(t, q.i * 256 + 1, 257) AS c, length(t) - q.i * 256 AS n "
               "FROM (SELECT lower(%2) AS t), cp_seq AS q WHERE q.i < (length(t) + 255) / 256 "
               "LIMIT -1) AS w, cp_seq AS r WHERE r.i < min(w.n, 256)), '')")
        .arg(QString(QLatin1Char(c.mark)), QLatin1String(c.column));
}

// The longest indexed text of a row (new.name ... or the bare columns).
QString longest(const QString& row)
{
    QStringList parts;
    for (const Indexed& c : IndexedColumns)
        parts.append(QStringLiteral("length(lower(%1%2))").arg(row, QLatin1String(c.column)));
    return QStringLiteral("max(%1)").arg(parts.join(QStringLiteral(", ")));
}

// Makes cp_seq reach the length of the new row's longest text, adding only
// the positions it lacks. The lengths are measured once ("LIMIT -1" keeps
// that query apart), not once per number added. json_each is fine here:
// triggers are ordinary statements.
QString growSeq()
{
    const QString length = longest(QStringLiteral("new."));
    return QStringLiteral(
               "INSERT OR IGNORE INTO cp_seq (i) SELECT m.have + j.key FROM (SELECT %1 AS n, "
               "coalesce((SELECT max(i) + 1 FROM cp_seq), 0) AS have LIMIT -1) AS m, "
               "json_each('[' || rtrim(replace(hex(zeroblob(max(m.n - m.have, 0))), '00', '0,'), "
               "',') || ']') AS j")
        .arg(length);
}

QString columnList()
{
    QStringList names;
    for (const Indexed& c : IndexedColumns)
        names.append(QLatin1String(c.column));
    return names.join(QStringLiteral(", "));
}

QStringList makeDefinitions()
{
    QStringList grams;
    for (const Indexed& c : IndexedColumns)
        grams.append(gramsOf(c));
    const QString unindex = QStringLiteral("INSERT INTO cp_fts (cp_fts, rowid, g) SELECT 'delete', "
                                           "id, g FROM cp_grams WHERE id = old.id;");
    const QString index = QStringLiteral(
        "INSERT INTO cp_fts (rowid, g) SELECT id, g FROM cp_grams WHERE id = new.id;");
    const QString columns = columnList();
    return {
        QStringLiteral("CREATE TABLE cp_seq (i INTEGER PRIMARY KEY)"),
        QStringLiteral("CREATE VIEW cp_grams AS SELECT id,\n    %1\n    AS g FROM cp")
            .arg(grams.join(QStringLiteral(" || ' ' ||\n    "))),
        QStringLiteral("CREATE VIRTUAL TABLE cp_fts USING fts5(g, content='cp_grams', "
                       "content_rowid='id', tokenize='unicode61', detail=none, columnsize=0)"),
        QStringLiteral(
            "CREATE TRIGGER cp_fts_insert AFTER INSERT ON cp BEGIN\n    %1;\n    %2\nEND")
            .arg(growSeq(), index),
        QStringLiteral("CREATE TRIGGER cp_fts_delete BEFORE DELETE ON cp BEGIN\n    %1\nEND")
            .arg(unindex),
        QStringLiteral("CREATE TRIGGER cp_fts_unindex BEFORE UPDATE OF id, %1 ON cp BEGIN\n    "
                       "%2\nEND")
            .arg(columns, unindex),
        QStringLiteral("CREATE TRIGGER cp_fts_reindex AFTER UPDATE OF id, %1 ON cp BEGIN\n    "
                       "%2;\n    %3\nEND")
            .arg(columns, growSeq(), index),
    };
}

// Object name -> its definition, for the pieces sqlite_master lists.
QHash<QString, QString> expectedObjects()
{
    const QStringList& defs = SearchIndex::definitions();
    QHash<QString, QString> out;
    out.insert(QLatin1String(SeqTable), defs.at(0));
    out.insert(QLatin1String(GramView), defs.at(1));
    out.insert(QLatin1String(FtsTable), defs.at(2));
    for (int t = 0; t < 4; ++t)
        out.insert(QLatin1String(Triggers[t]), defs.at(3 + t));
    return out;
}

// Tells progress; false (with the error) when the user stopped.
bool tell(const SearchIndex::Progress& progress, qint64 done, qint64 total, StoreError* error)
{
    if (!progress || progress(done, total))
        return true;
    StoreError::fromCode(SQLITE_INTERRUPT, QStringLiteral("stopped by the user")).reportTo(error);
    return false;
}

bool run(Database& db, const QString& sql, const QVariantList& binds, StoreError* error)
{
    Statement s(db, sql);
    s.bindAll(binds);
    if (s.exec())
        return true;
    s.storeError().reportTo(error);
    return false;
}

bool scalar(Database& db, const QString& sql, const QVariantList& binds, qint64* out,
            StoreError* error)
{
    Statement s(db, sql);
    s.bindAll(binds);
    if (s.next()) {
        *out = s.isNull(0) ? -1 : s.int64(0);
        return true;
    }
    if (!s.storeError().isError()) {
        *out = -1;
        return true;
    }
    s.storeError().reportTo(error);
    return false;
}

bool hasFts5(Database& db)
{
    qint64 used = 0;
    return scalar(db, QStringLiteral("SELECT sqlite_compileoption_used('ENABLE_FTS5')"), {}, &used,
                  nullptr) &&
           used == 1;
}

// The folded texts of the indexed columns, as the view folds them.
QString foldedColumns()
{
    QStringList parts;
    for (const Indexed& c : IndexedColumns)
        parts.append(QStringLiteral("lower(%1)").arg(QLatin1String(c.column)));
    return parts.join(QStringLiteral(", "));
}

// The index text of the row in scope of a statement that read id and then
// foldedColumns(), into g (its room kept from row to row).
void gramsOfRow(const Statement& s, QByteArray* g)
{
    g->resize(0);
    int column = 1;
    for (const Indexed& c : IndexedColumns) {
        if (column > 1)
            g->append(' ');
        GramText::append(g, c.mark, s.utf8(column++));
    }
}

// Rows spread over the range and the one with the longest text: the texts
// made in C++ must equal the view's there before they are trusted for all.
bool sameAsView(Database& db, qint64 after, qint64 total, qint64 longestId, StoreError* error)
{
    QList<qint64> ids;
    if (longestId >= 0)
        ids.append(longestId);
    Statement at(db, QStringLiteral("SELECT id FROM cp WHERE id > ? ORDER BY id LIMIT 1 OFFSET ?"));
    constexpr qint64 Samples = 32;
    for (qint64 k = 0; k < std::min(total, Samples); ++k) {
        at.reset();
        at.bindAll({after, k * total / std::min(total, Samples)});
        if (at.next())
            ids.append(at.int64(0));
        else if (at.storeError().isError()) {
            at.storeError().reportTo(error);
            return false;
        }
    }
    Statement mine(db, QStringLiteral("SELECT id, %1 FROM cp WHERE id = ?").arg(foldedColumns()));
    Statement view(db, QStringLiteral("SELECT g FROM cp_grams WHERE id = ?"));
    for (const qint64 id : ids) {
        mine.reset();
        mine.bind(1, id);
        view.reset();
        view.bind(1, id);
        if (!mine.next() || !view.next()) {
            const StoreError& why =
                mine.storeError().isError() ? mine.storeError() : view.storeError();
            if (!why.isError())
                continue; // the row went meanwhile; nothing to compare
            why.reportTo(error);
            return false;
        }
        QByteArray g;
        gramsOfRow(mine, &g);
        if (g != view.utf8(0).toByteArray()) {
            qCWarning(lcStore) << "index text of row" << id
                               << "differs from the view's; the index is filled through SQL";
            return false;
        }
    }
    return true;
}

// Fills the index through the view, in chunks of rows: slow but the SQL's
// own answer, for where the C++ texts did not match.
bool fillThroughView(Database& db, qint64 after, qint64 total,
                     const SearchIndex::Progress& progress, StoreError* error)
{
    Statement chunkEnd(db, QStringLiteral("SELECT id FROM cp WHERE id > ? ORDER BY id LIMIT 1 "
                                          "OFFSET %1")
                               .arg(FillChunk - 1));
    Statement insert(db, QStringLiteral("INSERT INTO cp_fts (rowid, g) SELECT id, g FROM cp_grams "
                                        "WHERE id > ? AND id <= ?"));
    qint64 done = 0;
    while (true) {
        chunkEnd.reset();
        chunkEnd.bind(1, after);
        qint64 last = std::numeric_limits<qint64>::max();
        const bool more = chunkEnd.next();
        if (chunkEnd.storeError().isError()) {
            chunkEnd.storeError().reportTo(error);
            return false;
        }
        if (more)
            last = chunkEnd.int64(0);
        insert.reset();
        insert.bindAll({after, last});
        if (!insert.exec()) {
            insert.storeError().reportTo(error);
            return false;
        }
        done = more ? done + FillChunk : total;
        if (!tell(progress, std::min(done, total), total, error))
            return false;
        if (!more)
            return true;
        after = last;
    }
}

// Fills cp_seq up to the longest text in cp, then the index: the rows read
// once in id order, their index texts made in C++ and inserted as they are,
// which spares the view's per-position substr() walks. Indexes the rows with
// an id above `after` (all of them by default).
bool fill(Database& db, const SearchIndex::Progress& progress, StoreError* error,
          qint64 after = std::numeric_limits<qint64>::min())
{
    qint64 longestText = 0;
    qint64 longestId = -1;
    {
        Statement s(db, QStringLiteral("SELECT id, %1 AS n FROM cp WHERE id > ? ORDER BY n DESC, "
                                       "id LIMIT 1")
                            .arg(longest(QString())));
        s.bind(1, after);
        if (s.next()) {
            longestId = s.int64(0);
            longestText = s.isNull(1) ? 0 : s.int64(1);
        } else if (s.storeError().isError()) {
            s.storeError().reportTo(error);
            return false;
        }
    }
    if (!run(db,
             QStringLiteral("INSERT OR IGNORE INTO cp_seq (i) SELECT key FROM json_each('[' || "
                            "rtrim(replace(hex(zeroblob(?)), '00', '0,'), ',') || ']')"),
             {longestText}, error))
        return false;

    qint64 total = 0;
    if (!scalar(db, QStringLiteral("SELECT count(*) FROM cp WHERE id > ?"), {after}, &total, error))
        return false;
    if (!tell(progress, 0, total, error))
        return false;
    StoreError why;
    if (!sameAsView(db, after, total, longestId, &why)) {
        if (why.isError()) {
            why.reportTo(error);
            return false;
        }
        return fillThroughView(db, after, total, progress, error);
    }

    Statement read(
        db, QStringLiteral("SELECT id, %1 FROM cp WHERE id > ? ORDER BY id").arg(foldedColumns()));
    read.bind(1, after);
    Statement insert(db, QStringLiteral("INSERT INTO cp_fts (rowid, g) VALUES (?, ?)"));
    qint64 done = 0;
    QByteArray g;
    while (read.next()) {
        insert.reset();
        insert.bind(1, read.int64(0));
        gramsOfRow(read, &g);
        insert.bindUtf8(2, g);
        if (!insert.exec()) {
            insert.storeError().reportTo(error);
            return false;
        }
        if (++done % FillChunk == 0 && !tell(progress, std::min(done, total), total, error))
            return false;
    }
    if (read.storeError().isError()) {
        read.storeError().reportTo(error);
        return false;
    }
    return tell(progress, total, total, error);
}

} // namespace

namespace SearchIndex {

const QStringList& columns()
{
    static const QStringList names = [] {
        QStringList out;
        for (const Indexed& c : IndexedColumns)
            out.append(QLatin1String(c.column));
        return out;
    }();
    return names;
}

bool isIndexed(const QString& column)
{
    return markOf(column) != 0;
}

const QStringList& definitions()
{
    static const QStringList defs = makeDefinitions();
    return defs;
}

State state(Database& db, StoreError* error)
{
    const QHash<QString, QString> expected = expectedObjects();
    Statement s(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE name IN "
                                   "('cp_seq', 'cp_grams', 'cp_fts', 'cp_fts_insert', "
                                   "'cp_fts_delete', 'cp_fts_unindex', 'cp_fts_reindex')"));
    int found = 0;
    bool same = true;
    while (s.next()) {
        ++found;
        if (s.text(1) != expected.value(s.text(0)))
            same = false;
    }
    if (s.storeError().isError()) {
        s.storeError().reportTo(error);
        return State::Absent;
    }
    if (found == 0)
        return State::Absent;
    if (found == expected.size() && same)
        return State::Ready;
    return State::Incomplete;
}

bool create(Database& db, const Progress& progress, StoreError* error)
{
    // A library without FTS5 leaves the collection without an index; the
    // search scans.
    if (!hasFts5(db)) {
        qCWarning(lcStore) << "SQLite without FTS5: no search index for" << db.path();
        return true;
    }
    for (const QString& sql : definitions()) {
        if (!db.exec(sql, error))
            return false;
    }
    return fill(db, progress, error);
}

bool drop(Database& db, StoreError* error)
{
    for (const char* trigger : Triggers) {
        if (!db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(trigger)),
                     error))
            return false;
    }
    StoreError why;
    if (!db.exec(QStringLiteral("DROP TABLE IF EXISTS cp_fts"), &why)) {
        // An index whose own pages are damaged cannot even be opened to be
        // dropped: its pages are emptied first (an empty structure record).
        qCWarning(lcStore) << "dropping the search index failed:" << why.text();
        if (!db.exec(QStringLiteral("DELETE FROM cp_fts_data"), error) ||
            !db.exec(QStringLiteral("INSERT INTO cp_fts_data (id, block) VALUES (10, x'')"),
                     error) ||
            !db.exec(QStringLiteral("DROP TABLE cp_fts"), error))
            return false;
    }
    return db.exec(QStringLiteral("DROP VIEW IF EXISTS cp_grams"), error) &&
           db.exec(QStringLiteral("DROP TABLE IF EXISTS cp_seq"), error);
}

bool removeIfUnusable(Database& db, StoreError* error)
{
    const State now = state(db, error);
    if (now == State::Absent)
        return true;
    if (now == State::Ready) {
        // A damaged structure stops every write of cp (the triggers cannot
        // open the index); one lookup finds it.
        Statement probe(db, QStringLiteral("SELECT rowid FROM cp_fts WHERE cp_fts MATCH 'g00' "
                                           "LIMIT 1"));
        probe.next();
        if (probe.storeError().code() != SQLITE_CORRUPT)
            return true;
        qCWarning(lcStore) << "the search index of" << db.path()
                           << "is damaged:" << probe.storeError().text();
    }
    qCWarning(lcStore) << "the search index of" << db.path()
                       << "is not usable; it is removed and the search scans";
    Transaction t(db);
    if (!t.isActive()) {
        t.error().reportTo(error);
        return false;
    }
    return drop(db, error) && t.commit(error);
}

bool check(Database& db, StoreError* error)
{
    const State now = state(db, error);
    if (now == State::Absent)
        return true;
    if (now != State::Ready) {
        StoreError::damaged(QStringLiteral("search index incomplete")).reportTo(error);
        return false;
    }
    // With rank 1 FTS5 also compares the index with its content.
    StoreError why;
    if (run(db, QStringLiteral("INSERT INTO cp_fts (cp_fts, rank) VALUES ('integrity-check', 1)"),
            {}, &why))
        return true;
    if (why.code() == SQLITE_CORRUPT)
        StoreError::damaged(why.text()).reportTo(error);
    else
        why.reportTo(error);
    return false;
}

bool suspend(Database& db, bool* suspended, StoreError* error)
{
    *suspended = false;
    StoreError why;
    const State now = state(db, &why);
    if (why.isError()) {
        why.reportTo(error);
        return false;
    }
    if (now != State::Ready)
        return true; // no index to keep; an incomplete one is removed at the next open
    for (const char* trigger : Triggers) {
        if (!db.exec(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(trigger)), error))
            return false;
    }
    *suspended = true;
    return true;
}

bool unindex(Database& db, qint64 id, StoreError* error)
{
    return run(db,
               QStringLiteral("INSERT INTO cp_fts (cp_fts, rowid, g) SELECT 'delete', id, g FROM "
                              "cp_grams WHERE id = ?"),
               {id}, error);
}

bool resume(Database& db, qint64 after, const QList<qint64>& changed, const Progress& progress,
            StoreError* error)
{
    if (!fill(db, progress, error, after))
        return false;
    if (!changed.isEmpty()) {
        qint64 longestText = 0;
        Statement longestOf(
            db, QStringLiteral("SELECT %1 FROM cp WHERE id = ?").arg(longest(QString())));
        Statement index(db, QStringLiteral("INSERT INTO cp_fts (rowid, g) SELECT id, g FROM "
                                           "cp_grams WHERE id = ?"));
        for (const qint64 id : changed) {
            longestOf.reset();
            longestOf.bind(1, id);
            if (longestOf.next())
                longestText = std::max(longestText, longestOf.int64(0));
        }
        if (!run(db,
                 QStringLiteral("INSERT OR IGNORE INTO cp_seq (i) SELECT key FROM json_each('[' "
                                "|| rtrim(replace(hex(zeroblob(?)), '00', '0,'), ',') || ']')"),
                 {longestText}, error))
            return false;
        for (const qint64 id : changed) {
            index.reset();
            index.bind(1, id);
            if (!index.exec()) {
                index.storeError().reportTo(error);
                return false;
            }
        }
    }
    // The triggers as the schema defines them: the last four definitions.
    const QStringList& defs = definitions();
    for (qsizetype i = defs.size() - std::size(Triggers); i < defs.size(); ++i) {
        if (!db.exec(defs.at(i), error))
            return false;
    }
    return true;
}

bool rebuild(Database& db, const Progress& progress, StoreError* error)
{
    Transaction t(db);
    if (!t.isActive()) {
        t.error().reportTo(error);
        return false;
    }
    return drop(db, error) && create(db, progress, error) && t.commit(error);
}

} // namespace SearchIndex

namespace {

// The characters of a keyword as SQLite counts them: UTF-8 sequences, ASCII
// letters folded the way lower() and LIKE fold them.
QList<QByteArray> charactersOf(const QString& keyword)
{
    QByteArray utf8 = keyword.toUtf8();
    for (char& b : utf8) {
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
    }
    QList<QByteArray> chars;
    for (qsizetype i = 0; i < utf8.size();) {
        qsizetype end = i + 1;
        while (end < utf8.size() && (uchar(utf8.at(end)) & 0xC0) == 0x80)
            ++end;
        chars.append(utf8.mid(i, end - i));
        i = end;
    }
    return chars;
}

} // namespace

namespace SearchIndex {

bool answersExactly(const QString& keyword)
{
    const qsizetype n = charactersOf(keyword).size();
    return n >= 1 && n <= 2;
}

QString matchQuery(const QString& column, const QString& keyword)
{
    const char mark = markOf(column);
    if (!mark || keyword.isEmpty())
        return {};
    const QList<QByteArray> chars = charactersOf(keyword);
    const QString prefix = QString(QLatin1Char(mark));
    if (chars.size() == 1)
        return prefix + QString::fromLatin1(chars.first().toHex()) + QLatin1Char('*');
    QStringList grams;
    for (qsizetype j = 0; j + 1 < chars.size(); ++j) {
        const QString token = prefix + QString::fromLatin1((chars.at(j) + chars.at(j + 1)).toHex());
        if (!grams.contains(token))
            grams.append(token);
    }
    return grams.join(QStringLiteral(" AND "));
}

} // namespace SearchIndex
