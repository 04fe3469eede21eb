/*
 * Moves a whole collection between a local SQLite file and a server reached through
 * ServerConnection. upload needs an empty server schema. Inside one server transaction it creates
 * the schema, streams tables fl, cp and dw with COPY, builds search indexes, carries the id
 * counters over and sends each attachment. Any failure or stop rolls that transaction back.
 * download reads one repeatable-read snapshot into a copy of an empty collection kept under a
 * ".part" name, and only when it is whole moves the attachment folder and then the file onto the
 * target names. Progress counts one step per row and per attachment, and a progress callback that
 * returns false stops either direction.
 */
#include "store/CollectionTransfer.h"

#include "files/FileCopy.h"
#include "files/FileSystem.h"
#include "store/Database.h"
#include "store/SearchIndex.h"
#include "store/ServerAttachmentStore.h"
#include "store/ServerConnection.h"
#include "store/ServerSchema.h"
#include "store/StorePaths.h"
#include "store/Transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace CollectionTransfer {

namespace {

using ServerSchema::ItemColumnCount;
using ServerSchema::ItemColumns;
// Both directions use this list to read and to write, so its order and length must match
// CategoryColumnCount.
const char* const CategoryColumns = "id, pid, fname, fis1, fis2";
// In a downloaded attachment folder until its collection file is in place.
const char* const UnfinishedMark = ".xiulan-download-unfinished";
constexpr int CategoryColumnCount = 5;
// Gives "id" followed by dw0 through dw15, which is 17 names and matches DictionaryColumnCount.
QString dictionaryColumns()
{
    QStringList columns = {QStringLiteral("id")};
    for (int i = 0; i < 16; ++i)
        columns.append(QStringLiteral("dw%1").arg(i));
    return columns.join(QStringLiteral(", "));
}
constexpr int DictionaryColumnCount = 17;
// Rows buffered before each copyData call. Progress is asked, and a stop can take effect, only at
// these points.
constexpr int CopyRowsPerSend = 2000;
// Rows asked for in each cursor FETCH during download. A batch shorter than this is the last one.
constexpr int FetchRows = 5000;

// One value in COPY's text format.
void appendCopyValue(QByteArray* line, const QByteArray& value)
{
    // COPY's text format uses a tab between columns, a newline at each row's end and a backslash
    // for escapes, so these four bytes are escaped. For example, a, tab, b is written as a\tb. All
    // other bytes, including multibyte UTF-8, pass through unchanged.
    for (const char c : value) {
        switch (c) {
        case '\\':
            line->append("\\\\");
            break;
        case '\t':
            line->append("\\t");
            break;
        case '\n':
            line->append("\\n");
            break;
        case '\r':
            line->append("\\r");
            break;
        default:
            line->append(c);
        }
    }
}

// A stop asked for through progress becomes an interrupt error with an empty message.
StoreError stopped()
{
    return StoreError::fromCode(9 /* SQLITE_INTERRUPT */, QString());
}

// Copies one table from the file into the server with COPY.
bool copyTable(Database& file, ServerConnection& conn, const QString& table, const QString& columns,
               int columnCount, const std::function<bool()>& step, qint64* rows, StoreError* error)
{
    // A statement that fails to prepare ends the copy before COPY starts on the server.
    Statement s(file, QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(columns, table));
    if (!s.isValid()) {
        s.storeError().reportTo(error);
        return false;
    }
    if (!conn.copyIn(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns), error))
        return false;
    QByteArray buffer;
    int pending = 0;
    bool ok = true;
    StoreError failure;
    // Each row becomes one tab-separated line. NULL is written as \N, which COPY reads as null
    // rather than as an empty string.
    while (s.next()) {
        for (int c = 0; c < columnCount; ++c) {
            if (c)
                buffer.append('\t');
            if (s.isNull(c))
                buffer.append("\\N");
            else
                appendCopyValue(&buffer, s.text(c).toUtf8());
        }
        buffer.append('\n');
        ++*rows;
        // With 4500 rows, the buffer is sent after rows 2000 and 4000, and the last 500 rows go in
        // the send after the loop.
        if (++pending == CopyRowsPerSend) {
            // When step returns false, failure stays clear and is turned into stopped() below.
            if (!conn.copyData(buffer, &failure) || !step()) {
                ok = false;
                break;
            }
            buffer.clear();
            pending = 0;
        }
    }
    // A read error on the file counts only when nothing failed before it.
    if (ok && s.storeError().isError()) {
        failure = s.storeError();
        ok = false;
    }
    if (ok && !buffer.isEmpty() && !conn.copyData(buffer, &failure))
        ok = false;
    // COPY must be ended either way; its own error comes after ours.
    StoreError endError;
    // copyEnd runs even after a failure so the connection leaves copy mode. Its error is reported
    // only when the copy itself succeeded.
    const bool ended = conn.copyEnd(&endError);
    if (!ok) {
        if (!failure.isError())
            failure = stopped();
        failure.reportTo(error);
        return false;
    }
    if (!ended) {
        endError.reportTo(error);
        return false;
    }
    return true;
}

// Returns the first column of the first row, or 0 when there is no row or the statement fails. The
// counts only feed the progress total.
qint64 fileCount(Database& file, const QString& sql)
{
    Statement s(file, sql);
    return s.next() ? s.int64(0) : 0;
}

// The attachment names of every item, each once.
QStringList attachmentNames(Database& file, StoreError* error)
{
    QStringList names;
    QSet<QString> seen;
    // fj holds names separated by '|'. The query skips a bare '|' and split drops empty pieces.
    // For example, "a|b|a" yields a and b, each once, in order of first appearance by item id.
    Statement s(file, QStringLiteral("SELECT fj FROM cp WHERE fj <> '|' ORDER BY id"));
    while (s.next())
        for (const QString& name : s.text(0).split(QLatin1Char('|'), Qt::SkipEmptyParts))
            if (!seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
    if (s.storeError().isError())
        s.storeError().reportTo(error);
    return names;
}

} // namespace

// Fails with NotEmpty unless the server's schema state is Empty, so uploaded rows never mix with
// existing server data.
bool upload(Database& file, ServerConnection& conn, const Progress& progress, Report* report,
            StoreError* error)
{
    Report done;
    ServerSchema::State state = ServerSchema::State::Empty;
    int version = 0;
    if (!ServerSchema::state(conn, &state, &version, error))
        return false;
    if (state != ServerSchema::State::Empty) {
        StoreError::server(StoreError::Kind::NotEmpty, conn.address().display()).reportTo(error);
        return false;
    }
    StoreError e;
    // One snapshot of the file, however long the upload takes.
    struct ReadSnapshot {
        Database& db;
        bool own;
        ~ReadSnapshot()
        {
            if (own)
                db.exec(QStringLiteral("ROLLBACK"), nullptr);
        }
    } snapshot{file, !file.inTransaction() && file.exec(QStringLiteral("BEGIN"), nullptr)};
    const QStringList names = attachmentNames(file, &e);
    if (e.isError()) {
        e.reportTo(error);
        return false;
    }
    // For example, 100 items, 10 categories, 5 dictionary rows and 3 attachment names give a total
    // of 118 steps.
    const qint64 total = fileCount(file, QStringLiteral("SELECT count(*) FROM cp")) +
                         fileCount(file, QStringLiteral("SELECT count(*) FROM fl")) +
                         fileCount(file, QStringLiteral("SELECT count(*) FROM dw")) + names.size();
    qint64 step = 0;
    qint64 dictionaryRows = 0;
    const auto tell = [&]() { return !progress || progress(step, total); };
    // step is recomputed from the counters that copyTable increments, so it stays correct across
    // the three tables.
    const auto rowStep = [&]() {
        step = done.items + done.categories + dictionaryRows;
        return tell();
    };
    if (!conn.begin(error))
        return false;
    // Every failure after begin rolls back the server, so a partly made schema is never committed.
    const auto fail = [&](StoreError failure) {
        conn.rollback();
        failure.reportTo(error);
        return false;
    };
    // A large collection takes minutes, far past the timeout of a single
    // statement; a stop or a dropped connection still ends it.
    if (!conn.exec(QStringLiteral("SET LOCAL statement_timeout = 0"), &e) ||
        !ServerSchema::create(conn, &e) ||
        !copyTable(file, conn, QStringLiteral("fl"), QLatin1String(CategoryColumns),
                   CategoryColumnCount, rowStep, &done.categories, &e) ||
        !copyTable(file, conn, QStringLiteral("cp"), QLatin1String(ItemColumns), ItemColumnCount,
                   rowStep, &done.items, &e) ||
        !copyTable(file, conn, QStringLiteral("dw"), dictionaryColumns(), DictionaryColumnCount,
                   rowStep, &dictionaryRows, &e))
        return fail(e);
    if (!ServerSchema::createSearchIndexes(conn, &e))
        return fail(e);
    // The id counters go on where the file's stood (deleted ids are not reused).
    for (const QString& table :
         {QStringLiteral("fl"), QStringLiteral("cp"), QStringLiteral("dw")}) {
        // Taking the larger of the sequence row and max(id) gives a value no lower than any id in
        // the table. coalesce turns a missing sequence row or an empty table into 0.
        Statement s(file,
                    QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE "
                                   "name = ?), 0), coalesce((SELECT max(id) FROM %1), 0))")
                        .arg(table));
        s.bind(1, table);
        const qint64 last = s.next() ? s.int64(0) : 0;
        // With last = 42 the server sequence is set to 42 with is_called true, so its next id is
        // 43. With last = 0 it is set to 1 with is_called false, so its next id is 1.
        if (!conn.query(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, 'id'), $2, $3)"),
                        {table, qMax<qint64>(last, 1),
                         last > 0 ? QStringLiteral("true") : QStringLiteral("false")},
                        &e))
            return fail(e);
    }
    // The row steps end at this value whatever the counters reached, and each attachment then adds
    // one.
    step = total - names.size();
    for (const QString& name : names) {
        const QString path = StorePaths::attachmentPath(file.path(), name);
        // A name with no path or no regular file is listed in missingFiles, and the upload goes
        // on.
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            done.missingFiles.append(name);
        } else {
            if (!ServerAttachmentStore::upload(conn, name, path, &e))
                return fail(e);
            ++done.attachments;
        }
        ++step;
        if (!tell())
            return fail(stopped());
    }
    // This last check still catches a stop when there are no attachments, and rolls back before
    // commit.
    if (!tell())
        return fail(stopped());
    if (!conn.commit(&e))
        return fail(e);
    if (report)
        *report = done;
    return true;
}

// targetPath must not exist, not even as a link. An attachment folder may already exist only if it
// is empty.
bool download(ServerConnection& conn, const QString& emptyCollection, const QString& targetPath,
              const Progress& progress, Report* report, StoreError* error, const Within& within)
{
    Report done;
    if (FileSystem::existsOrLink(targetPath)) {
        StoreError::server(StoreError::Kind::NotEmpty, targetPath).reportTo(error);
        return false;
    }
    const QString folder = StorePaths::attachmentFolder(targetPath);
    // A download killed between placing the folder and the file left the
    // folder with its mark: it is only that download's, and goes.
    if (QFileInfo::exists(QDir(folder).filePath(QLatin1String(UnfinishedMark))))
        QDir(folder).removeRecursively();
    // Remembered so that an empty folder already at that name can be removed just before the new
    // folder is moved in.
    const bool folderThere = QFileInfo::exists(folder);
    if (folderThere &&
        !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        StoreError::server(StoreError::Kind::NotEmpty, folder).reportTo(error);
        return false;
    }
    // The new file and its attachment folder are written under names of
    // their own and take the target's names only when whole. What a killed
    // download left under those names is swept first.
    const QString partPath = targetPath + QStringLiteral(".part");
    const QString partFolder = StorePaths::attachmentFolder(partPath);
    // Stale companion files would otherwise sit next to the fresh copy of the empty collection.
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(partPath + suffix);
    QDir(partFolder).removeRecursively();
    FileCopy::Options copyOptions;
    // No flush here, because syncFileSystem flushes the file before it is placed.
    copyOptions.sync = false;
    FileError fe;
    if (!FileCopy::copy(emptyCollection, partPath, copyOptions, &fe)) {
        StoreError::fileFailed(fe.description(), fe.errorNumber()).reportTo(error);
        return false;
    }
    bool placed = false;
    // Removes the .part file, its companions and the .part folder. Once placed is set, it removes
    // nothing.
    const auto cleanUp = [&]() {
        if (placed)
            return;
        QFile::remove(partPath);
        for (const QString& suffix :
             {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(partPath + suffix);
        QDir(partFolder).removeRecursively();
    };
    StoreError e;
    // A null db is handled with the copyAll failures below.
    std::unique_ptr<Database> db = Database::open(partPath, &e);
    // Everything that reads the server and writes the new file; its
    // statements and transaction end before the file is closed.
    const auto copyAll = [&](StoreError* e) {
        // One read-only snapshot serves the counts, rows, sequences and attachment list, so the
        // total matches what is then read.
        if (!conn.begin(e, ServerConnection::Isolation::RepeatableReadOnly))
            return false;
        ServerRows rows;
        if (!conn.query(
                QStringLiteral("SELECT (SELECT count(*) FROM cp) + (SELECT count(*) FROM fl) + "
                               "(SELECT count(*) FROM dw) + (SELECT count(*) FROM attachment)"),
                {}, &rows, e))
            return false;
        const qint64 total = rows.int64(0, 0);
        qint64 step = 0;
        // Unlike upload's tell, this one reports the stop error itself, so every caller inside
        // copyAll only returns false.
        const auto tell = [&]() {
            if (!progress || progress(step, total))
                return true;
            stopped().reportTo(e);
            return false;
        };
        // All local writes go into this one transaction, which is committed only at the very end
        // of copyAll.
        Transaction write(*db);
        if (!write.isActive()) {
            write.error().reportTo(e);
            return false;
        }
        bool suspended = false;
        // Clears any rows the empty collection carries. The search index is suspended during the
        // inserts and resumed below only if this call suspended it.
        if (!db->exec(QStringLiteral("DELETE FROM cp; DELETE FROM fl; DELETE FROM dw;"), e) ||
            !SearchIndex::suspend(*db, &suspended, e))
            return false;
        struct Table {
            QString name;
            QString columns;
            int count;
            qint64* rows;
        };
        qint64 dictionaryRows = 0;
        // Same table order and column lists as upload. Each table names the counter its row count
        // goes to.
        const QList<Table> tables = {
            {QStringLiteral("fl"), QLatin1String(CategoryColumns), CategoryColumnCount,
             &done.categories},
            {QStringLiteral("cp"), QLatin1String(ItemColumns), ItemColumnCount, &done.items},
            {QStringLiteral("dw"), dictionaryColumns(), DictionaryColumnCount, &dictionaryRows}};
        for (const Table& t : tables) {
            // A cursor without HOLD lives only inside the transaction begun above. It is closed
            // after each table, so the name rows can be declared again.
            if (!conn.exec(QStringLiteral("DECLARE rows NO SCROLL CURSOR FOR SELECT %1 FROM %2 "
                                          "ORDER BY id")
                               .arg(t.columns, t.name),
                           e))
                return false;
            QStringList marks;
            for (int c = 0; c < t.count; ++c)
                marks.append(QStringLiteral("?"));
            // For fl this is "INSERT INTO fl (id, pid, fname, fis1, fis2) VALUES (?,?,?,?,?)".
            Statement insert(*db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(t.name, t.columns, marks.join(',')));
            for (;;) {
                if (!conn.query(QStringLiteral("FETCH %1 FROM rows").arg(FetchRows), {}, &rows, e))
                    return false;
                for (int r = 0; r < rows.count(); ++r) {
                    for (int c = 0; c < t.count; ++c)
                        insert.bind(c + 1, rows.text(r, c));
                    if (!insert.exec()) {
                        insert.storeError().reportTo(e);
                        return false;
                    }
                    // reset readies the prepared insert for the next row, whose values are bound
                    // over the old ones.
                    insert.reset();
                }
                *t.rows += rows.count();
                step += rows.count();
                if (!tell())
                    return false;
                // With exactly 5000 rows, one more FETCH returns 0 rows and ends the loop.
                if (rows.count() < FetchRows)
                    break;
            }
            if (!conn.exec(QStringLiteral("CLOSE rows"), e))
                return false;
        }
        // The id counters, where the server's stand.
        for (const QString& table :
             {QStringLiteral("fl"), QStringLiteral("cp"), QStringLiteral("dw")}) {
            // is_called false means the sequence was never used and reads as 0. Otherwise
            // last_value is the highest id given out.
            if (!conn.query(QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE 0 END "
                                           "FROM %1_id_seq")
                                .arg(table),
                            {}, &rows, e))
                return false;
            // The table's counter row is replaced. For a value of 0 it is only deleted.
            Statement del(*db, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
            del.bind(1, table);
            Statement set(*db,
                          QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
            set.bind(1, table);
            set.bind(2, rows.int64(0, 0));
            if (!del.exec()) {
                del.storeError().reportTo(e);
                return false;
            }
            if (rows.int64(0, 0) > 0 && !set.exec()) {
                set.storeError().reportTo(e);
                return false;
            }
        }
        // The rebuild reports through tell, so a stop can end it.
        if (suspended && !SearchIndex::resume(
                             *db, 0, {}, [&](qint64, qint64) { return tell(); }, e))
            return false;
        // Runs inside both transactions, so its writes to db are committed or dropped together
        // with the download.
        if (within && !within(*db, conn, e))
            return false;
        if (!conn.query(QStringLiteral("SELECT name FROM attachment ORDER BY name"), {}, &rows, e))
            return false;
        for (int r = 0; r < rows.count(); ++r) {
            const QString name = rows.text(r, 0);
            const QString path = StorePaths::attachmentPath(partPath, name);
            // A name for which no local path can be formed is listed in missingFiles instead of
            // being downloaded.
            if (path.isEmpty()) {
                done.missingFiles.append(name);
            } else {
                if (!ServerAttachmentStore::download(conn, name, path, e))
                    return false;
                ++done.attachments;
            }
            ++step;
            if (!tell())
                return false;
        }
        return write.commit(e);
    };
    // The server snapshot is ended and db is closed before cleanUp deletes its files.
    if (!db || !copyAll(&e)) {
        conn.rollback();
        db.reset();
        cleanUp();
        e.reportTo(error);
        return false;
    }
    conn.rollback(); // the read-only snapshot
    db.reset();
    // The files and their names on the disk before they take the target's
    // names: the attachment folder first, then the collection.
    const bool attachments = QFileInfo::exists(partFolder);
    const QString mark = QDir(partFolder).filePath(QLatin1String(UnfinishedMark));
    // The mark goes in before any move. If the process dies after the folder takes its name but
    // before the collection does, the next download finds the mark and removes the folder.
    if (attachments) {
        QFile m(mark);
        if (!m.open(QIODevice::WriteOnly)) {
            cleanUp();
            StoreError::fileFailed(m.errorString(), 0).reportTo(error);
            return false;
        }
    }
    // rmdir removes only an empty folder, which clears the name for placeWithoutReplacing. A
    // folder that gained entries meanwhile fails as NotEmpty.
    if (attachments && folderThere && !QDir().rmdir(folder)) {
        cleanUp();
        StoreError::server(StoreError::Kind::NotEmpty, folder).reportTo(error);
        return false;
    }
    if (!FileSystem::syncFileSystem(partPath, &fe) ||
        (attachments && !FileSystem::placeWithoutReplacing(partFolder, folder, &fe)) ||
        !FileSystem::placeWithoutReplacing(partPath, targetPath, &fe)) {
        // A missing .part folder means it was moved, so the folder at the target name belongs to
        // this download.
        if (attachments && !QFileInfo::exists(partFolder))
            QDir(folder).removeRecursively(); // moved in, but the collection could not follow
        cleanUp();
        StoreError::fileFailed(fe.description(), fe.errorNumber()).reportTo(error);
        return false;
    }
    // From here on, nothing is cleaned up.
    placed = true;
    if (attachments) {
        // The collection is in place: the folder is its own from now on.
        QFile::remove(QDir(folder).filePath(QLatin1String(UnfinishedMark)));
        FileSystem::syncFolder(folder, nullptr);
    }
    if (report)
        *report = done;
    return true;
}

} // namespace CollectionTransfer
