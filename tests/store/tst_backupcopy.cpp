#include "TestDatabase.h"
#include "TestMain.h"

#include "store/copies/BackupCopy.h"
#include "store/database/Database.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

constexpr int Files = 8;
// Enough for more than 40 pages, of which one is damaged below.
constexpr int Items = 600;

bool fill(const QString& path, int count)
{
    return TestDatabase::exec(
        path,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < ?) INSERT INTO cp (name, xx) SELECT '藏品' || i, "
                       "printf('%.*c', 300 + i % 200, 'x') FROM n"),
        {count});
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every file and folder under root, hidden ones too, relative to it.
QStringList entriesUnder(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(root).relativeFilePath(it.next()));
    found.sort();
    return found;
}

QString attachmentName(int i)
{
    return QStringLiteral("2026%1/%2_附件.jpg").arg(1 + i % 2, 2, 10, QLatin1Char('0')).arg(i);
}

} // namespace

// The check of the database copy runs beside the attachment copy: what the
// user gets must be the same as when one followed the other.
class TestBackupCopy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void checkBesideTheAttachmentCopy_data();
    void checkBesideTheAttachmentCopy();
    void stopWhileTheDatabaseIsCopied();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_db;
    QString m_pics;
};

void TestBackupCopy::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = m_dir->filePath(QStringLiteral("db.dat"));
    m_pics = m_dir->filePath(QStringLiteral("pics"));
    QVERIFY(TestDatabase::create(m_db));
    QVERIFY(fill(m_db, Items));
    for (int i = 0; i < Files; ++i)
        QVERIFY(writeBytes(m_pics + QLatin1Char('/') + attachmentName(i),
                           QByteArray(64 * 1024, char('a' + i))));
}

void TestBackupCopy::checkBesideTheAttachmentCopy_data()
{
    QTest::addColumn<bool>("damaged");  // the copy fails its check
    QTest::addColumn<int>("stopAt");    // files done when the progress says stop; -1 never
    QTest::addColumn<bool>("vanishes"); // a source file goes while the attachments are copied
    QTest::addColumn<bool>("older");    // an older backup's folder is there, one name held
    QTest::addColumn<QString>("error"); // how the database error begins
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("filesDone"); // the last progress of the attachments; -1 none

    const QString damaged = QStringLiteral("数据库文件已损坏");
    const QString stopped = QStringLiteral("备份已取消");
    // clang-format off
    QTest::newRow("sound")                                << false << -1 << false << false << QString() << 0 << Files;
    QTest::newRow("damaged copy")                         << true  << -1 << false << false << damaged   << 0 << Files;
    QTest::newRow("stopped as the attachments begin")     << false << 0  << false << false << stopped   << 0 << 0;
    QTest::newRow("stopped among the attachments")        << false << 3  << false << false << stopped   << 0 << 3;
    QTest::newRow("an attachment goes")                   << false << -1 << true  << false << QString() << 1 << Files;
    QTest::newRow("damaged copy, an attachment goes")     << true  << -1 << true  << false << damaged   << 1 << Files;
    QTest::newRow("older folder, a name held")            << false << -1 << false << true  << QString() << 1 << Files;
    QTest::newRow("damaged copy into an older folder")    << true  << -1 << false << true  << damaged   << 0 << -1;
    QTest::newRow("stopped among older attachments")      << false << 3  << false << true  << stopped   << 0 << 3;
    // clang-format on
}

void TestBackupCopy::checkBesideTheAttachmentCopy()
{
    QFETCH(bool, damaged);
    QFETCH(int, stopAt);
    QFETCH(bool, vanishes);
    QFETCH(bool, older);
    QFETCH(QString, error);
    QFETCH(int, failures);
    QFETCH(int, filesDone);

    if (damaged) {
        // A page among the items overwritten; the schema on page 1 is whole,
        // so the collection opens and only the check of the copy finds it.
        QFile f(m_db);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 40 * 4096);
        f.seek(20 * 4096);
        f.write(QByteArray(4096, '\x55'));
    }
    const QString target = m_dir->filePath(QStringLiteral("备份.dat"));
    const QString pictures = BackupCopy::attachmentFolderOf(target);
    constexpr int Held = 5;
    const QString heldName = pictures + QLatin1Char('/') + attachmentName(Held);
    if (older) {
        // A folder where a file is to go: that copy fails, the folder stays.
        QVERIFY(QDir().mkpath(heldName));
        QVERIFY(writeBytes(heldName + QStringLiteral("/旧的.jpg"), "older"));
    }
    const QStringList before = older ? entriesUnder(pictures) : QStringList();

    StoreError openError;
    std::unique_ptr<Database> source = Database::open(m_db, &openError);
    QVERIFY2(source, qPrintable(openError.description()));
    qint64 attachmentsDone = -1;
    const BackupCopy::Result result =
        BackupCopy::run(*source, target, m_pics, [&](const BackupCopy::Progress& p) {
            if (p.stage != BackupCopy::Progress::Stage::Attachments)
                return true;
            attachmentsDone = p.filesDone;
            if (vanishes && p.filesDone == 2)
                QFile::remove(m_pics + QLatin1Char('/') + attachmentName(Held));
            return p.filesDone != stopAt;
        });
    source.reset();

    QCOMPARE(result.databaseError.left(error.size()), error);
    QCOMPARE(result.databaseError.isEmpty(), error.isEmpty());
    QCOMPARE(result.stopped, stopAt >= 0);
    QCOMPARE(result.attachments.failures.size(), failures);
    QCOMPARE(attachmentsDone, qint64(filesDone));

    QCOMPARE(QFileInfo::exists(target), error.isEmpty());
    if (error.isEmpty()) {
        QCOMPARE(TestDatabase::scalar(target, QStringLiteral("PRAGMA quick_check")).toString(),
                 QStringLiteral("ok"));
        QCOMPARE(TestDatabase::scalar(target, QStringLiteral("SELECT COUNT(*) FROM cp")).toInt(),
                 Items);
        // The mark of an unfinished backup is gone.
        QCOMPARE(QDir(pictures).entryList(QDir::Files | QDir::Hidden), QStringList());
        for (int i = 0; i < Files; ++i)
            QCOMPARE(QFileInfo(pictures + QLatin1Char('/') + attachmentName(i)).isFile(),
                     i != Held || (!vanishes && !older));
    } else if (!older) {
        // Nothing of a backup that was not put in place stays.
        QVERIFY(!QFileInfo::exists(pictures));
    }
    if (older) {
        // The older backup keeps what it had; a failed check adds nothing to it.
        QVERIFY(QFileInfo(heldName).isDir());
        const QStringList after = entriesUnder(pictures);
        for (const QString& entry : before)
            QVERIFY2(after.contains(entry), qPrintable(entry));
        if (damaged)
            QCOMPARE(after, before);
    }
    // No temporary is left, beside the database nor among the attachments.
    QCOMPARE(entriesUnder(m_dir->path()).filter(QStringLiteral(".part")), QStringList());
}

void TestBackupCopy::stopWhileTheDatabaseIsCopied()
{
    const QString target = m_dir->filePath(QStringLiteral("备份.dat"));
    StoreError openError;
    std::unique_ptr<Database> source = Database::open(m_db, &openError);
    QVERIFY2(source, qPrintable(openError.description()));
    bool attachmentsBegan = false;
    const BackupCopy::Result result =
        BackupCopy::run(*source, target, m_pics, [&](const BackupCopy::Progress& p) {
            attachmentsBegan |= p.stage == BackupCopy::Progress::Stage::Attachments;
            return false;
        });
    QVERIFY(result.stopped);
    QCOMPARE(result.databaseError, QStringLiteral("备份已取消"));
    QVERIFY(!attachmentsBegan);
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!QFileInfo::exists(BackupCopy::attachmentFolderOf(target)));
    QCOMPARE(entriesUnder(m_dir->path()).filter(QStringLiteral(".part")), QStringList());
}

XIULAN_TEST_MAIN(TestBackupCopy)
#include "tst_backupcopy.moc"
