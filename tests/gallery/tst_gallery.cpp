/*
 * Drives GalleryWindow and its GalleryModel against a temporary database of four items, a pictures
 * folder named after the database with .pics, and a thumbnail cache folder. init builds a fresh
 * set of these for each test and cleanup tears them down. Rows fill asynchronously: the model may
 * still be reading ids, and each row stays in State::Loading until it settles as Picture,
 * NoPicture or Unreadable, so tests call settle before checking. Other tests call ThumbnailLoader
 * and ThumbnailCache directly, or check that the window follows committed writes, a closed
 * collection, Enter and double click, and a remembered thumbnail size.
 */
#include "PermissionsEnforced.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include "gallery/GalleryModel.h"
#include "gallery/GalleryWindow.h"
#include "gallery/ThumbnailCache.h"
#include "gallery/ThumbnailLoader.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "store/collection/Collection.h"
#include "store/collection/CollectionWrite.h"
#include "store/database/Database.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace {

using State = GalleryModel::State;

// Creates the parent folders first; QImage::save picks the file format from the suffix.
bool writePicture(const QString& path, const QSize& size, QColor colour)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path);
}

} // namespace

class TestGallery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void eachItemShowsItsFirstPictureOrAPlaceholder();
    void thumbnailsComeFromTheCacheUntilThePictureChanges();
    void aCacheThatCannotBeWrittenOnlyCostsSpeed();
    void aLargeResultReachesEveryRow();
    void followsWrites();
    void emptyWhileTheCollectionIsClosed();
    void enterAndDoubleClickChooseTheItem();
    void theSizeIsAdjustableAndRemembered();

private:
    // The new row's id is read back as max(id) straight after the insert.
    qint64 addItem(const QString& name, const QString& fj);
    // Empty criteria list every item; a window held from earlier in the test is destroyed when
    // m_window is replaced.
    GalleryWindow* openWindow();
    // Waits until no row of the model is still loading.
    bool settle(GalleryWindow* window);
    State stateOf(GalleryWindow* window, qint64 id);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_db;
    QString m_pics;
    QString m_cache;
    std::unique_ptr<Settings> m_settings;
    Services m_services;
    std::unique_ptr<Collection> m_collection;
    std::unique_ptr<GalleryWindow> m_window;
    // Ids of the four items made in init, one for each way a row can end up.
    qint64 m_picture = 0, m_none = 0, m_damaged = 0, m_missing = 0;
};

void TestGallery::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = m_dir->filePath(QStringLiteral("db.dat"));
    m_pics = m_db + QStringLiteral(".pics");
    m_cache = m_dir->filePath(QStringLiteral("cache"));
    QVERIFY(TestDatabase::create(m_db));
    QVERIFY(writePicture(m_pics + QStringLiteral("/202612/a.png"), {400, 200}, Qt::darkGreen));
    QDir().mkpath(m_pics + QStringLiteral("/202612"));
    QFile damaged(m_pics + QStringLiteral("/202612/broken.jpg"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(2000, 'x'));
    damaged.close();
    // The first picture counts, after a document.
    m_picture =
        addItem(QStringLiteral("青花梅瓶"), QStringLiteral("|202612\\notes.pdf|202612\\a.png|"));
    // A bare "|" lists no attachment, so this item has no picture.
    m_none = addItem(QStringLiteral("铜镜"), QStringLiteral("|"));
    // A file of 2000 'x' bytes carries a picture suffix but cannot be decoded.
    m_damaged = addItem(QStringLiteral("玉璧"), QStringLiteral("|202612\\broken.jpg|"));
    // gone.png is never written, so this item also ends up Unreadable.
    m_missing = addItem(QStringLiteral("紫砂壶"), QStringLiteral("|202612\\gone.png|"));
    m_settings = std::make_unique<Settings>(m_dir->filePath(QStringLiteral("settings.ini")));
    m_services.settings = m_settings.get();
    m_collection = std::make_unique<Collection>();
    StoreError error;
    QVERIFY(m_collection->open(m_db, &error));
}

// The window was given a reference to the collection, so it goes first; the temporary folder goes
// last, after the database is closed.
void TestGallery::cleanup()
{
    m_window.reset();
    m_collection.reset();
    m_dir.reset();
}

qint64 TestGallery::addItem(const QString& name, const QString& fj)
{
    TestDatabase::exec(m_db, QStringLiteral("INSERT INTO cp (name, fj) VALUES (?, ?)"), {name, fj});
    return TestDatabase::scalar(m_db, QStringLiteral("SELECT max(id) FROM cp")).toLongLong();
}

GalleryWindow* TestGallery::openWindow()
{
    m_window = std::make_unique<GalleryWindow>(m_services, *m_collection, m_cache, nullptr);
    m_window->setCurrentCriteria({});
    m_window->show();
    return m_window.get();
}

bool TestGallery::settle(GalleryWindow* window)
{
    GalleryModel* model = window->model();
    return QTest::qWaitFor(
        [&] {
            if (model->isReadingIds())
                return false;
            for (int r = 0; r < model->rowCount(); ++r) {
                // StateRole returns the state as an int, cast back to compare.
                if (State(model->index(r).data(GalleryModel::StateRole).toInt()) == State::Loading)
                    return false;
            }
            return true;
        },
        10000);
}

// Looks a row up by IdRole rather than position; State(-1) means no row has that id, which is how
// followsWrites detects the deleted item.
State TestGallery::stateOf(GalleryWindow* window, qint64 id)
{
    GalleryModel* model = window->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->index(r).data(GalleryModel::IdRole).toLongLong() == id)
            return State(model->index(r).data(GalleryModel::StateRole).toInt());
    }
    return State(-1);
}

void TestGallery::eachItemShowsItsFirstPictureOrAPlaceholder()
{
    GalleryWindow* window = openWindow();
    QVERIFY(settle(window));
    GalleryModel* model = window->model();
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(model->index(0).data().toString(), QStringLiteral("青花梅瓶"));
    QCOMPARE(stateOf(window, m_picture), State::Picture);
    QCOMPARE(stateOf(window, m_none), State::NoPicture);
    QCOMPARE(stateOf(window, m_damaged), State::Unreadable);
    QCOMPARE(stateOf(window, m_missing), State::Unreadable);
    // At thumbnail size, proportions kept, centred on a square.
    const QImage thumb = model->index(0).data(Qt::DecorationRole).value<QPixmap>().toImage();
    QCOMPARE(thumb.size(), QSize(model->edge(), model->edge()));
    QCOMPARE(thumb.pixelColor(model->edge() / 2, model->edge() / 2), QColor(Qt::darkGreen));
    // The 400×200 picture scaled into a square fills only the middle half of its height, so row 2
    // lies in the transparent band above it.
    QCOMPARE(thumb.pixelColor(model->edge() / 2, 2).alpha(), 0);
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("galleryCountLabel"))->text(),
             QStringLiteral("共 4 件藏品"));
    QVERIFY(
        !window->findChild<QListView*>(QStringLiteral("galleryView"))->accessibleName().isEmpty());
}

void TestGallery::thumbnailsComeFromTheCacheUntilThePictureChanges()
{
    const QString picture = m_pics + QStringLiteral("/202612/a.png");
    ThumbnailCache cache(m_cache);
    // The first call finds nothing cached, so it decodes the picture and stores the result.
    const QImage first = ThumbnailLoader::make(cache, picture, 128);
    QCOMPARE(first.pixelColor(10, 10), QColor(Qt::darkGreen));
    const QString key = ThumbnailCache::keyOf(QFileInfo(picture), 128);
    // What the cache holds is what is shown: mark it to tell it apart.
    QImage marked = first;
    marked.fill(Qt::red);
    QVERIFY(cache.write(key, marked));
    QCOMPARE(ThumbnailLoader::make(cache, picture, 128).pixelColor(10, 10), QColor(Qt::red));
    // A changed picture has another key: never shown stale.
    QTest::qWait(20);
    QVERIFY(writePicture(picture, {300, 300}, Qt::blue));
    QCOMPARE(ThumbnailLoader::make(cache, picture, 128).pixelColor(10, 10), QColor(Qt::blue));
    // A cache removed while in use is made again.
    QVERIFY(QDir(m_cache).removeRecursively());
    QCOMPARE(ThumbnailLoader::make(cache, picture, 128).pixelColor(10, 10), QColor(Qt::blue));
    // A temporary a killed run left is swept; finished thumbnails stay.
    const QString sub =
        m_cache + QLatin1Char('/') + ThumbnailCache::keyOf(QFileInfo(picture), 128).left(2);
    QFile stale(sub + QStringLiteral("/x.png.xiulan-abcdef.part"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    cache.sweep();
    QVERIFY(!stale.exists());
    QVERIFY(!QDir(sub).entryList(QDir::Files).isEmpty());
}

void TestGallery::aCacheThatCannotBeWrittenOnlyCostsSpeed()
{
    PermissionsEnforced enforced;
    if (!enforced.active())
        QSKIP("file permissions cannot be enforced here");
    QVERIFY(QDir().mkpath(m_cache));
    // Read and enter only, so no thumbnail or temporary file can be written into the cache.
    QVERIFY(QFile::setPermissions(m_cache, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    ThumbnailCache cache(m_cache);
    const QImage image = ThumbnailLoader::make(cache, m_pics + QStringLiteral("/202612/a.png"), 96);
    // Write access is restored before any check, so an early return from a failing check still
    // leaves the folder removable.
    QFile::setPermissions(m_cache,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!image.isNull());
    // The image is still made, and nothing at all, not even a temporary, was left in the folder.
    QVERIFY(QDir(m_cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

void TestGallery::aLargeResultReachesEveryRow()
{
    // The recursive query inserts items numbered 0 to extra-1; with the four from init the model
    // should reach 4 + extra rows.
    const int extra = GalleryModel::FirstScreen + 60;
    QVERIFY(TestDatabase::exec(
        m_db,
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 "
                       "< ?) INSERT INTO cp (name) SELECT '钱币' || i FROM n"),
        {extra}));
    GalleryWindow* window = openWindow();
    GalleryModel* model = window->model();
    // Straight after opening, only the first screen of rows is present, before the remaining ids
    // arrive.
    QCOMPARE(model->rowCount(), GalleryModel::FirstScreen);
    QVERIFY(QTest::qWaitFor([&] { return !model->isReadingIds(); }, 10000));
    QCOMPARE(model->rowCount(), 4 + extra);
    QCOMPARE(model->index(model->rowCount() - 1).data().toString(),
             QStringLiteral("钱币%1").arg(extra - 1));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("galleryCountLabel"))->text(),
             QStringLiteral("共 %1 件藏品").arg(4 + extra));
}

void TestGallery::followsWrites()
{
    GalleryWindow* window = openWindow();
    QVERIFY(settle(window));
    QVERIFY(writePicture(m_pics + QStringLiteral("/202612/b.png"), {50, 80}, Qt::yellow));
    {
        // The updates go through write.db(), and itemChanged names the items they touched; the
        // window should pick them up only after commit, which closes the write at the end of this
        // scope.
        CollectionWrite write(*m_collection);
        QVERIFY(write.isActive());
        Statement give(write.db(), QStringLiteral("UPDATE cp SET fj=? WHERE id=?"));
        give.bindAll({QStringLiteral("|202612\\b.png|"), m_none});
        QVERIFY(give.exec());
        // del=1 hides the item from the listing, so m_missing's row must disappear.
        Statement drop(write.db(), QStringLiteral("UPDATE cp SET del=1 WHERE id=?"));
        drop.bindAll({m_missing});
        QVERIFY(drop.exec());
        write.itemChanged(m_none);
        write.itemChanged(m_missing);
        QVERIFY(write.commit());
    }
    QVERIFY(settle(window));
    QCOMPARE(window->model()->rowCount(), 3);
    QCOMPARE(stateOf(window, m_none), State::Picture);
    QCOMPARE(stateOf(window, m_missing), State(-1));
}

void TestGallery::emptyWhileTheCollectionIsClosed()
{
    GalleryWindow* window = openWindow();
    QVERIFY(settle(window));
    auto* count = window->findChild<QLabel*>(QStringLiteral("galleryCountLabel"));
    m_collection->close();
    // Closing takes effect at once, with no wait needed.
    QCOMPARE(window->model()->rowCount(), 0);
    QCOMPARE(count->text(), QStringLiteral("没有打开数据库。"));
    StoreError error;
    QVERIFY(m_collection->open(m_db, &error));
    QVERIFY(settle(window));
    QCOMPARE(window->model()->rowCount(), 4);

    // An empty result says so.
    store::SearchCriteria nothing;
    // No item has an f1 of this value, so the result is empty.
    nothing.f1 = 999;
    window->setCurrentCriteria(nothing);
    QCOMPARE(window->model()->rowCount(), 0);
    QCOMPARE(count->text(), QStringLiteral("没有藏品。"));
}

void TestGallery::enterAndDoubleClickChooseTheItem()
{
    GalleryWindow* window = openWindow();
    QVERIFY(settle(window));
    QSignalSpy chosen(window, &GalleryWindow::itemChosen);
    auto* view = window->findChild<QListView*>(QStringLiteral("galleryView"));
    // Row 2 is m_damaged, the third item inserted in init.
    view->setCurrentIndex(window->model()->index(2));
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toLongLong(), m_damaged);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect second = view->visualRect(window->model()->index(1));
    QVERIFY(second.isValid());
    // A real double click starts with a press and a release.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(chosen.at(1).at(0).toLongLong(), m_none);
}

void TestGallery::theSizeIsAdjustableAndRemembered()
{
    GalleryWindow* window = openWindow();
    QVERIFY(settle(window));
    auto* slider = window->findChild<QSlider*>(QStringLiteral("thumbSizeSlider"));
    QVERIFY(slider);
    // The largest slider value maps to LargestEdge; thumbnails are then made again at that size,
    // hence the second settle.
    slider->setValue(slider->maximum());
    QCOMPARE(window->model()->edge(), GalleryWindow::LargestEdge);
    QVERIFY(settle(window));
    const QPixmap thumb = window->model()->index(0).data(Qt::DecorationRole).value<QPixmap>();
    QCOMPARE(thumb.width(), GalleryWindow::LargestEdge);
    // The new window reads the same Settings, so the edge it starts with must be the one chosen
    // above.
    m_window.reset();
    window = openWindow();
    QCOMPARE(window->model()->edge(), GalleryWindow::LargestEdge);
}

XIULAN_TEST_MAIN(TestGallery)
#include "tst_gallery.moc"
