/*
 * Checks AttachmentStaging, which copies chosen files into a .staging folder inside the
 * collection's .pics folder and moves them into a month folder only when place() is called. A save
 * calls stage() for each source (indices from 0), setTarget() for each index, prepare(item id)
 * while the database transaction is open, then commits and calls place(). The static sweep(), run
 * at a later start, reads the leftover save folders against the database and either finishes the
 * moves, deletes the copies, or keeps and reports what it cannot decide. The tests stop child
 * processes at each step, lock the database and hand sweep lists that name paths outside the
 * folders.
 */
#include "TestDatabase.h"
#include "TestMain.h"

#include "store/attachments/AttachmentStaging.h"
#include "store/database/Database.h"
#include "store/database/ItemTable.h"
#include "store/database/Transaction.h"
#include "store/model/Item.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <future>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Kind = AttachmentStaging::SourceKind;
// The month folder every test places into; stored names join it to the file name with a backslash,
// while on disk it is a subfolder.
const QString Month = QStringLiteral("202612");

bool writeFile(const QString& path, const QByteArray& content)
{
    // Parent folders are made first so that sources and hand-made staging files can be written at
    // any depth.
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty array, so content comparisons fail instead of erroring.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under a folder, relative to it, hidden ones included.
QStringList filesUnder(const QString& folder)
{
    QStringList out;
    const QDir root(folder);
    // Hidden is needed because .staging starts with a dot; System also lists pipes and sockets
    // left behind.
    const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QFileInfo& info : root.entryInfoList(all, QDir::Name)) {
        // Linked folders are listed as entries and not followed, so a link cannot pull outside
        // files into the count or loop.
        if (info.isDir() && !info.isSymLink()) {
            for (const QString& inner : filesUnder(info.filePath()))
                out.append(info.fileName() + QLatin1Char('/') + inner);
        } else {
            out.append(info.fileName());
        }
    }
    return out;
}

} // namespace

class TestAttachmentStaging : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void sourceKinds_data();
    void sourceKinds();
    void pipeNeverHoldsTheCopy();
    void filesAppearOnlyWhenPlaced();
    void failedSaveLeavesNothing_data();
    void failedSaveLeavesNothing();
    void takenNameIsReportedAndKeptForTheSweep();
    void killedSaveIsSwept_data();
    void killedSaveIsSwept();
    void sweepKeepsWhatItCannotDecide();
    void sweepNeverReachesOutside();
    void descriptionsAreChinese_data();
    void descriptionsAreChinese();

private:
    // The attachment folder sits beside the database and takes its name plus ".pics".
    QString pics() const { return m_db + QStringLiteral(".pics"); }
    QString source(const QString& name, const QByteArray& content);

    // A fresh folder for each test function, made in init, so no staging leftovers carry over.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_db;
};

void TestAttachmentStaging::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = m_dir->filePath(QStringLiteral("db.dat"));
    QVERIFY(TestDatabase::create(m_db));
}

QString TestAttachmentStaging::source(const QString& name, const QByteArray& content)
{
    const QString path = m_dir->filePath(QStringLiteral("sources/") + name);
    // A failed write is only warned about; the test then meets the missing source through staging
    // itself.
    if (!writeFile(path, content))
        qWarning() << "source not written:" << path;
    return path;
}

void TestAttachmentStaging::sourceKinds_data()
{
    QTest::addColumn<QString>("made");
    QTest::addColumn<int>("kind");
    QTest::newRow("ordinary file") << "file" << int(Kind::Regular);
    // Links are followed: a link to a file counts as Regular, a link to nothing as Missing, and
    // the device case reaches /dev/null through a link.
    QTest::newRow("link to a file") << "link" << int(Kind::Regular);
    QTest::newRow("missing") << "missing" << int(Kind::Missing);
    QTest::newRow("link to nothing") << "dangling" << int(Kind::Missing);
    QTest::newRow("folder") << "folder" << int(Kind::Folder);
    QTest::newRow("named pipe") << "fifo" << int(Kind::Pipe);
    QTest::newRow("device") << "device" << int(Kind::Device);
    QTest::newRow("socket") << "socket" << int(Kind::Socket);
    // Loops are reported as LinkLoop, for a link to itself and for two links pointing at each
    // other alike.
    QTest::newRow("link to itself") << "selfloop" << int(Kind::LinkLoop);
    QTest::newRow("two links in a circle") << "loop" << int(Kind::LinkLoop);
}

void TestAttachmentStaging::sourceKinds()
{
    QFETCH(QString, made);
    QFETCH(int, kind);
    const QString path = m_dir->filePath(QStringLiteral("chosen"));
    const QByteArray p = QFile::encodeName(path);
    const QByteArray other = QFile::encodeName(m_dir->filePath(QStringLiteral("other")));
    // Stays -1 except in the socket case, so only a real descriptor is closed at the end.
    int socketFd = -1;
    if (made == QLatin1String("file")) {
        QVERIFY(writeFile(path, "x"));
    } else if (made == QLatin1String("link")) {
        QVERIFY(writeFile(QString::fromUtf8(other), "x"));
        QCOMPARE(::symlink(other.constData(), p.constData()), 0);
    } else if (made == QLatin1String("dangling")) {
        QCOMPARE(::symlink(other.constData(), p.constData()), 0);
    } else if (made == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (made == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(p.constData(), 0600), 0);
    } else if (made == QLatin1String("device")) {
        QCOMPARE(::symlink("/dev/null", p.constData()), 0);
    } else if (made == QLatin1String("socket")) {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must be shorter than sun_path; the zeroed address then supplies the terminating
        // zero after memcpy.
        QVERIFY(size_t(p.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    } else if (made == QLatin1String("selfloop")) {
        QCOMPARE(::symlink(p.constData(), p.constData()), 0);
    } else if (made == QLatin1String("loop")) {
        QCOMPARE(::symlink(other.constData(), p.constData()), 0);
        QCOMPARE(::symlink(p.constData(), other.constData()), 0);
    }
    QCOMPARE(int(AttachmentStaging::sourceKind(path)), kind);

    // Only an ordinary file is staged; anything else is refused as it is.
    AttachmentStaging staging(pics());
    AttachmentStaging::Error error;
    // stage returns the new index, 0 for this first file, or -1 with kind Source and the same
    // source kind as sourceKind().
    const int staged = staging.stage(path, {}, &error);
    if (kind == int(Kind::Regular)) {
        QCOMPARE(staged, 0);
    } else {
        QCOMPARE(staged, -1);
        QCOMPARE(error.kind, AttachmentStaging::Error::Kind::Source);
        QCOMPARE(int(error.source), kind);
    }
    if (socketFd >= 0)
        ::close(socketFd);
}

void TestAttachmentStaging::pipeNeverHoldsTheCopy()
{
    // A file turned into a pipe after it was looked at: opened without
    // waiting for a writer, then refused.
    const QString path = m_dir->filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    AttachmentStaging staging(pics());
    // Staging runs on another thread, so an open that waits for a writer cannot hang the test
    // itself.
    auto done = std::async(std::launch::async, [&] {
        AttachmentStaging::Error error;
        return staging.stage(path, {}, &error);
    });
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the blocked open go, then fail.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        done.wait();
        ::close(writer);
        QFAIL("staging a pipe waited for a writer");
    }
    QCOMPARE(done.get(), -1);
}

void TestAttachmentStaging::filesAppearOnlyWhenPlaced()
{
    const QString a = source(QStringLiteral("a.jpg"), "first");
    // 3 << 20 is 3,145,728 bytes; the last progress report must equal that whole size, and
    // returning true lets the copy go on.
    const QString b = source(QStringLiteral("b.jpg"), QByteArray(3 << 20, 'b'));
    auto db = Database::open(m_db, static_cast<QString*>(nullptr));
    QVERIFY(db);
    {
        AttachmentStaging staging(pics());
        qint64 reported = 0;
        // Indices follow stage order, so b gets 1.
        QCOMPARE(staging.stage(a, {}, nullptr), 0);
        QCOMPARE(staging.stage(
                     b,
                     [&](qint64 bytes) {
                         reported = bytes;
                         return true;
                     },
                     nullptr),
                 1);
        QCOMPARE(reported, qint64(3 << 20));
        // A name becomes taken as soon as this staging sets it as a target, so two files cannot
        // claim one name.
        QVERIFY(staging.isFree(Month, QStringLiteral("7_a.jpg")));
        staging.setTarget(0, Month, QStringLiteral("7_a.jpg"));
        QVERIFY(!staging.isFree(Month, QStringLiteral("7_a.jpg")));
        staging.setTarget(1, Month, QStringLiteral("7_b.jpg"));
        // Stored names use the month folder, a backslash and the file name, as the item's
        // attachment list holds them.
        QCOMPARE(staging.storedName(1), QStringLiteral("202612\\7_b.jpg"));
        QVERIFY(staging.prepare(7, nullptr));
        // Before the commit the month folder shows nothing.
        QVERIFY(QDir(pics() + QLatin1Char('/') + Month).isEmpty());
        // place returns one Placement for each staged file, in index order.
        const QList<AttachmentStaging::Placement> placed = staging.place();
        QCOMPARE(placed.size(), 2);
        QVERIFY(!placed.at(0).error.isError());
        QVERIFY(!placed.at(1).error.isError());
    }
    // After the object is gone only the two placed files remain, with .staging removed.
    QCOMPARE(filesUnder(pics()),
             (QStringList{Month + QStringLiteral("/7_a.jpg"), Month + QStringLiteral("/7_b.jpg")}));
    QCOMPARE(readFile(pics() + QStringLiteral("/202612/7_a.jpg")), QByteArray("first"));
    QCOMPARE(readFile(pics() + QStringLiteral("/202612/7_b.jpg")).size(), 3 << 20);
    // The sources are left as they were.
    QCOMPARE(readFile(a), QByteArray("first"));
}

void TestAttachmentStaging::failedSaveLeavesNothing_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("discarded after staging") << "discard";
    QTest::newRow("discarded after the list") << "prepared";
    QTest::newRow("the copy stopped") << "cancel";
    QTest::newRow("never placed, object gone") << "destroyed";
}

void TestAttachmentStaging::failedSaveLeavesNothing()
{
    QFETCH(QString, end);
    const QString a = source(QStringLiteral("a.jpg"), QByteArray(3 << 20, 'a'));
    // The month folder exists beforehand so the cleanup can be seen to remove only its own work
    // and to keep this folder.
    QVERIFY(QDir().mkpath(pics() + QLatin1Char('/') + Month));
    {
        AttachmentStaging staging(pics());
        if (end == QLatin1String("cancel")) {
            AttachmentStaging::Error error;
            // A callback that returns false stops the copy: stage gives -1 with kind Cancelled.
            QCOMPARE(staging.stage(
                         a, [](qint64) { return false; }, &error),
                     -1);
            QCOMPARE(error.kind, AttachmentStaging::Error::Kind::Cancelled);
        } else {
            QCOMPARE(staging.stage(a, {}, nullptr), 0);
            staging.setTarget(0, Month, QStringLiteral("1_a.jpg"));
            if (end != QLatin1String("discard"))
                QVERIFY(staging.prepare(1, nullptr));
            // In the destroyed case nothing calls discard, so the destructor alone must remove the
            // copy and the list.
            if (end != QLatin1String("destroyed"))
                staging.discard();
        }
    }
    // Whichever way the save ended, no file is left, .staging is gone, and the month folder still
    // exists.
    QVERIFY(filesUnder(pics()).isEmpty());
    QVERIFY(!QFileInfo::exists(pics() + QStringLiteral("/.staging")));
    QVERIFY(QFileInfo(pics() + QLatin1Char('/') + Month).isDir());
}

void TestAttachmentStaging::takenNameIsReportedAndKeptForTheSweep()
{
    const QString a = source(QStringLiteral("a.jpg"), "ours");
    auto db = Database::open(m_db, static_cast<QString*>(nullptr));
    QVERIFY(db);
    Item item;
    item.name = QStringLiteral("瓶");
    // This first list is overwritten with setAttachments once the real id is known.
    item.fj = QStringLiteral("|202612\\1_a.jpg|");
    qint64 id = 0;
    QVERIFY(ItemTable::insert(*db, item, &id, nullptr));
    const QString target = pics() + QStringLiteral("/202612/%1_a.jpg").arg(id);
    {
        AttachmentStaging staging(pics());
        QCOMPARE(staging.stage(a, {}, nullptr), 0);
        staging.setTarget(0, Month, QStringLiteral("%1_a.jpg").arg(id));
        QVERIFY(staging.prepare(id, nullptr));
        QVERIFY(ItemTable::setAttachments(*db, id, QStringLiteral("|202612\\%1_a.jpg|").arg(id),
                                          nullptr));
        // Another program takes the name between the choice and the move.
        QVERIFY(writeFile(target, "theirs"));
        const QList<AttachmentStaging::Placement> placed = staging.place();
        QCOMPARE(placed.size(), 1);
        QCOMPARE(placed.at(0).storedName, QStringLiteral("202612\\%1_a.jpg").arg(id));
        // place does not overwrite an existing file: it reports NameTaken together with the stored
        // name it wanted.
        QCOMPARE(placed.at(0).error.kind, AttachmentStaging::Error::Kind::NameTaken);
    }
    QCOMPARE(readFile(target), QByteArray("theirs"));

    // The next start cannot place it either and says so, keeping it.
    AttachmentStaging::SweepResult swept = AttachmentStaging::sweep(*db, pics());
    // The copy is kept inside its save folder under .staging, still holding this test's content.
    QCOMPARE(swept.leftBehind.size(), 1);
    QVERIFY(swept.leftBehind.constFirst().contains(QStringLiteral("/.staging/save-")));
    QCOMPARE(readFile(swept.leftBehind.constFirst()), QByteArray("ours"));

    // Once the name is free again it is placed without a word.
    QVERIFY(QFile::remove(target));
    // With the name free, sweep finishes the move, counts it in placed and leaves nothing else
    // behind.
    swept = AttachmentStaging::sweep(*db, pics());
    QVERIFY(swept.leftBehind.isEmpty());
    QCOMPARE(swept.placed, 1);
    QCOMPARE(readFile(target), QByteArray("ours"));
    QCOMPARE(filesUnder(pics()), QStringList{QStringLiteral("202612/%1_a.jpg").arg(id)});
}

void TestAttachmentStaging::killedSaveIsSwept_data()
{
    // Where the process dies in a save of two files; what the next start finds.
    QTest::addColumn<QString>("killedAt");
    // committed is true where the transaction had committed, so the item row exists for sweep to
    // read.
    QTest::addColumn<bool>("committed");
    QTest::newRow("while copying") << "copying" << false;
    QTest::newRow("after copying") << "staged" << false;
    QTest::newRow("after the list, before the commit") << "prepared" << false;
    QTest::newRow("after the commit") << "committed" << true;
    QTest::newRow("between the two moves") << "oneMoved" << true;
    QTest::newRow("after the moves") << "placed" << true;
}

void TestAttachmentStaging::killedSaveIsSwept()
{
    QFETCH(QString, killedAt);
    QFETCH(bool, committed);
    const QString a = source(QStringLiteral("a.jpg"), "front");
    const QString b = source(QStringLiteral("b.jpg"), "back");

    // The save runs in a child process that ends at the named point as a
    // kill would end it: no destructor runs, nothing is cleaned.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        auto db = Database::open(m_db, static_cast<QString*>(nullptr));
        // The distinct exit codes 2 to 5 show which setup step failed in the child; the parent
        // requires 0.
        if (!db)
            ::_exit(2);
        auto* staging = new AttachmentStaging(pics()); // never deleted
        staging->stage(a, {}, nullptr);
        if (killedAt == QLatin1String("copying")) {
            // Half of the second copy is written.
            QDir dir(pics() + QStringLiteral("/.staging"));
            // The single save folder holds n.part for the n-th staged file; writing part of 2.part
            // mimics a copy cut off midway.
            const QString folder = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot).constFirst();
            writeFile(dir.filePath(folder) + QStringLiteral("/2.part"), "ba");
            ::_exit(0);
        }
        staging->stage(b, {}, nullptr);
        if (killedAt == QLatin1String("staged"))
            ::_exit(0);
        // Never committed or deleted in the cases that stop before commit, so the item insert is
        // lost when the child ends.
        auto* transaction = new Transaction(*db);
        Item item;
        item.name = QStringLiteral("两面");
        qint64 id = 0;
        if (!ItemTable::insert(*db, item, &id, nullptr))
            ::_exit(3);
        staging->setTarget(0, Month, QStringLiteral("%1_a.jpg").arg(id));
        staging->setTarget(1, Month, QStringLiteral("%1_b.jpg").arg(id));
        // The list is recorded and the attachment names are written inside the same open
        // transaction, before the commit.
        if (!staging->prepare(id, nullptr) ||
            !ItemTable::setAttachments(
                *db, id, QStringLiteral("|202612\\%1_a.jpg|202612\\%1_b.jpg|").arg(id), nullptr))
            ::_exit(4);
        if (killedAt == QLatin1String("prepared"))
            ::_exit(0);
        if (!transaction->commit())
            ::_exit(5);
        if (killedAt == QLatin1String("committed"))
            ::_exit(0);
        if (killedAt == QLatin1String("oneMoved")) {
            QDir dir(pics() + QStringLiteral("/.staging"));
            const QString folder = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot).constFirst();
            // Moves only the first part by hand, as if place() had stopped after one file.
            QFile::rename(dir.filePath(folder) + QStringLiteral("/1.part"),
                          pics() + QStringLiteral("/202612/%1_a.jpg").arg(id));
            ::_exit(0);
        }
        staging->place();
        ::_exit(0);
    }
    int status = 0;
    // The child must have ended normally with code 0, meaning it reached its stop point.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    auto db = Database::open(m_db, static_cast<QString*>(nullptr));
    QVERIFY(db);
    const AttachmentStaging::SweepResult swept = AttachmentStaging::sweep(*db, pics());
    QVERIFY2(swept.leftBehind.isEmpty(), qPrintable(swept.leftBehind.join(QLatin1Char(' '))));
    const QVariant id = TestDatabase::scalar(m_db, QStringLiteral("SELECT max(id) FROM cp"));
    // With no item row, max(id) is null and sweep must delete every staged copy.
    if (!committed) {
        QVERIFY(id.isNull());
        // Nothing is left that no item names.
        QVERIFY2(filesUnder(pics()).isEmpty(),
                 qPrintable(filesUnder(pics()).join(QLatin1Char(' '))));
        QVERIFY(!QFileInfo::exists(pics() + QStringLiteral("/.staging")));
        return;
    }
    // Every name the item lists is a whole file, and there is nothing else.
    const qint64 n = id.toLongLong();
    QCOMPARE(filesUnder(pics()), (QStringList{QStringLiteral("202612/%1_a.jpg").arg(n),
                                              QStringLiteral("202612/%1_b.jpg").arg(n)}));
    QCOMPARE(readFile(pics() + QStringLiteral("/202612/%1_a.jpg").arg(n)), QByteArray("front"));
    QCOMPARE(readFile(pics() + QStringLiteral("/202612/%1_b.jpg").arg(n)), QByteArray("back"));
    // Worked counts: after the commit both files are still staged, so 2; after one move, 1; after
    // place(), 0.
    QCOMPARE(swept.placed, killedAt == QLatin1String("committed")  ? 2
                           : killedAt == QLatin1String("oneMoved") ? 1
                                                                   : 0);
}

void TestAttachmentStaging::sweepKeepsWhatItCannotDecide()
{
    // A list whose item cannot be read now: whether it committed is unknown.
    const QString folder = pics() + QStringLiteral("/.staging/save-abc123");
    QVERIFY(writeFile(folder + QStringLiteral("/1.part"), "kept"));
    QVERIFY(writeFile(folder + QStringLiteral("/manifest"),
                      "xiulan-staging 1\nitem 4\n1.part\t202612\t4_a.jpg\nend\n"));
    auto db = Database::open(m_db, static_cast<QString*>(nullptr));
    QVERIFY(db);
    // Another program holds the collection locked.
    sqlite3* other = nullptr;
    // A second connection holds an exclusive lock, so sweep cannot read whether item 4 exists.
    QCOMPARE(sqlite3_open(QFile::encodeName(m_db).constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    AttachmentStaging::SweepResult swept = AttachmentStaging::sweep(*db, pics());
    // A folder it cannot decide on is reported whole and left untouched.
    QCOMPARE(swept.leftBehind, QStringList{folder});
    QCOMPARE(readFile(folder + QStringLiteral("/1.part")), QByteArray("kept"));

    // Readable again, and the item does not name it: it goes.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    swept = AttachmentStaging::sweep(*db, pics());
    QVERIFY(swept.leftBehind.isEmpty());
    // Readable now and with no item 4 naming the file, the folder is removed and counted once.
    QCOMPARE(swept.removed, 1);
    QVERIFY(!QFileInfo::exists(pics() + QStringLiteral("/.staging")));
}

void TestAttachmentStaging::sweepNeverReachesOutside()
{
    // A list naming places outside the folders, for an item that names them.
    auto db = Database::open(m_db, static_cast<QString*>(nullptr));
    QVERIFY(db);
    Item item;
    // The item names a path climbing out of the folder as well as a plain x.jpg, so only the path
    // checks can stop a move.
    item.fj = QStringLiteral("|202612\\../../escaped.jpg|202612\\x.jpg|");
    qint64 id = 0;
    QVERIFY(ItemTable::insert(*db, item, &id, nullptr));
    const QString folder = pics() + QStringLiteral("/.staging/save-def456");
    QVERIFY(writeFile(folder + QStringLiteral("/1.part"), "x"));
    // One entry climbs out through its encoded file name and the other through its part name,
    // which points at the database.
    QVERIFY(writeFile(folder + QStringLiteral("/manifest"),
                      "xiulan-staging 1\nitem " + QByteArray::number(id) +
                          "\n1.part\t202612\t..%2F..%2Fescaped.jpg\n"
                          "../../db.dat\t202612\tx.jpg\nend\n"));
    const AttachmentStaging::SweepResult swept = AttachmentStaging::sweep(*db, pics());
    // Neither entry is moved or kept: nothing is placed, no file escapes, and the database stays
    // where it was.
    QVERIFY(swept.leftBehind.isEmpty());
    QCOMPARE(swept.placed, 0);
    QVERIFY(filesUnder(pics()).isEmpty());
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("escaped.jpg"))));
    QVERIFY(QFileInfo::exists(m_db));
}

void TestAttachmentStaging::descriptionsAreChinese_data()
{
    using EK = AttachmentStaging::Error::Kind;
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("systemError");
    QTest::addColumn<QString>("text");
    // systemError takes an errno value or 0; its text is added in brackets after the Chinese
    // explanation.
    QTest::newRow("disk full") << int(EK::Write) << 0 << ENOSPC
                               << "写入“/p/x”时出错：磁盘空间不足（No space left on device）";
    QTest::newRow("read") << int(EK::Read) << 0 << EIO
                          << "读取文件“/p/x”时出错：磁盘读写错误（Input/output error）";
    QTest::newRow("move") << int(EK::Move) << 0 << EACCES
                          << "无法把附件文件移到“/p/x”：没有访问权限（Permission denied）";
    QTest::newRow("taken") << int(EK::NameTaken) << 0 << 0 << "“/p/x”已被其他文件占用";
    // Source errors describe the kind of the chosen path instead of a system error.
    QTest::newRow("pipe") << int(EK::Source) << int(Kind::Pipe) << 0
                          << "“/p/x”是命名管道，不是普通文件";
    QTest::newRow("loop") << int(EK::Source) << int(Kind::LinkLoop) << ELOOP
                          << "“/p/x”是循环的符号链接，找不到它最终指向的文件";
    QTest::newRow("stopped") << int(EK::Cancelled) << 0 << 0 << "已取消复制附件文件";
}

void TestAttachmentStaging::descriptionsAreChinese()
{
    QFETCH(int, kind);
    QFETCH(int, source);
    QFETCH(int, systemError);
    QFETCH(QString, text);
    AttachmentStaging::Error error;
    // The error is built by hand: description() reads only kind, source, path and systemError.
    error.kind = AttachmentStaging::Error::Kind(kind);
    error.source = Kind(source);
    error.path = QStringLiteral("/p/x");
    error.systemError = systemError;
    QCOMPARE(error.description(), text);
}

XIULAN_TEST_MAIN(TestAttachmentStaging)
#include "tst_attachmentstaging.moc"
