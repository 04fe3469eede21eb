/*
 * Drives the attachment panel of the main window through a TestHarness. Each test writes pictures
 * or raw bytes into the item's attachment subfolder and sets the item's fj column to a
 * pipe-separated list of backslash entries. It then starts or reshows the window and checks the
 * list, the preview label's size, position and pixmap, the stepping buttons, the shell and the
 * scripted dialogs. init gives every test a fresh database holding one category and one item, and
 * cleanup drops the harness. Dialog answers are queued with expectMessage, expectOpen or
 * expectInput before the action that raises them, and VERIFY_BOXES checks them afterwards.
 * modify() must run before add or remove have any effect.
 */
#include "TestDatabase.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "attachments/AttachmentController.h"
#include "common/ClickLabel.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <QtEndian>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

// Dialog texts that the scripted dialog service compares word for word. Month is the subfolder
// under ".pics/" used both by stored() and by the fj entries written in the tests, so the two must
// name the same folder.
const QString EmptyName = QStringLiteral("显示附件时出现“文件名为空”的错误！");
const QString NotFound = QStringLiteral("显示附件时出现“找不到文件”的错误！");
const QString RemoveQuestion = QStringLiteral("您确定要从列表中删除选中的附件吗？");
const QString DeleteWarning = QStringLiteral("警告：此操作将同时从附件文件夹中彻底删除选中的附件，"
                                             "在“取消修改藏品数据”的情况下也无法恢复！\n"
                                             "您确定要彻底删除这个附件文件吗？");
const QString LoginCancelled = QStringLiteral("输入的密码为空或取消，管理员登录失败！");
const QString Month = QStringLiteral("202612");

// A picture of the given size: left half red, right half blue.
QImage picture(const QSize& size)
{
    // Format_RGB32 has no alpha channel, and the two fills together cover every pixel, so no
    // uninitialised memory reaches the encoder.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    // The width of this fill is width minus width/2, so an odd width loses no column: a width of
    // 31 gives 15 red and 16 blue columns.
    p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), Qt::blue);
    return image;
}

// Creates any missing parent folders first, so the save can open a file in a month folder that
// does not exist yet. Returns false if the image cannot be encoded in the given format or written.
bool writePicture(const QString& path, const QSize& size, const char* format)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return picture(size).save(path, format);
}

// Succeeds only when the file opens and every byte is written; a short write counts as a failure.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A JPEG whose EXIF orientation tag says "turn 90 degrees clockwise".
QByteArray turnedJpeg(const QSize& stored)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture(stored).save(&buffer, "JPEG", 95);
    // The length is passed explicitly because the literal holds NUL bytes: 8 header + 2 count + 12
    // entry + 4 next-offset bytes = 26.
    const QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08" // big-endian header, first IFD at 8
                          "\x00\x01"                   // one entry
                          "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00" // orientation 6
                          "\x00\x00\x00\x00",                                // no next IFD
                          26);
    // "Exif\0\0" also needs its explicit length of 6, or the two NULs would be dropped.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xff\xe1", 2);
    // A JPEG segment length counts its own two bytes but not the marker, so 6 + 26 + 2 gives 34,
    // written high byte first as 0x00 0x22.
    const quint16 length = quint16(payload.size() + 2);
    app1.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    // The APP1 segment is spliced in right after the two-byte start-of-image marker, ahead of
    // every segment the encoder wrote.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// Calls back on every event of one type that reaches a widget.
class EventProbe : public QObject {
public:
    // Installs itself on the widget at once, so any event sent after construction is seen. The
    // probe must outlive the events it watches.
    EventProbe(QWidget* widget, QEvent::Type type, std::function<void()> seen)
        : m_type(type), m_seen(std::move(seen))
    {
        widget->installEventFilter(this);
    }

protected:
    // Returns false so the widget still handles the event. The callback runs before the widget's
    // own handler, so for a paint it sees the state that is about to be drawn.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

} // namespace

// Each private slot is a Qt Test case, run between init and cleanup. The private helpers look
// widgets up by object name through the harness.
class TestAttachments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void fjValues_data();
    void fjValues();
    void fitting_data();
    void fitting();
    void extensions_data();
    void extensions();
    void orientationIsHonoured();
    void truncatedPictureShowsWithoutMessage();
    void steppingWraps();
    void listClickPreviews();
    void searchPaintsCountBeforePicture();
    void addAndRemoveOnlyWhileEditing();
    void addAppendsPendingEntry();
    void addIgnoresMissingOrCancelled();
    void addRefusesWhatIsNoOrdinaryFile_data();
    void addRefusesWhatIsNoOrdinaryFile();
    void removeLastOfThreeSelectsNewLast();
    void removeOnlyEntryEmptiesPreview();
    void removePendingAsksOnceAndKeepsFile();
    void removeAnsweredNoKeepsEverything();
    void removeOutsideFolderTouchesNothing();
    void removedStoredFileLeavesStoredList();
    void removeFailureKeepsFileAndList();
    void removeForDeletedItemKeepsFile();
    void openNeedsLogin();
    void openUsesDesktop();
    void openRefusesOutsideEntries();
    void emptyNameMessage();

private:
    // The window started on one item whose fj is given.
    void start(const QString& fj);
    // Shows the item again after its fj changed in the database.
    void reshow(const QString& fj);
    void modify();
    QString stored(const QString& name) const;
    QString storedFj() const;
    // List1 holds one row per fj entry, Image0 is the preview label, and the contents rectangle of
    // Picture0 is the box that previews are fitted into and centred in.
    QListWidget* list() const { return m_h->find<QListWidget>(QStringLiteral("List1")); }
    QLabel* image0() const { return m_h->find<QLabel>(QStringLiteral("Image0")); }
    QFrame* picture0() const { return m_h->find<QFrame>(QStringLiteral("Picture0")); }
    QRect box() const { return picture0()->contentsRect(); }
    // Emits clicked directly instead of sending a mouse event, so it reaches the label even while
    // the label is hidden; addAndRemoveOnlyWhileEditing relies on this.
    void click(const char* name) { m_h->find<ClickLabel>(QLatin1String(name))->clicked(); }

    // Rebuilt in init for every test, so no window, database or file carries over from one test to
    // the next.
    std::unique_ptr<TestHarness> m_h;
    // The id returned by addItem; it selects the row whose fj column the tests set and read.
    qint64 m_item = 0;
};

void TestAttachments::init()
{
    m_h = std::make_unique<TestHarness>();
    // A failed QVERIFY returns from init, and Qt Test then skips the test function.
    QVERIFY(m_h->createDefaultDatabase());
    const qint64 coins = m_h->addCategory(QStringLiteral("钱币"));
    m_item = m_h->addItem(QStringLiteral("开元通宝"), 1, coins);
}

void TestAttachments::cleanup()
{
    m_h.reset();
}

QString TestAttachments::stored(const QString& name) const
{
    // The attachment folder is the data path with ".pics" appended, so stored names end up as
    // "<data path>.pics/<Month>/<name>".
    return m_h->defaultDataPath() + QStringLiteral(".pics/") + Month + QLatin1Char('/') + name;
}

QString TestAttachments::storedFj() const
{
    // Reads the column straight from the database file, not from the window, so tests see only
    // what was actually written.
    return TestDatabase::scalar(m_h->defaultDataPath(),
                                QStringLiteral("SELECT fj FROM cp WHERE id=?"), {m_item})
        .toString();
}

void TestAttachments::start(const QString& fj)
{
    // fj is written before the window starts, so the first item shown already carries it.
    QVERIFY(m_h->setItemColumn(m_item, QStringLiteral("fj"), fj));
    m_h->startWindow();
}

void TestAttachments::reshow(const QString& fj)
{
    QVERIFY(m_h->setItemColumn(m_item, QStringLiteral("fj"), fj));
    // The tests click this button to make the window show the item again from the database.
    m_h->button(QStringLiteral("XPButton99"))->click();
}

// Enters the modify mode on the item on show as the editor leaves it.
void TestAttachments::modify()
{
    MainWindow* w = m_h->window();
    // The id is taken from results().current() here, before withdraw() runs on the next line.
    w->mode().set(EditMode::Modifying, w->results().current().id);
    w->results().withdraw();
}

void TestAttachments::fjValues_data()
{
    QTest::addColumn<QString>("fj");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("previewed");

    const QStringList none;
    // "|" and the empty string both yield no entries, no preview, no message and disabled stepping
    // buttons.
    QTest::newRow("no attachments") << "|" << none << none << false;
    QTest::newRow("empty") << "" << none << none << false;
    // Entries are listed exactly as stored, backslashes included, and the last one is previewed.
    QTest::newRow("two names") << "|202612\\1_a.png|202612\\1_b.png|" << none
                               << QStringList{"202612\\1_a.png", "202612\\1_b.png"} << true;
    QTest::newRow("missing file") << "|202612\\1_gone.png|" << QStringList{NotFound}
                                  << QStringList{"202612\\1_gone.png"} << false;
    // An entry that climbs out of the month folder is listed but reports "not found", even though
    // the run writes a real picture beside the database.
    QTest::newRow("parent folder") << "|202612\\..\\..\\..\\outside.png|" << QStringList{NotFound}
                                   << QStringList{"202612\\..\\..\\..\\outside.png"} << false;
    // OUTSIDE is replaced at run time by the absolute path of an existing picture. Even so, it is
    // refused with the same message.
    QTest::newRow("absolute path")
        << "|OUTSIDE|" << QStringList{NotFound} << QStringList{"OUTSIDE"} << false;
}

void TestAttachments::fjValues()
{
    QFETCH(QString, fj);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, entries);
    QFETCH(bool, previewed);
    TestHarness& h = *m_h;
    QVERIFY(writePicture(stored(QStringLiteral("1_a.png")), QSize(30, 20), "PNG"));
    QVERIFY(writePicture(stored(QStringLiteral("1_b.png")), QSize(40, 20), "PNG"));
    // A picture beside the database, outside the attachment folder.
    const QString outside = h.appPath() + QStringLiteral("/outside.png");
    // This picture must survive every row; the check near the end of fjValues makes sure it is
    // neither removed nor opened.
    QVERIFY(writePicture(outside, QSize(50, 20), "PNG"));
    fj.replace(QStringLiteral("OUTSIDE"), outside);
    for (QString& entry : entries)
        entry.replace(QStringLiteral("OUTSIDE"), outside);

    // One message is queued per expected dialog before the window starts, because the start itself
    // previews the last entry.
    for (const QString& m : messages)
        h.dialogs().expectMessage(m);
    start(fj);
    VERIFY_BOXES(h);
    // Every message raised during the start is an error box with the application's title.
    for (const auto& box : h.dialogs().messages()) {
        QCOMPARE(box.icon, dlg::Icon::Critical);
        QCOMPARE(box.title, QStringLiteral("岫澜收藏品管理系统"));
    }

    QStringList shown;
    for (int i = 0; i < list()->count(); ++i)
        shown.append(list()->item(i)->text());
    QCOMPARE(shown, entries);
    // The last row becomes current, and with no entries this is -1.
    QCOMPARE(list()->currentRow(), int(entries.size()) - 1);
    QCOMPARE(image0()->isVisible(), previewed);
    // Only the last picture, 1_b at 40 × 20, is previewed. It fits inside the box, so it is shown
    // at its natural size.
    if (previewed)
        QCOMPARE(image0()->size(), QSize(40, 20));
    const bool stepping = !entries.isEmpty();
    // The stepping buttons follow the entry count alone: a row whose preview failed still enables
    // them.
    QCOMPARE(h.button(QStringLiteral("XPButton77"))->isEnabled(), stepping);
    QCOMPARE(h.button(QStringLiteral("XPButton88"))->isEnabled(), stepping);
    QVERIFY(QFileInfo::exists(outside));
    QVERIFY(h.shell().opened().isEmpty());
}

void TestAttachments::fitting_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("4:3 larger than the box") << "large 4:3";
    QTest::newRow("100 x 100") << "100";
    QTest::newRow("square larger than the box") << "large square";
    QTest::newRow("landscape narrower but taller") << "narrow tall landscape";
    QTest::newRow("portrait taller than the box") << "tall portrait";
    QTest::newRow("portrait inside the box") << "small portrait";
}

void TestAttachments::fitting()
{
    QFETCH(QString, shape);
    TestHarness& h = *m_h;
    // Starts with no attachments first, so the layout, and with it the box, is settled before its
    // size is read.
    start(QStringLiteral("|"));
    VERIFY_BOXES(h);
    const QRect b = box();
    const int pw = b.width();
    const int ph = b.height();
    // With a square box, the "large square" row could not tell a stretch to the box from an
    // aspect-kept fit.
    QVERIFY2(pw != ph, "the preview box is not square");

    QSize natural;
    QSize expected;
    if (shape == QLatin1String("large 4:3")) {
        // Twice the box width at 4:3 is fitted by width. For example, pw = 400 gives 800 × 600
        // shown as 400 × 300.
        natural = QSize(pw * 2, pw * 2 * 3 / 4);
        expected = QSize(pw, qRound(pw * 3.0 / 4.0));
    } else if (shape == QLatin1String("100")) {
        natural = expected = QSize(100, 100);
    } else if (shape == QLatin1String("large square")) {
        // A square larger than the box is expected to fill the whole box, pw × ph, rather than
        // stay square.
        natural = QSize(pw + ph, pw + ph);
        expected = QSize(pw, ph);
    } else if (shape == QLatin1String("narrow tall landscape")) {
        // A landscape picture narrower than the box is expected at its natural size, even though
        // it is 20 pixels taller than the box.
        natural = expected = QSize(pw - 10, ph + 20);
        QVERIFY(natural.width() > natural.height());
    } else if (shape == QLatin1String("tall portrait")) {
        natural = QSize(300, 600);
        // A 300 × 600 picture is fitted to the box height. With ph = 300 it becomes 150 × 300, and
        // the width is rounded.
        expected = QSize(qRound(double(ph) / 600 * 300), ph);
    } else {
        natural = expected = QSize(60, 120);
    }
    QVERIFY(writePicture(stored(QStringLiteral("1_p.png")), natural, "PNG"));
    reshow(QStringLiteral("|202612\\1_p.png|"));
    VERIFY_BOXES(h);

    QVERIFY(image0()->isVisible());
    QCOMPARE(image0()->size(), expected);
    // The picture is centred with integer halves of the spare room, so an odd remainder leaves the
    // extra pixel on the right or bottom.
    QCOMPARE(image0()->pos(), QPoint(b.left() + (pw - expected.width()) / 2,
                                     b.top() + (ph - expected.height()) / 2));
    // Decoded at the size shown, not at its own.
    QCOMPARE(image0()->pixmap().size(), expected);
}

void TestAttachments::extensions_data()
{
    QTest::addColumn<QString>("name");
    // An empty format means the file gets 30 bytes that no image reader can decode.
    QTest::addColumn<QByteArray>("format"); // empty: damaged bytes
    QTest::addColumn<bool>("asPicture");
    QTest::newRow(".JPG") << "1_a.JPG" << QByteArray("JPEG") << true;
    QTest::newRow(".png") << "1_a.png" << QByteArray("PNG") << true;
    QTest::newRow(".Bmp") << "1_a.Bmp" << QByteArray("BMP") << true;
    QTest::newRow(".tif") << "1_a.tif" << QByteArray("TIFF") << true;
    // Only the four spellings above count as pictures, in any letter case. .jpeg and .tiff files
    // that hold valid images are still shown as an icon.
    QTest::newRow(".jpeg") << "1_a.jpeg" << QByteArray("JPEG") << false;
    QTest::newRow(".tiff") << "1_a.tiff" << QByteArray("TIFF") << false;
    QTest::newRow(".pdf") << "1_a.pdf" << QByteArray() << false;
    // A .png whose content cannot be decoded also falls back to the icon rather than raising a
    // message.
    QTest::newRow("damaged .png") << "1_b.png" << QByteArray() << false;
    QTest::newRow("no extension") << "1_readme" << QByteArray() << false;
}

void TestAttachments::extensions()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(bool, asPicture);
    TestHarness& h = *m_h;
    const QSize size(48, 30);
    if (format.isEmpty())
        QVERIFY(writeBytes(stored(name), QByteArray("%PDF-1.4 not really a picture\n", 30)));
    else
        QVERIFY(writePicture(stored(name), size, format.constData()));
    start(QStringLiteral("|202612\\%1|").arg(name));
    VERIFY_BOXES(h);
    QVERIFY(image0()->isVisible());
    const int icon = AttachmentController::IconSize;
    // Pictures of 48 × 30 fit the box and keep their size. Everything else gets a square icon of
    // IconSize.
    QCOMPARE(image0()->size(), asPicture ? size : QSize(icon, icon));
    QCOMPARE(image0()->geometry().center(), box().center());
    // The fallback still paints something: the pixmap is never null in these rows.
    QVERIFY(!image0()->pixmap().isNull());
}

void TestAttachments::orientationIsHonoured()
{
    TestHarness& h = *m_h;
    // The box height is read from an empty start before the turned picture is shown.
    start(QStringLiteral("|"));
    const int ph = box().height();
    QVERIFY(writeBytes(stored(QStringLiteral("1_t.jpg")), turnedJpeg(QSize(400, 100))));
    reshow(QStringLiteral("|202612\\1_t.jpg|"));
    VERIFY_BOXES(h);
    // Stored 400 x 100, shown upright as 100 x 400 and fitted to the height.
    const QSize expected(qRound(double(ph) / 400 * 100), ph);
    QCOMPARE(image0()->size(), expected);
    const QImage shown = image0()->pixmap().toImage();
    QCOMPARE(shown.size(), expected);
    // The left half (red) is now on top.
    const QColor top = shown.pixelColor(expected.width() / 2, 5);
    const QColor bottom = shown.pixelColor(expected.width() / 2, expected.height() - 5);
    QVERIFY2(top.red() > 200 && top.blue() < 60, qPrintable(top.name()));
    QVERIFY2(bottom.blue() > 200 && bottom.red() < 60, qPrintable(bottom.name()));
}

void TestAttachments::truncatedPictureShowsWithoutMessage()
{
    TestHarness& h = *m_h;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture(QSize(800, 600)).save(&buffer, "JPEG");
    // Only the first third of the JPEG is kept, and the PNG file holds nothing but its 8-byte
    // signature. Neither may raise a message, since none is queued.
    QVERIFY(writeBytes(stored(QStringLiteral("1_cut.jpg")), jpeg.left(jpeg.size() / 3)));
    QVERIFY(writeBytes(stored(QStringLiteral("1_head.png")), QByteArray("\x89PNG\r\n\x1a\n", 8)));
    start(QStringLiteral("|202612\\1_cut.jpg|202612\\1_head.png|"));
    VERIFY_BOXES(h);
    QVERIFY(image0()->isVisible()); // the header alone: its icon
    QCOMPARE(image0()->width(), AttachmentController::IconSize);
    // Stepping back to the truncated JPEG still shows a preview, with no dialog.
    h.button(QStringLiteral("XPButton77"))->click();
    VERIFY_BOXES(h);
    QVERIFY(image0()->isVisible());
}

void TestAttachments::steppingWraps()
{
    TestHarness& h = *m_h;
    for (int i = 1; i <= 3; ++i)
        QVERIFY(writePicture(stored(QStringLiteral("1_%1.png").arg(i)), QSize(10 * i, 10), "PNG"));
    // Widths of 10, 20 and 30 identify the shown row by the preview width alone. The start selects
    // row 2.
    start(QStringLiteral("|202612\\1_1.png|202612\\1_2.png|202612\\1_3.png|"));
    VERIFY_BOXES(h);
    QAbstractButton* previous = h.button(QStringLiteral("XPButton77"));
    QAbstractButton* next = h.button(QStringLiteral("XPButton88"));
    struct Step {
        QAbstractButton* button;
        int row;
    };
    // Starting on row 2, next wraps to 0 and then runs 1, 2, 0. Previous then goes 2, 1, 0 and
    // wraps back to 2.
    const Step steps[] = {{next, 0},     {next, 1},     {next, 2},     {next, 0},
                          {previous, 2}, {previous, 1}, {previous, 0}, {previous, 2}};
    for (const Step& step : steps) {
        step.button->click();
        QCOMPARE(list()->currentRow(), step.row);
        QCOMPARE(image0()->width(), 10 * (step.row + 1));
    }
    VERIFY_BOXES(h);
}

void TestAttachments::listClickPreviews()
{
    TestHarness& h = *m_h;
    QVERIFY(writePicture(stored(QStringLiteral("1_1.png")), QSize(10, 10), "PNG"));
    QVERIFY(writePicture(stored(QStringLiteral("1_2.png")), QSize(20, 10), "PNG"));
    start(QStringLiteral("|202612\\1_1.png|202612\\1_2.png|"));
    // The start previews the last entry, which is 20 wide.
    QCOMPARE(image0()->width(), 20);
    QListWidget* l = list();
    // The click goes through the viewport at the item's centre, so selection happens through the
    // list's own mouse handling.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(0)).center());
    QCOMPARE(l->currentRow(), 0);
    QCOMPARE(image0()->width(), 10);
    QCOMPARE(image0()->toolTip(), QStringLiteral("双击可打开附件文件"));
    VERIFY_BOXES(h);
}

void TestAttachments::searchPaintsCountBeforePicture()
{
    TestHarness& h = *m_h;
    QVERIFY(writePicture(stored(QStringLiteral("1_a.png")), QSize(30, 20), "PNG"));
    start(QStringLiteral("|202612\\1_a.png|"));
    // Waiting for exposure and one event-loop turn lets the first paint finish before the probe
    // exists, so that paint is not counted.
    QVERIFY(QTest::qWaitForWindowExposed(h.window()));
    QTest::qWait(0); // the first paint of the window
    QLabel* count = h.find<QLabel>(QStringLiteral("Label8"));
    // What the count label showed each time it was painted during the click.
    QStringList painted;
    EventProbe probe(count, QEvent::Paint, [&] {
        // Each entry records the count text and whether the preview was already visible at that
        // paint.
        painted.append(count->text() + (image0()->isVisible() ? QStringLiteral(" with the picture")
                                                              : QStringLiteral(" alone")));
    });
    h.button(QStringLiteral("XPButton99"))->click();
    // Painted before the picture was read, within the click.
    QCOMPARE(painted, QStringList{QStringLiteral("1 alone")});
    QVERIFY(image0()->isVisible());
    QCOMPARE(image0()->size(), QSize(30, 20));
    VERIFY_BOXES(h);
}

void TestAttachments::addAndRemoveOnlyWhileEditing()
{
    TestHarness& h = *m_h;
    start(QStringLiteral("|"));
    QLabel* add = h.find<QLabel>(QStringLiteral("Image1"));
    QLabel* remove = h.find<QLabel>(QStringLiteral("Image2"));
    QVERIFY(!add->isVisible());
    QVERIFY(!remove->isVisible());
    QCOMPARE(add->toolTip(), QStringLiteral("添加附件"));
    QCOMPARE(remove->toolTip(), QStringLiteral("删除附件"));
    QCOMPARE(list()->toolTip(), QStringLiteral("附件列表"));
    // A click that reaches them while browsing does nothing.
    click("Image1");
    click("Image2");
    VERIFY_BOXES(h);
    modify();
    QVERIFY(add->isVisible());
    QVERIFY(remove->isVisible());
    // While modifying, this stepping button is enabled even though the list is empty, unlike in
    // browsing mode.
    QVERIFY(h.button(QStringLiteral("XPButton77"))->isEnabled());
}

void TestAttachments::addAppendsPendingEntry()
{
    TestHarness& h = *m_h;
    QVERIFY(writePicture(stored(QStringLiteral("1_a.png")), QSize(30, 20), "PNG"));
    // The chosen file lies outside the attachment folder, and its name has a space and non-ASCII
    // characters.
    const QString chosen = h.path(QStringLiteral("photos/新拍 1.png"));
    QVERIFY(writePicture(chosen, QSize(70, 50), "PNG"));
    start(QStringLiteral("|202612\\1_a.png|"));
    modify();
    h.dialogs().expectOpen(chosen);
    click("Image1");
    // The same file may be added twice.
    h.dialogs().expectOpen(chosen);
    click("Image1");
    VERIFY_BOXES(h);

    const auto& dialog = h.dialogs().boxes().constFirst();
    QCOMPARE(dialog.kind, ScriptedDialogService::Kind::Open);
    QCOMPARE(dialog.title, QStringLiteral("添加新的藏品附件文件"));
    QCOMPARE(dialog.request.filter, QStringLiteral("藏品附件文件 (*.*)|*.*"));
    QCOMPARE(list()->count(), 3);
    // A pending entry is listed by its full chosen path, appended after the stored entries and
    // made current.
    QCOMPARE(list()->item(1)->text(), chosen);
    QCOMPARE(list()->item(2)->text(), chosen);
    QCOMPARE(list()->currentRow(), 2);
    // Previewed where it lies; nothing copied yet.
    QCOMPARE(image0()->size(), QSize(70, 50));
    // QDir::count includes "." and "..", so 3 means 1_a.png is still the only file.
    QCOMPARE(QDir(h.defaultDataPath() + QStringLiteral(".pics/") + Month).count(), 3u);
    // Adding writes nothing to the database; fj still holds only the stored entry.
    QCOMPARE(storedFj(), QStringLiteral("|202612\\1_a.png|"));
}

void TestAttachments::addIgnoresMissingOrCancelled()
{
    TestHarness& h = *m_h;
    start(QStringLiteral("|"));
    modify();
    // A path that does not exist, a cancelled dialog and a folder are each dropped silently; no
    // message is queued for them.
    h.dialogs().expectOpen(h.path(QStringLiteral("no such file.jpg")));
    click("Image1");
    h.dialogs().expectOpen(QString()); // cancelled
    click("Image1");
    h.dialogs().expectOpen(h.path(QString())); // a folder
    click("Image1");
    VERIFY_BOXES(h);
    QCOMPARE(list()->count(), 0);
}

void TestAttachments::addRefusesWhatIsNoOrdinaryFile_data()
{
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("why");
    QTest::newRow("named pipe") << "fifo"
                                << "是命名管道，不是普通文件";
    QTest::newRow("device") << "device"
                            << "是设备文件，不是普通文件";
    QTest::newRow("link in a circle") << "loop"
                                      << "是循环的符号链接，找不到它最终指向的文件";
}

void TestAttachments::addRefusesWhatIsNoOrdinaryFile()
{
    QFETCH(QString, made);
    QFETCH(QString, why);
    TestHarness& h = *m_h;
    const QString chosen = h.path(QStringLiteral("选择的 文件"));
    const QByteArray path = QFile::encodeName(chosen);
    if (made == QLatin1String("fifo")) {
        // mkfifo creates a named pipe at the chosen name with owner-only permissions.
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (made == QLatin1String("device")) {
        // A symlink to /dev/zero makes the chosen name resolve to a device.
        QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
    } else {
        const QByteArray other = QFile::encodeName(h.path(QStringLiteral("另一个")));
        QCOMPARE(::symlink(other.constData(), path.constData()), 0);
        // Two links pointing at each other, so resolving either one never ends.
        QCOMPARE(::symlink(path.constData(), other.constData()), 0);
    }
    start(QStringLiteral("|"));
    modify();
    h.dialogs().expectOpen(chosen);
    // The expected text is the prefix, the chosen path in quotes, the reason from the data row and
    // the fixed suffix.
    h.dialogs().expectMessage(QStringLiteral("无法添加这个附件：“") + chosen + QStringLiteral("”") +
                              why + QStringLiteral("，不能作为附件保存。"));
    click("Image1");
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Exclamation);
    QCOMPARE(list()->count(), 0);
}

void TestAttachments::removeLastOfThreeSelectsNewLast()
{
    TestHarness& h = *m_h;
    for (int i = 1; i <= 3; ++i)
        QVERIFY(writePicture(stored(QStringLiteral("1_%1.png").arg(i)), QSize(10 * i, 10), "PNG"));
    start(QStringLiteral("|202612\\1_1.png|202612\\1_2.png|202612\\1_3.png|"));
    modify();
    // A stored entry needs two confirmations, asked in this order: the removal question, then the
    // warning that the file is deleted for good.
    h.dialogs().expectMessage(RemoveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(DeleteWarning, dlg::Button::Yes);
    click("Image2");
    VERIFY_BOXES(h);
    const auto boxes = h.dialogs().messages();
    // Both boxes are warnings offering Yes, No and Cancel, with No as the default.
    for (const auto& box : boxes) {
        QCOMPARE(box.icon, dlg::Icon::Exclamation);
        QCOMPARE(box.buttons, dlg::Buttons::YesNoCancel);
        QCOMPARE(box.defaultButton, dlg::Button::No);
    }
    QVERIFY(!QFileInfo::exists(stored(QStringLiteral("1_3.png"))));
    QVERIFY(QFileInfo::exists(stored(QStringLiteral("1_2.png"))));
    QCOMPARE(list()->count(), 2);
    // Removing the last row selects the new last row, 1_2, which is 20 wide.
    QCOMPARE(list()->currentRow(), 1);
    QCOMPARE(image0()->width(), 20);
    QCOMPARE(storedFj(), QStringLiteral("|202612\\1_1.png|202612\\1_2.png|"));
    // Nothing is left beside the other files.
    QCOMPARE(QDir(h.defaultDataPath() + QStringLiteral(".pics/") + Month)
                 .entryList(QDir::Files | QDir::Hidden),
             (QStringList{"1_1.png", "1_2.png"}));

    // Removing the first keeps the selection on the first.
    list()->setCurrentRow(0);
    h.dialogs().expectMessage(RemoveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(DeleteWarning, dlg::Button::Yes);
    click("Image2");
    VERIFY_BOXES(h);
    QCOMPARE(list()->count(), 1);
    QCOMPARE(list()->currentRow(), 0);
    // After removing row 0, the remaining 1_2 moves up to row 0 and stays selected.
    QCOMPARE(image0()->width(), 20);
}

void TestAttachments::removeOnlyEntryEmptiesPreview()
{
    TestHarness& h = *m_h;
    QVERIFY(writePicture(stored(QStringLiteral("1_1.png")), QSize(10, 10), "PNG"));
    start(QStringLiteral("|202612\\1_1.png|"));
    modify();
    QVERIFY(image0()->isVisible());
    h.dialogs().expectMessage(RemoveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(DeleteWarning, dlg::Button::Yes);
    click("Image2");
    VERIFY_BOXES(h);
    QCOMPARE(list()->count(), 0);
    QVERIFY(!image0()->isVisible());
    // The preview is both hidden and emptied, so no stale pixmap remains.
    QVERIFY(image0()->pixmap().isNull());
    QCOMPARE(storedFj(), QStringLiteral("|"));
    // Nothing left to remove: no question.
    click("Image2");
    VERIFY_BOXES(h);
}

void TestAttachments::removePendingAsksOnceAndKeepsFile()
{
    TestHarness& h = *m_h;
    const QString chosen = h.path(QStringLiteral("photo.png"));
    QVERIFY(writePicture(chosen, QSize(30, 20), "PNG"));
    start(QStringLiteral("|"));
    modify();
    h.dialogs().expectOpen(chosen);
    click("Image1");
    // A pending entry is asked about only once, and its file stays where it was chosen.
    h.dialogs().expectMessage(RemoveQuestion, dlg::Button::Yes);
    click("Image2");
    VERIFY_BOXES(h);
    QCOMPARE(list()->count(), 0);
    QVERIFY(QFileInfo::exists(chosen));
    QCOMPARE(storedFj(), QStringLiteral("|"));
}

void TestAttachments::removeAnsweredNoKeepsEverything()
{
    TestHarness& h = *m_h;
    QVERIFY(writePicture(stored(QStringLiteral("1_1.png")), QSize(10, 10), "PNG"));
    start(QStringLiteral("|202612\\1_1.png|"));
    modify();
    // None in the second column means no second box is queued. Answering No or Cancel to the first
    // box ends the removal, as does answering Yes and then No or Cancel.
    const dlg::Button answers[][2] = {{dlg::Button::No, dlg::Button::None},
                                      {dlg::Button::Cancel, dlg::Button::None},
                                      {dlg::Button::Yes, dlg::Button::No},
                                      {dlg::Button::Yes, dlg::Button::Cancel}};
    for (const auto& answer : answers) {
        h.dialogs().expectMessage(RemoveQuestion, answer[0]);
        if (answer[1] != dlg::Button::None)
            h.dialogs().expectMessage(DeleteWarning, answer[1]);
        click("Image2");
        VERIFY_BOXES(h);
        QCOMPARE(list()->count(), 1);
        QVERIFY(QFileInfo::exists(stored(QStringLiteral("1_1.png"))));
        // Every round must leave the list, the file and fj as they were, so the same state serves
        // the next round.
        QCOMPARE(storedFj(), QStringLiteral("|202612\\1_1.png|"));
    }
}

void TestAttachments::removeOutsideFolderTouchesNothing()
{
    TestHarness& h = *m_h;
    const QString outside = h.appPath() + QStringLiteral("/Data/keep.png");
    QVERIFY(writePicture(outside, QSize(10, 10), "PNG"));
    // The entry climbs two folders up out of the month folder, to the file written above.
    const QString entry = QStringLiteral("202612\\..\\..\\keep.png");
    h.dialogs().expectMessage(NotFound);
    start(QStringLiteral("|%1|").arg(entry));
    modify();
    // Previewed again before the question, which is the only one.
    h.dialogs().expectMessage(NotFound);
    h.dialogs().expectMessage(RemoveQuestion, dlg::Button::Yes);
    click("Image2");
    VERIFY_BOXES(h);
    QCOMPARE(list()->count(), 0);
    QVERIFY(QFileInfo::exists(outside));
}

void TestAttachments::removedStoredFileLeavesStoredList()
{
    TestHarness& h = *m_h;
    QVERIFY(writePicture(stored(QStringLiteral("1_1.png")), QSize(10, 10), "PNG"));
    QVERIFY(writePicture(stored(QStringLiteral("1_2.png")), QSize(20, 10), "PNG"));
    const QString pending = h.path(QStringLiteral("new.png"));
    QVERIFY(writePicture(pending, QSize(30, 10), "PNG"));
    start(QStringLiteral("|202612\\1_1.png|202612\\1_2.png|"));
    modify();
    h.dialogs().expectOpen(pending);
    click("Image1");
    list()->setCurrentRow(0);
    h.dialogs().expectMessage(RemoveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(DeleteWarning, dlg::Button::Yes);
    click("Image2");
    VERIFY_BOXES(h);
    // The stored list drops the name at once; the file added meanwhile is not in it.
    QCOMPARE(storedFj(), QStringLiteral("|202612\\1_2.png|"));
    QCOMPARE(list()->count(), 2);

    // Cancelling the modify shows the stored item again, without the name.
    h.window()->mode().set(EditMode::Browsing);
    h.button(QStringLiteral("XPButton99"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(list()->count(), 1);
    QCOMPARE(list()->item(0)->text(), QStringLiteral("202612\\1_2.png"));
}

void TestAttachments::removeFailureKeepsFileAndList()
{
    TestHarness& h = *m_h;
    QVERIFY(writePicture(stored(QStringLiteral("1_1.png")), QSize(10, 10), "PNG"));
    start(QStringLiteral("|202612\\1_1.png|"));
    modify();
    // Another program holds the database's write lock.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(h.defaultDataPath()).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, so the window's write during the removal fails
    // with a busy error.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    h.dialogs().expectMessage(RemoveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(DeleteWarning, dlg::Button::Yes);
    h.dialogs().expectMessagePrefix(QStringLiteral("删除附件文件时出现错误："));
    click("Image2");
    // The lock is released only after the click, so it spans the whole removal. It is closed
    // before the checks and before cleanup.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    VERIFY_BOXES(h);
    const auto report = h.dialogs().messages().constLast();
    QCOMPARE(report.icon, dlg::Icon::Critical);
    // The error report must mention that another program is using the file.
    QVERIFY2(report.text.contains(QStringLiteral("正被其他程序使用")), qPrintable(report.text));
    // A failed write leaves the file, the list entry and fj all unchanged.
    QVERIFY(QFileInfo::exists(stored(QStringLiteral("1_1.png"))));
    QCOMPARE(list()->count(), 1);
    QCOMPARE(storedFj(), QStringLiteral("|202612\\1_1.png|"));
}

void TestAttachments::removeForDeletedItemKeepsFile()
{
    TestHarness& h = *m_h;
    QVERIFY(writePicture(stored(QStringLiteral("1_1.png")), QSize(10, 10), "PNG"));
    start(QStringLiteral("|202612\\1_1.png|"));
    modify();
    // Deleted by another program meanwhile.
    QVERIFY(TestDatabase::exec(h.defaultDataPath(), QStringLiteral("DELETE FROM cp WHERE id=?"),
                               {m_item}));
    h.dialogs().expectMessage(RemoveQuestion, dlg::Button::Yes);
    h.dialogs().expectMessage(DeleteWarning, dlg::Button::Yes);
    h.dialogs().expectMessagePrefix(QStringLiteral("删除附件文件时出现错误：该记录已不存在"));
    click("Image2");
    VERIFY_BOXES(h);
    QVERIFY(QFileInfo::exists(stored(QStringLiteral("1_1.png"))));
    QCOMPARE(list()->count(), 1);
}

void TestAttachments::openNeedsLogin()
{
    TestHarness& h = *m_h;
    QVERIFY(writePicture(stored(QStringLiteral("1_1.png")), QSize(10, 10), "PNG"));
    start(QStringLiteral("|202612\\1_1.png|"));
    // Opening needs an administrator login. An empty password input cancels it and raises the
    // login-failed message.
    h.dialogs().expectInput(QString());
    h.dialogs().expectMessage(LoginCancelled);
    QTest::mouseDClick(image0(), Qt::LeftButton);
    VERIFY_BOXES(h);
    // The shell records every URL handed to it, and nothing may be recorded here.
    QVERIFY(h.shell().opened().isEmpty());
}

void TestAttachments::openUsesDesktop()
{
    TestHarness& h = *m_h;
    QVERIFY(writePicture(stored(QStringLiteral("1_1.png")), QSize(10, 10), "PNG"));
    QVERIFY(writeBytes(stored(QStringLiteral("1_说明 书.pdf")), "%PDF-1.4\n"));
    start(QStringLiteral("|202612\\1_1.png|202612\\1_说明 书.pdf|"));
    // One correct password is queued. The first double-click, on the last entry (the PDF shown as
    // an icon), uses it.
    h.dialogs().expectInput(QStringLiteral("580417"));
    QTest::mouseDClick(image0(), Qt::LeftButton);
    // Logged in: no second question.
    h.button(QStringLiteral("XPButton77"))->click();
    QTest::mouseDClick(image0(), Qt::LeftButton);
    VERIFY_BOXES(h);
    // The shell receives local file URLs in the order the entries were opened, with spaces and
    // non-ASCII characters kept.
    QCOMPARE(h.shell().opened(),
             (QList<QUrl>{QUrl::fromLocalFile(stored(QStringLiteral("1_说明 书.pdf"))),
                          QUrl::fromLocalFile(stored(QStringLiteral("1_1.png")))}));

    // A file added while editing opens from where it lies.
    const QString chosen = h.path(QStringLiteral("scan.png"));
    QVERIFY(writePicture(chosen, QSize(10, 10), "PNG"));
    modify();
    h.dialogs().expectOpen(chosen);
    click("Image1");
    QTest::mouseDClick(image0(), Qt::LeftButton);
    VERIFY_BOXES(h);
    // A pending entry opens from its chosen path, not from the attachment folder.
    QCOMPARE(h.shell().opened().constLast(), QUrl::fromLocalFile(chosen));
}

void TestAttachments::openRefusesOutsideEntries()
{
    TestHarness& h = *m_h;
    const QString outside = h.appPath() + QStringLiteral("/Data/db.dat");
    // A stored list naming files outside the folder: neither shown nor opened.
    h.dialogs().expectMessage(NotFound);
    // Two stored entries point at the same file outside the folder: one by absolute path and one
    // by climbing out. Starting previews the last entry and reports it as not found.
    start(QStringLiteral("|%1|202612\\..\\..\\db.dat|").arg(outside));
    h.dialogs().expectInput(QStringLiteral("580417"));
    h.dialogs().expectMessage(NotFound);
    // open() is called directly, so the login prompt comes first. The preview then fails again,
    // and nothing is opened.
    h.window()->attachments()->open();
    h.dialogs().expectMessage(NotFound); // the selection previews
    h.dialogs().expectMessage(NotFound); // the open previews again
    list()->setCurrentRow(0);
    h.window()->attachments()->open();
    VERIFY_BOXES(h);
    QVERIFY(h.shell().opened().isEmpty());
    QVERIFY(!image0()->isVisible());
    // The file that both entries point at is left in place.
    QVERIFY(QFileInfo::exists(outside));
}

void TestAttachments::emptyNameMessage()
{
    TestHarness& h = *m_h;
    start(QStringLiteral("|"));
    h.dialogs().expectMessage(EmptyName);
    // An empty name passed directly gives the empty-name error box and a hidden preview.
    h.window()->attachments()->showPics(QString());
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().constLast().icon, dlg::Icon::Critical);
    QVERIFY(!image0()->isVisible());
}

// The test class is declared in this .cpp with Q_OBJECT, so the moc output for this file is
// included right after.
XIULAN_TEST_MAIN(TestAttachments)
#include "tst_attachments.moc"
