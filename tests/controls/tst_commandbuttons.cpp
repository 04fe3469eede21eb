/*
 * Tests how the main window's command buttons are built. ButtonForm::parse reads text made of
 * [name] sections with key = value lines into PropertyBags, and both section and key lookups
 * ignore case. CommandButtonFactory::create makes an XPButton parented to the given window and set
 * from the section for its name; unlisted names get the common look with no caption. The last test
 * checks both click signals, the disabled state, and that a caption set through QAbstractButton
 * reaches the control's own caption and access key.
 */
#include "controls/ButtonForm.h"
#include "controls/CommandButtonFactory.h"
#include "controls/XPButton.h"

#include <QSignalSpy>
#include <QTest>

// The main window's command buttons come from the form description in the
// resources, through the button's own load routine.
class TestCommandButtons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formTextIsParsed();
    void mainWindowButtons_data();
    void mainWindowButtons();
    void unlistedButtonGetsTheCommonLook();
    void clickedFollowsClick();
};

void TestCommandButtons::formTextIsParsed()
{
    // The comment and stray lines add nothing; a quoted value keeps its inner blanks and reads a
    // doubled quote as one; an unquoted value is trimmed and runs from the first = to the end,
    // brackets and later = included.
    const ButtonForm form = ButtonForm::parse(QStringLiteral("# comment\n"
                                                             "[XPButton1]\n"
                                                             "Caption = \"  a \"\"b\"\" \"\n"
                                                             "BackStyle=2\n"
                                                             "\n"
                                                             "[xpbutton2]\n"
                                                             "ToolTip = 查看[上一个]=x\n"
                                                             "stray line\n"));
    // Section names keep their own spelling, though lookups below match in any case.
    QCOMPARE(form.names(), (QStringList{QStringLiteral("XPButton1"), QStringLiteral("xpbutton2")}));
    const PropertyBag one = form.values(QStringLiteral("xpBUTTON1"));
    QCOMPARE(one.readString(QStringLiteral("caption")), QStringLiteral("  a \"b\" "));
    QCOMPARE(one.readInt(QStringLiteral("BackStyle"), 0), 2);
    QCOMPARE(form.values(QStringLiteral("XPButton2")).readString(QStringLiteral("ToolTip")),
             QStringLiteral("查看[上一个]=x"));
    // An unknown section gives an empty bag rather than failing.
    QVERIFY(form.values(QStringLiteral("XPButton3")).isEmpty());
}

void TestCommandButtons::mainWindowButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<int>("style");
    // Each row is named after its button; caption and tip are UTF-8 literals.
    const auto row = [](const char* name, const char* caption, const char* tip, int style) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(caption)
                            << QString::fromUtf8(tip) << style;
    };
    row("XPButton1", "上一个", "查看[上一个检索结果记录号]藏品数据", 2);
    row("XPButton2", "转到", "查看[指定当前检索结果记录号]藏品数据", 2);
    row("XPButton3", "下一个", "查看[下一个检索结果记录号]藏品数据", 2);
    row("XPButton4", "添加", "添加新的藏品数据", 2);
    row("XPButton5", "修改", "修改当前藏品数据", 2);
    row("XPButton6", "删除", "删除当前藏品数据", 2);
    row("XPButton7", "保存", "保存添加或修改的藏品数据", 2);
    row("XPButton8", "取消", "取消添加或修改的藏品数据", 2);
    row("XPButton9", "系统管理", "系统设置与管理", 2);
    row("XPButton10", "帮助", "打开帮助文件", 2);
    row("XPButton11", "论坛", "岫澜收藏论坛", 2);
    // The attachment buttons are the only ones with no caption and style 7; every other row uses
    // style 2.
    row("XPButton77", "", "上一个附件", 7);
    row("XPButton88", "", "下一个附件", 7);
    row("XPButton99", "确定查看", "确定查看", 2);
    row("XPButton12", "设置管理员登录密码", "", 2);
    row("XPButton13", "添加", "确定添加新的藏品分类", 2);
    row("XPButton14", "更改", "", 2);
    row("XPButton15", "备份", "", 2);
    row("XPButton16", "删除选定的藏品分类", "", 2);
    row("XPButton17_0", "向上移动分类", "", 2);
    row("XPButton17_1", "向下移动分类", "", 2);
    row("XPButton18", "保存当前词典内容", "保存当前字段的数据词典内容", 2);
}

void TestCommandButtons::mainWindowButtons()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, tip);
    QFETCH(int, style);

    QWidget window;
    QAbstractButton* made = CommandButtonFactory::create(name, &window);
    auto* b = qobject_cast<XPButton*>(made);
    QVERIFY(b);
    QCOMPARE(b->parent(), &window);
    QCOMPARE(b->objectName(), name);
    QCOMPARE(b->text(), caption);
    QCOMPARE(b->toolTip(), tip);
    QCOMPARE(b->buttonStyle(), style);
    // Every listed button shares these: mode and shape 0, caption alignment 2, a 16-pixel icon
    // picture, the system button-face colour and a custom bitmap cursor made from an icon.
    QCOMPARE(b->mode(), 0);
    QCOMPARE(b->buttonShape(), 0);
    QCOMPARE(b->captionAlign(), 2);
    QCOMPARE(b->gradientMode(), 0);
    QCOMPARE(b->backColor(), SystemColor::ButtonFace);
    QCOMPARE(b->picturePixels(), 16);
    QCOMPARE(b->picture().kind(), ButtonPicture::Kind::Icon);
    QVERIFY(b->picture().size().isValid());
    QCOMPARE(b->mousePointer(), XPButton::kCustomPointer);
    QCOMPARE(b->mouseIcon().kind(), ButtonPicture::Kind::Icon);
    QCOMPARE(b->cursor().shape(), Qt::BitmapCursor);
}

void TestCommandButtons::unlistedButtonGetsTheCommonLook()
{
    QWidget window;
    auto* b = qobject_cast<XPButton*>(
        CommandButtonFactory::create(QStringLiteral("XPButton55"), &window));
    QVERIFY(b);
    QCOMPARE(b->text(), QString());
    QCOMPARE(b->buttonStyle(), 2);
    QCOMPARE(b->mousePointer(), XPButton::kCustomPointer);
    b->setText(QStringLiteral("新")); // the caller may caption it
    // setText through XPButton also updates caption().
    QCOMPARE(b->caption(), QStringLiteral("新"));
}

void TestCommandButtons::clickedFollowsClick()
{
    QWidget window;
    window.resize(200, 100);
    QAbstractButton* b = CommandButtonFactory::create(QStringLiteral("XPButton4"), &window);
    b->setGeometry(10, 10, 80, 26);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    // Each programmatic or mouse click emits both the standard clicked signal and XPButton's own
    // Click.
    QSignalSpy click(static_cast<XPButton*>(b), &XPButton::Click);
    b->click();
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(click.count(), 2);

    b->setEnabled(false);
    QVERIFY(!b->isEnabled());
    b->click();
    QTest::mouseClick(b, Qt::LeftButton);
    // A disabled button emits nothing for either kind of click.
    QCOMPARE(clicked.count(), 2);

    // Caption changes through the base class reach the control.
    b->setEnabled(true);
    // Calls QAbstractButton's setter, not XPButton's.
    b->QAbstractButton::setText(QStringLiteral("&Add"));
    QCOMPARE(b->text(), QStringLiteral("&Add"));
    window.repaint();
    // The access key is the letter after & in the caption.
    QCOMPARE(static_cast<XPButton*>(b)->accessKey(), QStringLiteral("A"));
}

QTEST_MAIN(TestCommandButtons)
#include "tst_commandbuttons.moc"
