/*
 * Tests of the main window's two pages, window dragging, function keys, link targets, hover
 * feedback and the window outline. init gives each test a fresh TestHarness with a default
 * database, a chain of nested categories plus one more, and one item, then starts the window.
 * cleanup checks the queued dialog expectations and drops the harness. The press, moveTo and
 * release helpers send mouse events to the window's QWindow at the point mapped from a widget, so
 * the platform's routing, grabs and propagation decide which widget gets them. The settings page
 * is reached by clicking XPButton9 with an input answer queued first.
 */
#include "TestHarness.h"
#include "TestMain.h"

#include "app/DragMover.h"
#include "app/PageController.h"
#include "app/TitleBarImage.h"
#include "common/ClickLabel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

class TestPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void settingsPageAndBack();
    void cancelledLoginKeepsBrowsePage();
    void dragOnlyWithLeftButton();
    void quickClickNeverMovesTheWindow();
    void functionKeysAndLinks();
    void functionKeysWhicheverControlHasTheFocus();
    void webSearchAddress_data();
    void webSearchAddress();
    void hoverFeedback();
    void outline();
    void screenshots();

private:
    // Mouse input through the window, as the platform delivers it (grabs,
    // propagation to the widgets behind).
    void press(QWidget* w, const QPoint& at);
    void moveTo(QWidget* w, const QPoint& at);
    void release(QWidget* w, const QPoint& at);

    // Owned per test: made in init and reset in cleanup, so each test gets a new window and
    // database.
    std::unique_ptr<TestHarness> m_h;
};

// Left-button press at the window point under at in w; the widget that receives it is decided by
// the window, not by w.
void TestPages::press(QWidget* w, const QPoint& at)
{
    QWidget* window = m_h->window();
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, w->mapTo(window, at));
}

// Button-less move in window coordinates; used between press and release to imitate the pointer
// travelling while the button is held.
void TestPages::moveTo(QWidget* w, const QPoint& at)
{
    QWidget* window = m_h->window();
    QTest::mouseMove(window->windowHandle(), w->mapTo(window, at));
}

void TestPages::release(QWidget* w, const QPoint& at)
{
    QWidget* window = m_h->window();
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, w->mapTo(window, at));
}

// addCategory returns the new id. The third call passes both a and b, which nests it two levels
// deep, and the item is filed under a and b.
void TestPages::init()
{
    m_h = std::make_unique<TestHarness>();
    QVERIFY(m_h->createDefaultDatabase());
    const qint64 a = m_h->addCategory(QStringLiteral("钱币"));
    const qint64 b = m_h->addCategory(QStringLiteral("古钱"), a);
    m_h->addCategory(QStringLiteral("唐代"), a, b);
    m_h->addCategory(QStringLiteral("邮票"));
    m_h->addItem(QStringLiteral("开元通宝 背月"), 3, a, b);
    m_h->startWindow();
}

// Every test's queued dialogs are checked here, before the window and harness are destroyed.
void TestPages::cleanup()
{
    VERIFY_BOXES(*m_h);
    m_h.reset();
}

// Opening the settings page: Picture2 replaces Picture1, XPButton9 changes its text and tooltip,
// the mode becomes Settings, XPButton1 to XPButton8 are disabled, and Text17 shows the database in
// use. Leaving the page reverses all of this.
void TestPages::settingsPageAndBack()
{
    TestHarness& h = *m_h;
    QAbstractButton* page = h.button(QStringLiteral("XPButton9"));
    h.dialogs().expectInput(QStringLiteral("580417"));
    page->click();
    QVERIFY(h.find<QFrame>(QStringLiteral("Picture2"))->isVisible());
    QVERIFY(!h.find<QFrame>(QStringLiteral("Picture1"))->isVisible());
    QCOMPARE(page->text(), QStringLiteral("完成管理"));
    QCOMPARE(page->toolTip(), QStringLiteral("确定完成并退出系统管理"));
    QCOMPARE(h.label(QStringLiteral("Label11"))->text(), QStringLiteral("=== 系统设置与管理 ==="));
    QCOMPARE(h.window()->mode().kind(), EditMode::Settings);
    for (int i = 1; i <= 8; ++i)
        QVERIFY(!h.button(QStringLiteral("XPButton%1").arg(i))->isEnabled());
    QCOMPARE(h.edit(QStringLiteral("Text17"))->text(), h.defaultDataPath());

    // A category added meanwhile reaches the search lists when the page is left.
    h.addCategory(QStringLiteral("瓷器"));
    page->click();
    QVERIFY(h.find<QFrame>(QStringLiteral("Picture1"))->isVisible());
    QCOMPARE(page->text(), QStringLiteral("系统管理"));
    QCOMPARE(page->toolTip(), QStringLiteral("系统设置与管理"));
    QCOMPARE(h.label(QStringLiteral("Label11"))->text(),
             QStringLiteral("=== 查看藏品数据资料 ==="));
    // findText returns -1 when the text is absent; index 0 is rejected as well, so the category
    // must appear after the first entry.
    QVERIFY(h.combo(QStringLiteral("Combo1"))->findText(QStringLiteral("瓷器")) > 0);
    QCOMPARE(h.edit(QStringLiteral("Text2"))->text(), QStringLiteral("开元通宝 背月"));
    QCOMPARE(h.window()->mode().kind(), EditMode::Browsing);
}

// An empty answer to the input stands for an empty or cancelled password: a message follows and
// the browse page stays. Exactly two boxes are recorded, the input and the message.
void TestPages::cancelledLoginKeepsBrowsePage()
{
    TestHarness& h = *m_h;
    h.dialogs().expectInput(QString());
    h.dialogs().expectMessage(QStringLiteral("输入的密码为空或取消，管理员登录失败！"));
    h.button(QStringLiteral("XPButton9"))->click();
    QVERIFY(h.find<QFrame>(QStringLiteral("Picture1"))->isVisible());
    QCOMPARE(h.button(QStringLiteral("XPButton9"))->text(), QStringLiteral("系统管理"));
    QCOMPARE(h.dialogs().boxes().size(), 2);
}

// Right-button presses on the three drag areas never move the window. With the left button,
// moveCount stays 0 until the pointer has gone past startDragDistance. For example, with a
// distance of 10 the press is at x 3: a move to x 12 (9 px) does nothing, and a move to x 14 (11
// px) counts one move.
void TestPages::dragOnlyWithLeftButton()
{
    TestHarness& h = *m_h;
    const DragMover* drag = h.window()->dragMover();
    const QPoint before = h.window()->pos();
    for (const char* area : {"Frame0", "Picture1", "IMBar"}) {
        QWidget* w = h.find<QWidget>(QLatin1String(area));
        QVERIFY2(w, area);
        QTest::mousePress(w, Qt::RightButton, {}, QPoint(3, 3));
        QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(3, 3));
    }
    QCOMPARE(drag->moveCount(), 0);
    QCOMPARE(h.window()->pos(), before);
    // The left button moves the window once the pointer has travelled with it.
    const int distance = QApplication::startDragDistance();
    QWidget* frame0 = h.find<QWidget>(QStringLiteral("Frame0"));
    press(frame0, QPoint(3, 3));
    QCOMPARE(drag->moveCount(), 0);
    moveTo(frame0, QPoint(3 + distance - 1, 3));
    QCOMPARE(drag->moveCount(), 0);
    moveTo(frame0, QPoint(3 + distance + 1, 3));
    QCOMPARE(drag->moveCount(), 1);
    release(frame0, QPoint(3 + distance + 1, 3));
    // A control is no drag area.
    QWidget* text2 = h.edit(QStringLiteral("Text2"));
    press(text2, QPoint(4, 4));
    moveTo(text2, QPoint(4 + 3 * distance, 4));
    release(text2, QPoint(4 + 3 * distance, 4));
    QCOMPARE(drag->moveCount(), 1);
}

// A press and release on a clickable label is a click only while the pointer stays within the drag
// distance; beyond it the window moves and the click is dropped. The pauses between attempts are
// longer than the double-click interval, so a second press is not taken as a double click.
void TestPages::quickClickNeverMovesTheWindow()
{
    TestHarness& h = *m_h;
    const DragMover* drag = h.window()->dragMover();
    const int distance = QApplication::startDragDistance();
    // A tap on a link label opens its page and leaves the window where it is.
    auto* image3 = h.find<ClickLabel>(QStringLiteral("Image3"));
    press(image3, QPoint(5, 5));
    release(image3, QPoint(5, 5));
    QCOMPARE(drag->moveCount(), 0);
    QCOMPARE(h.shell().opened().size(), 1);
    // A shaky tap, short of the drag distance, is still a click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    press(image3, QPoint(5, 5));
    moveTo(image3, QPoint(5 + distance - 1, 5));
    release(image3, QPoint(5 + distance - 1, 5));
    QCOMPARE(drag->moveCount(), 0);
    QCOMPARE(h.shell().opened().size(), 2);
    // A real drag from the label moves the window and is no click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    press(image3, QPoint(5, 5));
    moveTo(image3, QPoint(5 + distance + 2, 5));
    QCOMPARE(drag->moveCount(), 1);
    release(image3, QPoint(5 + distance + 2, 5));
    QCOMPARE(h.shell().opened().size(), 2);

    // The title-bar pictures: a tap on the close picture asks, nothing moves.
    auto* close = h.find<TitleBarImage>(QStringLiteral("Imclose"));
    h.dialogs().expectMessage(QStringLiteral("您确定要关闭并结束程序吗？"), dlg::Button::No);
    press(close, QPoint(4, 4));
    release(close, QPoint(4, 4));
    VERIFY_BOXES(h);
    QCOMPARE(drag->moveCount(), 1);
    // Dragged from the picture, the window moves and does not ask.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    press(close, QPoint(4, 4));
    moveTo(close, QPoint(4, 4 + distance + 2));
    QCOMPARE(drag->moveCount(), 2);
    release(close, QPoint(4, 4 + distance + 2));
    QVERIFY(h.window()->isVisible());
}

// F1 opens the help file beside the program, F2 the maker's software page and F3 the forum board.
// XPButton10, XPButton11 and the Image3 label open the same targets as F1, F3 and F2.
void TestPages::functionKeysAndLinks()
{
    TestHarness& h = *m_h;
    QWidget* field = h.edit(QStringLiteral("Text2"));
    QTest::keyClick(field, Qt::Key_F1);
    QCOMPARE(h.shell().opened().size(), 1);
    QCOMPARE(h.shell().opened().last(),
             QUrl::fromLocalFile(QDir(h.appPath()).filePath(QStringLiteral("help/index.html"))));
    QTest::keyClick(field, Qt::Key_F2);
    QVERIFY(h.shell().opened().last().toString().endsWith(QStringLiteral("soft/XLSC/")));
    QTest::keyClick(h.combo(QStringLiteral("Combo1")), Qt::Key_F3);
    QCOMPARE(h.shell().opened().last().query(), QStringLiteral("boardid=28"));
    QVERIFY(h.shell().opened().last().path().endsWith(QStringLiteral("forum/")));
    h.button(QStringLiteral("XPButton10"))->click();
    QCOMPARE(h.shell().opened().last(), h.shell().opened().first());
    h.button(QStringLiteral("XPButton11"))->click();
    QCOMPARE(h.shell().opened().last().query(), QStringLiteral("boardid=28"));
    QTest::mouseClick(h.find<ClickLabel>(QStringLiteral("Image3")), Qt::LeftButton);
    QVERIFY(h.shell().opened().last().toString().endsWith(QStringLiteral("soft/XLSC/")));
    // Counted before the settings page opens, so the two brand links on it can be checked as
    // exactly two more opened addresses.
    const int opened = int(h.shell().opened().size());
    // The brand picture is on the settings page, made when the page is first opened.
    h.dialogs().expectInput(QStringLiteral("580417"));
    h.button(QStringLiteral("XPButton9"))->click();
    QTest::mouseClick(h.find<ClickLabel>(QStringLiteral("Image9")), Qt::LeftButton);
    QTest::mouseClick(h.find<ClickLabel>(QStringLiteral("LbBR")), Qt::LeftButton);
    QCOMPARE(h.shell().opened().size(), opened + 2);

    // The addresses are settings.
    h.settings().setValue(QStringLiteral("MakerSite"), QStringLiteral("https://my.example.net/"));
    QTest::keyClick(field, Qt::Key_F2);
    QCOMPARE(h.shell().opened().last().toString(),
             QStringLiteral("https://my.example.net/soft/XLSC/"));

    // F4 asks before closing; No keeps the window.
    h.dialogs().expectMessage(QStringLiteral("您确定要关闭并结束程序吗？"), dlg::Button::No);
    QTest::keyClick(field, Qt::Key_F4);
    QVERIFY(h.window()->isVisible());
    const auto ask = h.dialogs().messages().last();
    QCOMPARE(ask.defaultButton, dlg::Button::No);
    QCOMPARE(ask.icon, dlg::Icon::Question);
}

// Keys sent to the QWindow go to the control that has focus, so F4 and F3 must work alike from two
// combos, a list and an edit, without opening a combo's popup or moving the focus. The window is
// made active first so setFocus can take effect, and QTRY_COMPARE waits for it.
void TestPages::functionKeysWhicheverControlHasTheFocus()
{
    TestHarness& h = *m_h;
    QWidget* window = h.window();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    for (const char* name : {"Combo1", "Combo5", "List1", "Text2"}) {
        QWidget* control = h.find<QWidget>(QLatin1String(name));
        QVERIFY2(control, name);
        control->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), control);
        // Keys as the platform delivers them: to the focused control.
        h.dialogs().expectMessage(QStringLiteral("您确定要关闭并结束程序吗？"), dlg::Button::No);
        QTest::keyClick(window->windowHandle(), Qt::Key_F4);
        VERIFY_BOXES(h);
        // A list does not open on the key.
        if (auto* combo = qobject_cast<QComboBox*>(control))
            QVERIFY2(!combo->view()->isVisible(), name);
        QVERIFY(!QApplication::activePopupWidget());
        const int opened = int(h.shell().opened().size());
        QTest::keyClick(window->windowHandle(), Qt::Key_F3);
        QCOMPARE(int(h.shell().opened().size()), opened + 1);
        QCOMPARE(QApplication::focusWidget(), control);
    }
    QVERIFY(window->isVisible());
}

// Each row pairs a name put into Text2 with the expected end of the encoded search address: UTF-8
// bytes percent-encoded, a blank as %20, and &, = and # escaped so they stay inside the word
// value.
void TestPages::webSearchAddress_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("chinese and blank")
        << "开元通宝 背月"
        << "word=%E5%BC%80%E5%85%83%E9%80%9A%E5%AE%9D%20%E8%83%8C%E6%9C%88";
    QTest::newRow("query characters") << "a&b=c#d"
                                      << "word=a%26b%3Dc%23d";
}

void TestPages::webSearchAddress()
{
    QFETCH(QString, name);
    QFETCH(QString, encoded);
    TestHarness& h = *m_h;
    h.edit(QStringLiteral("Text2"))->setText(name);
    QTest::mouseClick(h.find<ClickLabel>(QStringLiteral("Image7")), Qt::LeftButton);
    const QUrl url = h.shell().opened().last();
    // Checked on the encoded form, because the decoded URL would hide whether the characters were
    // escaped.
    QVERIFY2(url.toEncoded().endsWith(encoded.toLatin1()), url.toEncoded().constData());
    QCOMPARE(url.host(), QStringLiteral("www.baidu.com"));
    QCOMPARE(url.path(), QStringLiteral("/baidu"));
    QVERIFY(url.toEncoded().contains("tn="));
}

// A move over the close picture sets its tag to 1 and gives it a hover pixmap; a move over IMBar
// clears both. The moves are sent as events directly to each widget.
void TestPages::hoverFeedback()
{
    TestHarness& h = *m_h;
    auto* close = h.find<TitleBarImage>(QStringLiteral("Imclose"));
    QTest::mouseMove(close, QPoint(5, 5));
    QMouseEvent over(QEvent::MouseMove, QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(close, &over);
    QCOMPARE(close->tag(), QStringLiteral("1"));
    QVERIFY(!close->pixmap().isNull());
    QWidget* bar = h.find<QWidget>(QStringLiteral("IMBar"));
    QMouseEvent onBar(QEvent::MouseMove, QPointF(50, 5), bar->mapToGlobal(QPointF(50, 5)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &onBar);
    QCOMPARE(close->tag(), QString());
    QVERIFY(close->pixmap().isNull());

    // The version text turns dark blue over it and back over its frame; it
    // is on the settings page, made when the page is first opened.
    h.dialogs().expectInput(QStringLiteral("580417"));
    h.button(QStringLiteral("XPButton9"))->click();
    auto* version = h.find<ClickLabel>(QStringLiteral("Label38"));
    // An enter event makes Label38's text 0,0,192, and a move over Frame9 around it gives another
    // colour; the label also shows the program name and version.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(version, &enter);
    QCOMPARE(version->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    QWidget* frame = h.find<QWidget>(QStringLiteral("Frame9"));
    QMouseEvent onFrame(QEvent::MouseMove, QPointF(2, 2), frame->mapToGlobal(QPointF(2, 2)),
                        Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &onFrame);
    QVERIFY(version->palette().color(QPalette::WindowText) != QColor(0, 0, 192));
    QCOMPARE(version->text(), QStringLiteral("岫澜收藏品管理系统 1.0.0"));
}

// The outline for 800 x 586 is a region with cut corners: all four corner pixels are outside,
// (5,0) on the top edge and (2,10) on the left edge are inside, and the bounding box is still the
// full size.
void TestPages::outline()
{
    const QRegion r = MainWindow::outline(800, 586);
    QVERIFY(r.contains(QPoint(400, 300)));
    QVERIFY(r.contains(QPoint(2, 10))); // left edge below the top cut
    QVERIFY(!r.contains(QPoint(0, 0))); // corners are cut
    QVERIFY(!r.contains(QPoint(799, 0)));
    QVERIFY(!r.contains(QPoint(0, 585)));
    QVERIFY(!r.contains(QPoint(799, 585)));
    QVERIFY(r.contains(QPoint(5, 0))); // the top edge starts at 5
    QCOMPARE(r.boundingRect(), QRect(0, 0, 800, 586));
}

void TestPages::screenshots()
{
    // Pictures of both pages for a look, when asked for.
    const QString dir = qEnvironmentVariable("XIULAN_SCREENSHOT_DIR");
    // Skipped unless XIULAN_SCREENSHOT_DIR is set; otherwise browse.png and then settings.png are
    // written into that folder, and the settings page is opened in between.
    if (dir.isEmpty())
        QSKIP("set XIULAN_SCREENSHOT_DIR to write pictures of the pages");
    TestHarness& h = *m_h;
    h.window()->grab().save(dir + QStringLiteral("/browse.png"));
    h.dialogs().expectInput(QStringLiteral("580417"));
    h.button(QStringLiteral("XPButton9"))->click();
    h.window()->grab().save(dir + QStringLiteral("/settings.png"));
}

XIULAN_TEST_MAIN(TestPages)
#include "tst_pages.moc"
