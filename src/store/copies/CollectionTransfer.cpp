/*
 * Moves a whole collection between a local database file and a server, in either direction. upload
 * reads the file inside one read transaction and refuses unless the server schema is empty. It
 * creates the schema, streams categories, items and dictionary rows with COPY, sets the server's
 * id sequences and sends each named attachment, all in one server transaction that any failure or
 * stop rolls back. download drives a Download object in a fixed order (targetIsFree, startFrom,
 * copyServer, putInPlace, with removePart on failure), reading through cursors in a
 * repeatable-read snapshot into a ".part" copy of an empty collection. Both directions count
 * progress steps as rows plus attachments.
 */
#include "store/copies/CollectionTransfer.h"

#include "files/FileCopy.h"
#include "files/FileSystem.h"
#include "store/attachments/StorePaths.h"
#include "store/database/Database.h"
#include "store/database/SearchIndex.h"
#include "store/database/Transaction.h"
#include "store/server/ServerAttachmentStore.h"
#include "store/server/ServerConnection.h"
#include "store/server/ServerSchema.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <memory>

namespace CollectionTransfer {

namespace {

using ServerSchema::ItemColumnCount;
using ServerSchema::ItemColumns;
// The same column list is used on the file side and the server side, so both tables must have
// these columns in this order.
const char* const CategoryColumns = "id, pid, fname, fis1, fis2";
// In a downloaded attachment folder until its collection file is in place.
const char* const UnfinishedMark = ".xiulan-download-unfinished";
// Must equal the number of names in CategoryColumns, because rows are read by column index up to
// this count.
constexpr int CategoryColumnCount = 5;
// Builds "id, dw0, dw1, ..., dw15": one id plus 16 words, matching DictionaryColumnCount of 17.
QString dictionaryColumns()
{
    QStringList columns = {QStringLiteral("id")};
    for (int i = 0; i < 16; ++i)
        columns.append(QStringLiteral("dw%1").arg(i));
    return columns.join(QStringLiteral(", "));
}
constexpr int DictionaryColumnCount = 17;
// Rows buffered before each copyData send; upload also tells its progress at each send.
constexpr int CopyRowsPerSend = 2000;
// Rows per FETCH from a server cursor; a batch shorter than this ends the read loop.
constexpr int FetchRows = 5000;

// One value in COPY's text format.
void appendCopyValue(QByteArray* line, const QByteArray& value)
{
    // Backslash, tab, newline and carriage return are escaped so a value cannot pass for a column
    // or row separator or for the \N null mark; a value holding a tab between a and b goes out as
    // a, backslash, t, b.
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

// Every stop asked by a progress callback is reported through this error, carrying the engine's
// interrupt code and no text, in both directions.
StoreError stopped()
{
    return StoreError::fromCode(9 /* SQLITE_INTERRUPT */, QString());
}

// Copies one table from the file into the server with COPY.
bool copyTable(Database& file, ServerConnection& conn, const QString& table, const QString& columns,
               int columnCount, const std::function<bool()>& step, qint64* rows, StoreError* error)
{
    // Rows go to the server in id order.
    Statement s(file, QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(columns, table));
    if (!s.isValid()) {
        s.storeError().reportTo(error);
        return false;
    }
    // From here COPY is open and must be ended with copyEnd on every path below.
    if (!conn.copyIn(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns), error))
        return false;
    QByteArray buffer;
    int pending = 0;
    bool ok = true;
    StoreError failure;
    while (s.next()) {
        // One row is one line: tab-separated columns, NULL as \N, other values as escaped UTF-8
        // text.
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
        // With 4500 rows, two full batches of 2000 are sent here and the last 500 after the loop.
        // When step returns false no failure is set, and it is later reported as stopped().
        if (++pending == CopyRowsPerSend) {
            if (!conn.copyData(buffer, &failure) || !step()) {
                ok = false;
                break;
            }
            buffer.clear();
            pending = 0;
        }
    }
    // A statement error also ends the loop through next(), so it is checked apart from a normal
    // end.
    if (ok && s.storeError().isError()) {
        failure = s.storeError();
        ok = false;
    }
    if (ok && !buffer.isEmpty() && !conn.copyData(buffer, &failure))
        ok = false;
    // COPY must be ended either way; its own error comes after ours.
    StoreError endError;
    const bool ended = conn.copyEnd(&endError);
    // When both the rows and copyEnd failed, the rows' failure is the one reported; endError
    // counts only when all rows went through.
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

// Gives 0 when the statement yields no row, a failed one included.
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
    // fj holds names joined by '|'. A value of a single '|' is skipped by the query, and empty
    // parts by SkipEmptyParts. "a.jpg|b.jpg|a.jpg" yields a.jpg and b.jpg once each, and seen
    // keeps the first-seen order across all items.
    Statement s(file, QStringLiteral("SELECT fj FROM cp WHERE fj <> '|' ORDER BY id"));
    while (s.next())
        for (const QString& name : s.text(0).split(QLatin1Char('|'), Qt::SkipEmptyParts))
            if (!seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
    // The names read before an error are still returned, and the caller must check error.
    if (s.storeError().isError())
        s.storeError().reportTo(error);
    return names;
}

// One download. The new file and its attachment folder are written under
// names of their own and take the target's names only when whole.
class Download {
public:
    // Every write goes to targetPath + ".part" and its attachment folder; putInPlace alone touches
    // the target's own names.
    Download(ServerConnection& conn, const QString& targetPath, const Progress& progress,
             const Within& within)
        : m_conn(conn), m_progress(progress), m_within(within), m_targetPath(targetPath),
          m_folder(StorePaths::attachmentFolder(targetPath)),
          m_partPath(targetPath + QStringLiteral(".part")),
          m_partFolder(StorePaths::attachmentFolder(m_partPath))
    {
    }

    // Nothing at the target's name, and its attachment folder missing or empty.
    bool targetIsFree(StoreError* error);
    // The new file under its own name, a copy of the empty collection.
    bool startFrom(const QString& emptyCollection, StoreError* error);
    // The server's rows and files into the new file, from one snapshot.
    bool copyServer(StoreError* error);
    // The folder, then the file take the target's names.
    bool putInPlace(StoreError* error);
    // What the download wrote under its own names (also what a killed one left).
    void removePart();
    const Report& report() const { return m_done; }

private:
    struct Table {
        QString name;
        QString columns;
        int count;
    };

    bool fillFile(StoreError* error);
    bool countSteps(StoreError* error);
    // Tells the progress; false (with the error) when it asks to stop.
    bool tell(StoreError* error);
    bool copyTable(const Table& table, qint64* rows, StoreError* error);
    bool copyCounters(StoreError* error);
    bool copyAttachments(StoreError* error);
    bool markUnfinished(StoreError* error);

    // The progress and within callbacks are held by reference, so the caller's objects must
    // outlive this Download.
    ServerConnection& m_conn;
    const Progress& m_progress;
    const Within& m_within;
    const QString m_targetPath;
    const QString m_folder;
    const QString m_partPath;
    const QString m_partFolder;
    // Set by targetIsFree when an empty target folder already exists; putInPlace then removes it
    // to make room for the part folder.
    bool m_folderThere = false;
    std::unique_ptr<Database> m_db;
    // m_total is set once by countSteps inside the snapshot. m_step grows with fetched rows and
    // attachments and is passed to each tell.
    qint64 m_total = 0;
    qint64 m_step = 0;
    Report m_done;
};

bool Download::targetIsFree(StoreError* error)
{
    // A link that points nowhere still counts as taken.
    if (FileSystem::existsOrLink(m_targetPath)) {
        StoreError::server(StoreError::Kind::NotEmpty, m_targetPath).reportTo(error);
        return false;
    }
    // A download killed between placing the folder and the file left the
    // folder with its mark: it is only that download's, and goes.
    if (QFileInfo::exists(QDir(m_folder).filePath(QLatin1String(UnfinishedMark))))
        QDir(m_folder).removeRecursively();
    // After any unfinished folder is removed, an existing folder is accepted only when it is
    // empty, hidden entries included.
    m_folderThere = QFileInfo::exists(m_folder);
    if (m_folderThere &&
        !QDir(m_folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        StoreError::server(StoreError::Kind::NotEmpty, m_folder).reportTo(error);
        return false;
    }
    return true;
}

void Download::removePart()
{
    // The part database together with the SQLite journal and WAL files a killed run may have left.
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(m_partPath + suffix);
    QDir(m_partFolder).removeRecursively();
}

bool Download::startFrom(const QString& emptyCollection, StoreError* error)
{
    // What a killed download left under those names goes first.
    removePart();
    FileCopy::Options copyOptions;
    // No flush here; putInPlace syncs the file system before anything is renamed.
    copyOptions.sync = false;
    FileError fe;
    if (!FileCopy::copy(emptyCollection, m_partPath, copyOptions, &fe)) {
        StoreError::fileFailed(fe.description(), fe.errorNumber()).reportTo(error);
        return false;
    }
    return true;
}

bool Download::copyServer(StoreError* error)
{
    StoreError e;
    m_db = Database::open(m_partPath, &e);
    // fillFile runs only when the file opened, and e holds whichever step failed.
    const bool copied = m_db && fillFile(&e);
    // The server transaction only read, so it is rolled back on success too. The file is closed
    // before putInPlace moves it.
    m_conn.rollback(); // the read-only snapshot
    m_db.reset();
    if (!copied)
        e.reportTo(error);
    return copied;
}

// Everything that reads the server and writes the new file; its statements
// and transaction end before the file is closed.
bool Download::fillFile(StoreError* error)
{
    // Counting inside the snapshot makes the total match the rows that are fetched afterwards.
    if (!m_conn.begin(error, ServerConnection::Isolation::RepeatableReadOnly) || !countSteps(error))
        return false;
    Transaction write(*m_db);
    if (!write.isActive()) {
        write.error().reportTo(error);
        return false;
    }
    bool suspended = false;
    // The tables are emptied so that only the server's rows end up in them. suspended tells
    // whether the search index has to be resumed later.
    if (!m_db->exec(QStringLiteral("DELETE FROM cp; DELETE FROM fl; DELETE FROM dw;"), error) ||
        !SearchIndex::suspend(*m_db, &suspended, error))
        return false;
    qint64 dictionaryRows = 0;
    if (!copyTable({QStringLiteral("fl"), QLatin1String(CategoryColumns), CategoryColumnCount},
                   &m_done.categories, error) ||
        !copyTable({QStringLiteral("cp"), QLatin1String(ItemColumns), ItemColumnCount},
                   &m_done.items, error) ||
        !copyTable({QStringLiteral("dw"), dictionaryColumns(), DictionaryColumnCount},
                   &dictionaryRows, error) ||
        !copyCounters(error))
        return false;
    // Rebuilding the index passes the current step to progress, and a stop there fails the
    // download.
    if (suspended && !SearchIndex::resume(
                         *m_db, 0, {}, [&](qint64, qint64) { return tell(error); }, error))
        return false;
    // within runs after the rows and before the attachments, inside the same server snapshot and
    // the same write transaction.
    if (m_within && !m_within(*m_db, m_conn, error))
        return false;
    return copyAttachments(error) && write.commit(error);
}

bool Download::countSteps(StoreError* error)
{
    ServerRows rows;
    if (!m_conn.query(
            QStringLiteral("SELECT (SELECT count(*) FROM cp) + (SELECT count(*) FROM fl) + "
                           "(SELECT count(*) FROM dw) + (SELECT count(*) FROM attachment)"),
            {}, &rows, error))
        return false;
    m_total = rows.int64(0, 0);
    return true;
}

bool Download::tell(StoreError* error)
{
    if (!m_progress || m_progress(m_step, m_total))
        return true;
    stopped().reportTo(error);
    return false;
}

bool Download::copyTable(const Table& table, qint64* rows, StoreError* error)
{
    // The cursor reads the server table in id order and is closed after its last batch.
    if (!m_conn.exec(QStringLiteral("DECLARE rows NO SCROLL CURSOR FOR SELECT %1 FROM %2 "
                                    "ORDER BY id")
                         .arg(table.columns, table.name),
                     error))
        return false;
    QStringList marks;
    for (int c = 0; c < table.count; ++c)
        marks.append(QStringLiteral("?"));
    // One insert is prepared per table, with one ? per column, and reset after each row.
    Statement insert(*m_db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(table.name, table.columns, marks.join(',')));
    ServerRows fetched;
    for (;;) {
        if (!m_conn.query(QStringLiteral("FETCH %1 FROM rows").arg(FetchRows), {}, &fetched, error))
            return false;
        for (int r = 0; r < fetched.count(); ++r) {
            for (int c = 0; c < table.count; ++c)
                insert.bind(c + 1, fetched.text(r, c));
            if (!insert.exec()) {
                insert.storeError().reportTo(error);
                return false;
            }
            insert.reset();
        }
        *rows += fetched.count();
        m_step += fetched.count();
        if (!tell(error))
            return false;
        // With 12000 rows the fetches bring 5000, 5000 and 2000, then stop. With exactly 10000, a
        // third fetch brings 0 and the loop ends after telling progress.
        if (fetched.count() < FetchRows)
            break;
    }
    return m_conn.exec(QStringLiteral("CLOSE rows"), error);
}

// The id counters, where the server's stand.
bool Download::copyCounters(StoreError* error)
{
    for (const QString& table :
         {QStringLiteral("fl"), QStringLiteral("cp"), QStringLiteral("dw")}) {
        ServerRows rows;
        // A sequence not used yet reads as 0.
        if (!m_conn.query(QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE 0 END "
                                         "FROM %1_id_seq")
                              .arg(table),
                          {}, &rows, error))
            return false;
        Statement del(*m_db, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
        del.bind(1, table);
        Statement set(*m_db,
                      QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
        set.bind(1, table);
        set.bind(2, rows.int64(0, 0));
        if (!del.exec()) {
            del.storeError().reportTo(error);
            return false;
        }
        // For 0 the file's sqlite_sequence row is only deleted, so the file keeps no counter for
        // that table.
        if (rows.int64(0, 0) > 0 && !set.exec()) {
            set.storeError().reportTo(error);
            return false;
        }
    }
    return true;
}

bool Download::copyAttachments(StoreError* error)
{
    ServerRows rows;
    if (!m_conn.query(QStringLiteral("SELECT name FROM attachment ORDER BY name"), {}, &rows,
                      error))
        return false;
    // Each server name is one step, whether it is written or listed as missing. An empty path
    // means no place can be made for it in the part folder.
    for (int r = 0; r < rows.count(); ++r) {
        const QString name = rows.text(r, 0);
        const QString path = StorePaths::attachmentPath(m_partPath, name);
        if (path.isEmpty()) {
            m_done.missingFiles.append(name);
        } else {
            if (!ServerAttachmentStore::download(m_conn, name, path, error))
                return false;
            ++m_done.attachments;
        }
        ++m_step;
        if (!tell(error))
            return false;
    }
    return true;
}

// Marks the new attachment folder as the download's until the collection
// file follows it into place.
bool Download::markUnfinished(StoreError* error)
{
    // The mark is an empty file whose presence alone matters.
    QFile mark(QDir(m_partFolder).filePath(QLatin1String(UnfinishedMark)));
    if (!mark.open(QIODevice::WriteOnly)) {
        StoreError::fileFailed(mark.errorString(), 0).reportTo(error);
        return false;
    }
    return true;
}

bool Download::putInPlace(StoreError* error)
{
    // The files and their names on the disk before they take the target's
    // names: the attachment folder first, then the collection.
    const bool attachments = QFileInfo::exists(m_partFolder);
    if (attachments && !markUnfinished(error))
        return false;
    // rmdir removes only an empty directory, so the folder found empty earlier must still be empty
    // now.
    if (attachments && m_folderThere && !QDir().rmdir(m_folder)) {
        StoreError::server(StoreError::Kind::NotEmpty, m_folder).reportTo(error);
        return false;
    }
    FileError fe;
    // Sync first, then the folder takes its name, then the file. Each move refuses to replace
    // anything found at the target.
    if (!FileSystem::syncFileSystem(m_partPath, &fe) ||
        (attachments && !FileSystem::placeWithoutReplacing(m_partFolder, m_folder, &fe)) ||
        !FileSystem::placeWithoutReplacing(m_partPath, m_targetPath, &fe)) {
        // The part folder being gone means the folder already moved; it is removed again so that
        // no folder is left without its collection.
        if (attachments && !QFileInfo::exists(m_partFolder))
            QDir(m_folder).removeRecursively(); // moved in, but the collection could not follow
        StoreError::fileFailed(fe.description(), fe.errorNumber()).reportTo(error);
        return false;
    }
    if (attachments) {
        // The collection is in place: the folder is its own from now on.
        QFile::remove(QDir(m_folder).filePath(QLatin1String(UnfinishedMark)));
        // The flush's result is not checked; the collection is already in place.
        FileSystem::syncFolder(m_folder, nullptr);
    }
    return true;
}
} // namespace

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
    // 100 items, 5 categories, 20 dictionary rows and 30 names give a total of 155 steps.
    const qint64 total = fileCount(file, QStringLiteral("SELECT count(*) FROM cp")) +
                         fileCount(file, QStringLiteral("SELECT count(*) FROM fl")) +
                         fileCount(file, QStringLiteral("SELECT count(*) FROM dw")) + names.size();
    qint64 step = 0;
    qint64 dictionaryRows = 0;
    const auto tell = [&]() { return !progress || progress(step, total); };
    // The step is recomputed from the row counters at each COPY batch.
    const auto rowStep = [&]() {
        step = done.items + done.categories + dictionaryRows;
        return tell();
    };
    if (!conn.begin(error))
        return false;
    // The rollback leaves the server as empty as it was found.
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
        // Takes the larger of the file's counter and its highest id. A counter of 50 with a
        // highest id of 40 gives 50, so the ids 41 to 50 that were deleted in the file are not
        // handed out again.
        Statement s(file,
                    QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE "
                                   "name = ?), 0), coalesce((SELECT max(id) FROM %1), 0))")
                        .arg(table));
        s.bind(1, table);
        const qint64 last = s.next() ? s.int64(0) : 0;
        // For last 0, setval gets 1 with is_called false, so the next id is 1. Otherwise it gets
        // last with true, and the next id is last + 1.
        if (!conn.query(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, 'id'), $2, $3)"),
                        {table, qMax<qint64>(last, 1),
                         last > 0 ? QStringLiteral("true") : QStringLiteral("false")},
                        &e))
            return fail(e);
    }
    // rowStep only ran at full batches, so the step is set to the full row count before the
    // attachments are counted.
    step = total - names.size();
    for (const QString& name : names) {
        const QString path = StorePaths::attachmentPath(file.path(), name);
        // A missing or non-regular file is listed in missingFiles and does not fail the upload.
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
    // A stop asked at this last call still rolls everything back, and with no attachments this is
    // the only call made after the final partial batch.
    if (!tell())
        return fail(stopped());
    if (!conn.commit(&e))
        return fail(e);
    // The report is filled only on success.
    if (report)
        *report = done;
    return true;
}

bool download(ServerConnection& conn, const QString& emptyCollection, const QString& targetPath,
              const Progress& progress, Report* report, StoreError* error, const Within& within)
{
    // The calls must come in this order. startFrom clears old part files first, and removePart
    // cleans up after a failure from the two later calls.
    Download run(conn, targetPath, progress, within);
    if (!run.targetIsFree(error) || !run.startFrom(emptyCollection, error))
        return false;
    if (!run.copyServer(error) || !run.putInPlace(error)) {
        run.removePart();
        return false;
    }
    if (report)
        *report = run.report();
    return true;
}

} // namespace CollectionTransfer
