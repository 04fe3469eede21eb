/*
 * Runs the collection's save path in a child process started from this same test binary, kills it
 * with SIGKILL at a random moment once it has begun saving, then reopens the database and runs the
 * attachment staging sweep as a next start would. After the sweep, the attachment names recorded
 * in the items table and the files in the attachment folder must match exactly, and each named
 * file must have its source's full size. Parent and child share one temporary folder, passed
 * through an environment variable. The child writes a ready file after opening the collection, and
 * the parent waits for that file before starting its random delay. Every round reuses the same
 * database, so items pile up across rounds, and the totals and seed are logged at the end.
 */
#include "TestDatabase.h"
#include "TestMain.h"

#include "store/attachments/AttachmentStaging.h"
#include "store/collection/Collection.h"
#include "store/collection/CollectionWriter.h"
#include "store/database/Database.h"
#include "store/model/Item.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

// Saves killed with SIGKILL at random moments, as a power cut or a crash
// would end them: after the next start's sweep every attachment an item
// names is a whole file, and no file lies in the attachment folder that no
// item names.
class TestSaveKill : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs as many rounds as XIULAN_KILL_ROUNDS gives, or 10 when it is unset.
    void killedSavesLeaveAWholeCollection();
    // The saving child process of the test above; skipped when run alone.
    void childSaves();
};

namespace {

// Carries the shared folder path to the child; when it is set, childSaves saves instead of
// skipping.
const char* ChildVariable = "XIULAN_SAVE_CHILD";
const QStringList SourceNames = {QStringLiteral("a.bin"), QStringLiteral("b.bin"),
                                 QStringLiteral("c.bin")};
// Sizes in SourceNames order: 6 << 20 is 6 MiB, 3 << 20 is 3 MiB, then a single byte; the size
// check after the sweep catches any file a kill cut short.
const QList<qint64> SourceSizes = {6 << 20, 3 << 20, 1};

// Opens db read only with raw SQLite and returns the first column of every row of sql as strings;
// a failed open or prepare yields an empty list, which callers see as no names.
QVariantList column(const QString& db, const QString& sql)
{
    QVariantList out;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(db).constData(), &handle, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed on
        // this path too.
        sqlite3_close(handle);
        return out;
    }
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(handle, text.constData(), -1, &statement, nullptr) == SQLITE_OK) {
        // Reading stops at the first result other than SQLITE_ROW, so an error partway through
        // returns the rows read so far.
        while (sqlite3_step(statement) == SQLITE_ROW)
            out.append(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return out;
}

} // namespace

void TestSaveKill::childSaves()
{
    const QString folder = qEnvironmentVariable(ChildVariable);
    if (folder.isEmpty())
        QSKIP("started by killedSavesLeaveAWholeCollection");
    const QString dataPath = folder + QStringLiteral("/db.dat");
    Collection collection;
    StoreError error;
    if (!collection.open(dataPath, &error))
        QFAIL(qPrintable(error.description()));
    // The ready file tells the parent that the collection is open, so the random delay it then
    // waits falls inside saving rather than start-up.
    QFile(folder + QStringLiteral("/ready")).open(QIODevice::WriteOnly);
    // Saves without end; only the parent's kill or a failed save stops the loop.
    for (int n = 1;; ++n) {
        ItemSave request;
        request.item.name = QStringLiteral("第%1件").arg(n);
        for (const QString& name : SourceNames)
            request.entries.append(folder + QStringLiteral("/sources/") + name);
        request.now = QDateTime(QDate(2026, 12, 12), QTime(10, 0));
        const ItemSaveResult result = collection.writer().saveItem(request);
        if (!result.ok || !result.failures.isEmpty())
            QFAIL(qPrintable(result.error + result.failures));
    }
}

void TestSaveKill::killedSavesLeaveAWholeCollection()
{
    // If the variable is set but not a number, qEnvironmentVariableIntValue gives 0 and no round
    // runs.
    const int rounds = qEnvironmentVariableIsSet("XIULAN_KILL_ROUNDS")
                           ? qEnvironmentVariableIntValue("XIULAN_KILL_ROUNDS")
                           : 10;
    QTemporaryDir dir;
    const QString dataPath = dir.filePath(QStringLiteral("db.dat"));
    // Attachments live in a folder named after the database file with .pics appended.
    const QString pics = dataPath + QStringLiteral(".pics");
    QVERIFY(TestDatabase::create(dataPath));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sources"))));
    // Source i is SourceSizes[i] bytes of the letter 'a' + i; for example, c.bin is one byte 'c'.
    for (int i = 0; i < SourceNames.size(); ++i) {
        QFile file(dir.filePath(QStringLiteral("sources/") + SourceNames.at(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(SourceSizes.at(i), char('a' + i))) == SourceSizes.at(i));
    }

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    int placedTotal = 0, removedTotal = 0, cutShort = 0;
    for (int round = 0; round < rounds; ++round) {
        // Removed first, so the previous round's ready file cannot end the wait before this child
        // has opened the collection.
        QFile::remove(dir.filePath(QStringLiteral("ready")));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(ChildVariable), dir.path());
        child.setProcessEnvironment(environment);
        // The child is this test binary told to run only the childSaves slot, with the shared
        // folder in its environment.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childSaves")});
        QVERIFY(child.waitForStarted());
        QElapsedTimer started;
        started.start();
        // Polls every 5 ms for up to 20 s; after a timeout, the running check below decides the
        // outcome.
        while (!QFileInfo::exists(dir.filePath(QStringLiteral("ready"))) &&
               started.elapsed() < 20000)
            QThread::msleep(5);
        // A child that has already exited, for example after a failed save, fails here with its
        // output shown.
        QVERIFY2(child.state() == QProcess::Running, child.readAllStandardOutput().constData());
        // bounded excludes its upper bound, so the kill lands between 10 and 399 ms after the
        // ready file appears.
        QThread::msleep(random.bounded(10, 400));
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished());
        // CrashExit shows the kill ended the child, not a normal return.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // The next start.
        QString error;
        auto db = Database::open(dataPath, &error);
        QVERIFY2(db, qPrintable(error));
        // Recorded before the sweep, because the sweep must remove a staging folder left by the
        // kill.
        const bool leftovers = QFileInfo::exists(pics + QStringLiteral("/.staging"));
        const AttachmentStaging::SweepResult swept = AttachmentStaging::sweep(*db, pics);
        // Closed before column and TestDatabase::scalar open the file on their own.
        db.reset();
        QVERIFY2(swept.leftBehind.isEmpty(), qPrintable(swept.leftBehind.join(QLatin1Char(' '))));
        QVERIFY(!QFileInfo::exists(pics + QStringLiteral("/.staging")));
        cutShort += leftovers ? 1 : 0;
        placedTotal += swept.placed;
        removedTotal += swept.removed;

        // Every name is a whole file.
        QStringList named;
        // fj holds each item's attachment list, which Item::attachments parses into names.
        for (const QVariant& fj : column(dataPath, QStringLiteral("SELECT fj FROM cp"))) {
            Item item;
            item.fj = fj.toString();
            named += item.attachments();
        }
        for (const QString& name : std::as_const(named)) {
            // Names separate the month folder from the file with a backslash, which is turned into
            // a slash for the path.
            const QFileInfo file(pics + QLatin1Char('/') + QString(name).replace(u'\\', u'/'));
            QVERIFY2(file.isFile(), qPrintable(name));
            // The text after a name's last underscore is its source's file name, and that gives
            // the expected size.
            const int source = int(SourceNames.indexOf(name.section(u'_', -1)));
            QVERIFY2(source >= 0, qPrintable(name));
            QCOMPARE(file.size(), SourceSizes.at(source));
        }
        // And every file is named.
        for (const QString& month : QDir(pics).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString& file : QDir(pics + QLatin1Char('/') + month)
                                           .entryList(QDir::Files | QDir::Hidden | QDir::System))
                QVERIFY2(named.contains(month + QLatin1Char('\\') + file),
                         qPrintable(month + QLatin1Char('/') + file));
        }
    }
    // Counted once after all rounds, since every round adds to the same database.
    const qint64 items =
        TestDatabase::scalar(dataPath, QStringLiteral("SELECT count(*) FROM cp")).toLongLong();
    qInfo("%d kills (seed %u): %lld items saved, %d kills left a save on its way, the start "
          "placed %d files of committed saves and removed %d of uncommitted ones",
          rounds, seed, items, cutShort, placedTotal, removedTotal);
}

XIULAN_TEST_MAIN(TestSaveKill)
#include "tst_savekill.moc"
