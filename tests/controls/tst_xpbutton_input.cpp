/*
 * Drives XPButton widgets with Qt Test's simulated mouse, keyboard, focus and hover input and
 * checks the names of the signals they emit, in order. Each test builds its buttons with the
 * button() helper, which wires the signals under test through record() into m_events, so
 * assertions compare the recorded sequence or count entries by name. init() creates and shows a
 * fresh top-level window before each test and parks the cursor in its far corner, and cleanup()
 * deletes that window together with its child buttons. The option-mode tests also read
 * OptionGroups::members() to check which buttons of one parent widget form a group.
 */
#include "controls/OptionGroups.h"
#include "controls/XPButton.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

// Mouse, keyboard, focus and hover input, the option groups, and the bridge
// from the control's Click to QAbstractButton::clicked().
class TestXPButtonInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests and sets one fixed application font, so caption metrics do not
    // depend on the host's default font.
    void initTestCase();
    void init();
    void cleanup();

    void leftClickClicksOnce();
    void rightClickGivesNoClick();
    void releaseOutsideGivesNoClick();
    void doubleClick_data();
    void doubleClick();
    void spaceOnCheckButtonTogglesOnRelease();
    void spaceOnPushButtonClicksOnRelease();
    void enterOnDefaultButton_data();
    void enterOnDefaultButton();
    void accessKeyPressesTheButton();
    void baseClickFollowsTheControl_data();
    void baseClickFollowsTheControl();
    void disabledButtonTakesNoInput();
    void leavingHotButtonReportsOnce();
    void pressThenWanderOffAndBack();
    void arrowKeysOnOptionButtons();
    void optionButtonsShareTheirContainer();
    void selectedOptionRaisesNoClick();
    void focusSelectsFirstOptionOfEmptyGroup_data();
    void focusSelectsFirstOptionOfEmptyGroup();
    void groupSurvivesDestroyedMember();
    void leavingOptionModeLeavesTheGroup();

private:
    // Makes a shown button in the given mode (0 push, 1 check, 2 option, as the data rows name
    // them), 80x26 with its top-left at the given point, and starts recording its signals.
    XPButton* button(QWidget* parent, int mode = 0, const QPoint& at = QPoint(10, 10));
    // Recreated for each test; it is the parent of the buttons, so deleting it in cleanup() also
    // deletes them.
    QWidget* m_window = nullptr;
    // Signal names in the order they were emitted; signals with an argument carry it as a suffix,
    // e.g. MouseDown1 for a left press or KeyDown32 for Space.
    QStringList m_events;
    void record(XPButton* b);
};

void TestXPButtonInput::initTestCase()
{
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
}

void TestXPButtonInput::init()
{
    m_events.clear();
    m_window = new QWidget;
    m_window->resize(400, 300);
    m_window->show();
    // Synthesized mouse events need a mapped window, so the test waits until the window is
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Puts the real cursor at (390,290), away from where any test places a button, so no button
    // starts hot because of a leftover pointer position.
    QCursor::setPos(m_window->mapToGlobal(QPoint(390, 290)));
}

void TestXPButtonInput::cleanup()
{
    // Deleting the parent also deletes every button created on it during the test.
    delete m_window;
    m_window = nullptr;
}

XPButton* TestXPButtonInput::button(QWidget* parent, int mode, const QPoint& at)
{
    auto* b = new XPButton(parent);
    // All buttons made by the helper share style 2; only mode and position vary between tests.
    b->setButtonStyle(2);
    b->setCaption(QStringLiteral("按钮"));
    b->setGeometry(QRect(at, QSize(80, 26)));
    b->setMode(mode);
    b->show();
    record(b);
    return b;
}

void TestXPButtonInput::record(XPButton* b)
{
    // Click is the control's own signal and clicked comes from QAbstractButton; recording both
    // lets the tests check that the bridge fires them together and in that order.
    connect(b, &XPButton::Click, this, [this] { m_events << QStringLiteral("Click"); });
    connect(b, &QAbstractButton::clicked, this, [this] { m_events << QStringLiteral("clicked"); });
    connect(b, &XPButton::DoubleClick, this,
            [this](qint16 button) { m_events << QStringLiteral("DoubleClick%1").arg(button); });
    connect(b, &XPButton::MouseDown, this,
            [this](qint16 button) { m_events << QStringLiteral("MouseDown%1").arg(button); });
    connect(b, &XPButton::MouseUp, this,
            [this](qint16 button) { m_events << QStringLiteral("MouseUp%1").arg(button); });
    // The key signals pass the code by non-const reference, so the slot has to take qint16& to
    // match.
    connect(b, &XPButton::KeyDown, this,
            [this](qint16& code) { m_events << QStringLiteral("KeyDown%1").arg(code); });
    connect(b, &XPButton::KeyUp, this,
            [this](qint16& code) { m_events << QStringLiteral("KeyUp%1").arg(code); });
    // The bool converts to an int inside arg(), giving MouseOnButton1 on entry and MouseOnButton0
    // on leave.
    connect(b, &XPButton::MouseOnButton, this,
            [this](bool on) { m_events << QStringLiteral("MouseOnButton%1").arg(on); });
}

void TestXPButtonInput::leftClickClicksOnce()
{
    XPButton* b = button(m_window);
    // Press and release come first, then Click immediately followed by clicked.
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(m_events, (QStringList{QStringLiteral("MouseDown1"), QStringLiteral("MouseUp1"),
                                    QStringLiteral("Click"), QStringLiteral("clicked")}));
}

void TestXPButtonInput::rightClickGivesNoClick()
{
    XPButton* b = button(m_window);
    // The right button reports as 2 and produces only the down and up signals, never a click.
    QTest::mouseClick(b, Qt::RightButton);
    QCOMPARE(m_events, (QStringList{QStringLiteral("MouseDown2"), QStringLiteral("MouseUp2")}));
}

void TestXPButtonInput::releaseOutsideGivesNoClick()
{
    XPButton* b = button(m_window);
    QTest::mousePress(b, Qt::LeftButton);
    // The release at (200,10) lies outside the 80-pixel-wide button, so it must cancel the click
    // and also clear the pressed state.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(200, 10));
    QVERIFY(!m_events.contains(QStringLiteral("Click")));
    QVERIFY(!m_events.contains(QStringLiteral("clicked")));
    QVERIFY(!b->isPressed());
}

void TestXPButtonInput::doubleClick_data()
{
    QTest::addColumn<bool>("secondPress"); // Qt 6 sends a press before the double click
    QTest::newRow("press, release, double click, release") << false;
    QTest::newRow("with the second press") << true;
}

void TestXPButtonInput::doubleClick()
{
    QFETCH(bool, secondPress);
    XPButton* b = button(m_window);
    const QPoint centre = b->rect().center();
    // The pointer hovers first, so the button is hot, as it would be before a real double click.
    QTest::mouseMove(b, centre);
    QTRY_VERIFY(b->isHot());

    QTest::mousePress(b, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(b, Qt::LeftButton, {}, centre);
    // In both rows MouseDown1 is expected twice, so the extra press in row two must not be
    // reported as a third down.
    if (secondPress) {
        QMouseEvent press2(QEvent::MouseButtonPress, centre, b->mapToGlobal(centre), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b, &press2);
    }
    QTest::mouseDClick(b, Qt::LeftButton, {}, centre);
    QVERIFY(b->showsPressedLook()); // between the double click and the release
    QTest::mouseRelease(b, Qt::LeftButton, {}, centre);
    QVERIFY(!b->showsPressedLook());

    // Only the first press and release give Click; the second sequence reports DoubleClick1
    // instead of a second Click.
    QCOMPARE(m_events.count(QStringLiteral("Click")), 1);
    QCOMPARE(m_events.count(QStringLiteral("clicked")), 1);
    QCOMPARE(m_events.count(QStringLiteral("DoubleClick1")), 1);
    QCOMPARE(m_events.count(QStringLiteral("MouseDown1")), 2);
    QCOMPARE(m_events.count(QStringLiteral("MouseUp1")), 2);
}

void TestXPButtonInput::spaceOnCheckButtonTogglesOnRelease()
{
    // Mode 1 is the check button.
    XPButton* b = button(m_window, 1);
    b->setFocus();
    QTest::keyPress(b, Qt::Key_Space);
    // The value flips only on release; between press and release the button is just pressed.
    QVERIFY(!b->value());
    QVERIFY(b->isPressed());
    QTest::keyRelease(b, Qt::Key_Space);
    QVERIFY(b->value());
    // Space is reported as code 32 in both KeyDown and KeyUp, and the click follows the key
    // release.
    QCOMPARE(m_events, (QStringList{QStringLiteral("KeyDown32"), QStringLiteral("KeyUp32"),
                                    QStringLiteral("Click"), QStringLiteral("clicked")}));
}

void TestXPButtonInput::spaceOnPushButtonClicksOnRelease()
{
    XPButton* b = button(m_window);
    b->setFocus();
    QTest::keyPress(b, Qt::Key_Space);
    // On a push button the press alone must not click either.
    QVERIFY(!m_events.contains(QStringLiteral("Click")));
    QTest::keyRelease(b, Qt::Key_Space);
    QCOMPARE(m_events.count(QStringLiteral("Click")), 1);
    QCOMPARE(m_events.count(QStringLiteral("clicked")), 1);
}

void TestXPButtonInput::enterOnDefaultButton_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("clicks");
    QTest::newRow("push button") << 0 << 1;
    QTest::newRow("check button does nothing") << 1 << 0;
}

void TestXPButtonInput::enterOnDefaultButton()
{
    QFETCH(int, mode);
    QFETCH(int, clicks);
    XPButton* b = button(m_window, mode);
    // The default look must appear as soon as the flag is set.
    b->setDefault(true);
    QVERIFY(b->showsDefaultLook());
    // Return reaches a default button only through the active window, so the window is activated
    // and the test waits for it first.
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // The key goes to the window rather than the button, because the default button does not need
    // focus.
    QTest::keyClick(m_window, Qt::Key_Return);
    QCOMPARE(m_events.count(QStringLiteral("Click")), clicks);
    QCOMPARE(m_events.count(QStringLiteral("clicked")), clicks);
    // In both rows Enter leaves the value false, so even a check button is not toggled.
    QVERIFY(!b->value());
}

void TestXPButtonInput::accessKeyPressesTheButton()
{
    XPButton* b = button(m_window);
    // The &S marks S as the access key, so Alt+S on the window must click the button exactly once.
    b->setCaption(QStringLiteral("保存(&S)"));
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::keyClick(m_window, Qt::Key_S, Qt::AltModifier);
    QCOMPARE(m_events.count(QStringLiteral("Click")), 1);
    QCOMPARE(m_events.count(QStringLiteral("clicked")), 1);
}

void TestXPButtonInput::baseClickFollowsTheControl_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("valueBefore");
    QTest::addColumn<bool>("valueAfter");
    QTest::addColumn<int>("clicks");
    QTest::newRow("push") << 0 << false << false << 1;
    QTest::newRow("check on") << 1 << false << true << 1;
    QTest::newRow("check off") << 1 << true << false << 1;
    QTest::newRow("option") << 2 << false << true << 1;
    QTest::newRow("selected option") << 2 << true << true << 0;
}

void TestXPButtonInput::baseClickFollowsTheControl()
{
    QFETCH(int, mode);
    QFETCH(bool, valueBefore);
    QFETCH(bool, valueAfter);
    QFETCH(int, clicks);
    XPButton* b = button(m_window, mode);
    // The starting value is set before the base click, so the check rows can test both directions
    // of the toggle.
    b->setValue(valueBefore);
    // click() is called through the base class, so the QAbstractButton path is what must produce
    // both Click and clicked.
    QAbstractButton* base = b;
    base->click();
    QCOMPARE(b->value(), valueAfter);
    QCOMPARE(m_events.count(QStringLiteral("Click")), clicks);
    QCOMPARE(m_events.count(QStringLiteral("clicked")), clicks);

    // The button's own signals are not held back afterwards.
    QSignalSpy changed(b, &XPButton::propertyChanged);
    // One caption change must give exactly one propertyChanged.
    b->setCaption(QStringLiteral("x"));
    QCOMPARE(changed.count(), 1);
}

void TestXPButtonInput::disabledButtonTakesNoInput()
{
    XPButton* b = button(m_window);
    // A real mouse click and a base click() on a disabled button must not emit anything, not even
    // MouseDown.
    b->setEnabled(false);
    QTest::mouseClick(b, Qt::LeftButton);
    static_cast<QAbstractButton*>(b)->click();
    QVERIFY(m_events.isEmpty());
}

void TestXPButtonInput::leavingHotButtonReportsOnce()
{
    XPButton* b = button(m_window);
    QTest::mouseMove(b, b->rect().center());
    QTRY_VERIFY(b->isHot());
    // Hover tracking runs while the button is hot.
    QVERIFY(b->isTracking());
    QTest::qWait(3 * XPButton::kHoverPeriodMs); // stays hot while the pointer stays
    QVERIFY(b->isHot());
    // The entry is reported once even though the wait spanned three hover periods.
    QCOMPARE(m_events, (QStringList{QStringLiteral("MouseOnButton1")}));

    // The point (300,200) lies well outside the button at (10,10)-(90,36).
    QTest::mouseMove(m_window, QPoint(300, 200));
    // Tracking ends asynchronously, so the test polls for up to one second.
    QTRY_VERIFY_WITH_TIMEOUT(!b->isTracking(), 1000);
    QTest::qWait(3 * XPButton::kHoverPeriodMs);
    QVERIFY(!b->isHot());
    // Leaving is reported exactly once, and the extra wait checks that no repeat follows.
    QCOMPARE(m_events.count(QStringLiteral("MouseOnButton0")), 1);
}

void TestXPButtonInput::pressThenWanderOffAndBack()
{
    XPButton* b = button(m_window);
    const QPoint centre = b->rect().center();
    QTest::mouseMove(b, centre);
    QTRY_VERIFY(b->isHot());
    QTest::mousePress(b, Qt::LeftButton, {}, centre);
    QVERIFY(b->showsPressedLook());

    // Only the cursor is moved here, with no QTest event; the button must notice on its own that
    // the pointer has left.
    QCursor::setPos(m_window->mapToGlobal(QPoint(300, 200))); // held button, pointer off
    QTRY_VERIFY_WITH_TIMEOUT(!b->isHot(), 1000);
    // Leaving the button keeps it logically pressed; only its look changes.
    QVERIFY(b->isPressed());
    QVERIFY(!b->showsPressedLook()); // raised while away

    QCursor::setPos(b->mapToGlobal(centre));
    // A move that reports the left button still held, as when the pointer is dragged back onto the
    // button.
    QMouseEvent back(QEvent::MouseMove, QPointF(centre), b->mapToGlobal(QPointF(centre)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &back);
    QVERIFY(b->showsPressedLook());
    QVERIFY(b->isHeld());
    QTest::mouseRelease(b, Qt::LeftButton, {}, centre);
    // Releasing back over the button still produces exactly one Click.
    QCOMPARE(m_events.count(QStringLiteral("Click")), 1);
}

void TestXPButtonInput::arrowKeysOnOptionButtons()
{
    // Two option buttons 30 pixels apart share the window as their parent, so they form one group.
    XPButton* a = button(m_window, 2, QPoint(10, 10));
    XPButton* b = button(m_window, 2, QPoint(10, 40));
    a->setValue(true);
    a->setFocus();
    QVERIFY(a->hasFocus());
    // Events from setValue and focus are dropped, so only the arrow key's effects are counted.
    m_events.clear();
    // The release is sent to b because focus has already moved there on the press.
    QTest::keyPress(a, Qt::Key_Down);
    QVERIFY(b->hasFocus()); // the arrow moved to the next member
    QTest::keyRelease(b, Qt::Key_Down);
    QVERIFY(b->value());
    QVERIFY(!a->value());
    // The arrow key raises no KeyDown or KeyUp for its code; it selects b, clears a and gives
    // exactly one Click.
    QVERIFY(!m_events.contains(QStringLiteral("KeyDown40")));
    QVERIFY(!m_events.contains(QStringLiteral("KeyUp40")));
    QCOMPARE(m_events.count(QStringLiteral("Click")), 1);
}

void TestXPButtonInput::optionButtonsShareTheirContainer()
{
    // Two sibling containers: grouping follows the parent widget, so c forms a group of its own.
    auto* left = new QWidget(m_window);
    auto* right = new QWidget(m_window);
    left->setGeometry(0, 0, 200, 300);
    right->setGeometry(200, 0, 200, 300);
    left->show();
    right->show();
    XPButton* a = button(left, 2, QPoint(10, 10));
    XPButton* b = button(left, 2, QPoint(10, 40));
    XPButton* c = button(right, 2, QPoint(10, 10));
    // The list holds only left's option buttons, in creation order.
    QCOMPARE(OptionGroups::members(left), (QList<XPButton*>{a, b}));

    QTest::mouseClick(a, Qt::LeftButton);
    QTest::mouseClick(c, Qt::LeftButton);
    QVERIFY(a->value());
    QVERIFY(c->value()); // another container: no effect on a
    // Selecting b clears a in the same container but leaves c in the other one selected.
    QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(b->value());
    QVERIFY(!a->value());
    QVERIFY(c->value());
}

void TestXPButtonInput::selectedOptionRaisesNoClick()
{
    XPButton* a = button(m_window, 2);
    QTest::mouseClick(a, Qt::LeftButton);
    QCOMPARE(m_events.count(QStringLiteral("Click")), 1);
    // Clicking an option that is already selected keeps it selected and emits neither Click nor
    // clicked.
    QTest::mouseClick(a, Qt::LeftButton);
    QVERIFY(a->value());
    QCOMPARE(m_events.count(QStringLiteral("Click")), 1);
    QCOMPARE(m_events.count(QStringLiteral("clicked")), 1);
}

void TestXPButtonInput::focusSelectsFirstOptionOfEmptyGroup_data()
{
    QTest::addColumn<bool>("groupHasSelection");
    QTest::newRow("empty group") << false;
    QTest::newRow("group with a selection") << true;
}

void TestXPButtonInput::focusSelectsFirstOptionOfEmptyGroup()
{
    QFETCH(bool, groupHasSelection);
    XPButton* a = button(m_window, 2, QPoint(10, 10));
    XPButton* b = button(m_window, 2, QPoint(10, 40));
    if (groupHasSelection)
        b->setValue(true);
    m_events.clear();
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // Focus given with the tab reason selects a with one Click when the group is empty; if b is
    // already selected, a stays cleared and nothing is emitted.
    a->setFocus(Qt::TabFocusReason);
    QVERIFY(a->hasFocus());
    QCOMPARE(a->value(), !groupHasSelection);
    QCOMPARE(m_events.count(QStringLiteral("Click")), groupHasSelection ? 0 : 1);
}

void TestXPButtonInput::groupSurvivesDestroyedMember()
{
    XPButton* a = button(m_window, 2, QPoint(10, 10));
    XPButton* b = button(m_window, 2, QPoint(10, 40));
    XPButton* c = button(m_window, 2, QPoint(10, 70));
    c->setValue(true);
    delete a; // the first slot goes away
    b->setValue(true);
    QVERIFY(!c->value()); // the walk still reaches the later members
    // The deleted button is removed from the group list, not left behind as a null entry.
    QCOMPARE(OptionGroups::members(m_window), (QList<XPButton*>{b, c}));
}

void TestXPButtonInput::leavingOptionModeLeavesTheGroup()
{
    XPButton* a = button(m_window, 2, QPoint(10, 10));
    XPButton* b = button(m_window, 2, QPoint(10, 40));
    XPButton* c = button(m_window, 2, QPoint(10, 70));
    // Switching b to check mode removes it from the group; a and c stay, in their order.
    b->setMode(1);
    QCOMPARE(OptionGroups::members(m_window), (QList<XPButton*>{a, c}));
    b->setValue(true);
    a->setValue(true);
    QVERIFY(b->value()); // a check button now, no longer cleared
}

// QTEST_MAIN creates a QApplication here because the tests use widgets.
QTEST_MAIN(TestXPButtonInput)
#include "tst_xpbutton_input.moc"
