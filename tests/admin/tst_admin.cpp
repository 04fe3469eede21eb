/*
 * Drives the administrator login and password features through the whole window, scripting every
 * dialog and checking the boxes, settings values and login state that result. Each test builds its
 * own harness with a default database and sets Pass, AdminLogin or DefaultPass before startWindow.
 * It then queues the dialogs it expects and clicks buttons by object name, with VERIFY_BOXES after
 * each step. Tests that restart call closeWindow and dialogs().clear() before startWindow, so the
 * second run's script and record start empty. PasswordHash is also tested directly for its text
 * form, salting, verification and refusal of damaged values.
 */
#include "PermissionsEnforced.h"
#include "TestHarness.h"
#include "TestMain.h"

#include "admin/AdminController.h"
#include "admin/PasswordHash.h"
#include "app/PageController.h"
#include "app/StartupController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QTest>

namespace {

// The scripted dialogs compare these texts whole. DefaultPrompt is the login prompt while no
// password is stored and names the default; StoredPrompt is used once a hash is stored.
const QString NotFound = QStringLiteral("没有找到符合要求的藏品记录！");
const QString Wrong = QStringLiteral("输入的密码错误！请重新输入！");
const QString Cancelled = QStringLiteral("输入的密码为空或取消，管理员登录失败！");
const QString NoCategories =
    QStringLiteral("目前藏品数据库还没有任何分类，请首先设置添加藏品分类。");
const QString DefaultPrompt =
    QStringLiteral("请输入管理员登录密码（默认：580417）。\n[管理员拥有全部的系统操作和管理权限]");
const QString StoredPrompt =
    QStringLiteral("请输入管理员登录密码。\n[管理员拥有全部的系统操作和管理权限]");

} // namespace

class TestAdmin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freshInstallationAsksAtStartWithDefault();
    void wrongPasswordAsksAgain();
    void cancelledLoginStopsTheCommand();
    void oneLoginHoldsAcrossReload();
    void passwordChange_data();
    void passwordChange();
    void changeAsksForCurrentPasswordAgain();
    void storedPasswordIsHashedAndCaseMatters();
    void legacyPlainValueIsHashedAfterLogin();
    void startOption();
    void hashFormat();
    void passwordBoxesAreMasked();
    void damagedStoredPassword_data();
    void damagedStoredPassword();
    void emptyDefaultPasswordCountsAsNotSet();
    void hashThatCannotBeMadeStoresNothing();
    void readOnlySettingsKeepTheOldPassword();
};

// With AdminLogin absent, the login is asked during startWindow, before the message an empty
// collection brings. Both boxes are therefore queued before the start.
void TestAdmin::freshInstallationAsksAtStartWithDefault()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    // A missing AdminLogin key behaves like the option being on: the login is asked at start and
    // Check1 later shows checked.
    h.settings().remove(QStringLiteral("AdminLogin"));
    h.dialogs().expectInput(QStringLiteral("580417"), DefaultPrompt);
    h.dialogs().expectMessage(NotFound);
    h.startWindow();
    VERIFY_BOXES(h);
    // The first recorded box is the login, because every box is recorded in the order shown.
    const auto login = h.dialogs().boxes().constFirst();
    QCOMPARE(login.title, QStringLiteral("岫澜收藏品管理系统 管理员登录"));
    QCOMPARE(login.defaultText, QStringLiteral("580417"));
    QVERIFY(h.window()->login().isLoggedIn());
    // The option box is on the settings page, made when it is first opened.
    h.button(QStringLiteral("XPButton9"))->click();
    QVERIFY(h.find<QCheckBox>(QStringLiteral("Check1"))->isChecked());
    // Nothing stored in the clear.
    QVERIFY(h.settings().value(QStringLiteral("Pass")).isEmpty());
}

// AdminLogin is not set here, so the start asks nothing and only shows NotFound. A wrong answer at
// XPButton9 gets the message and a second prompt, and the right one opens the settings page.
void TestAdmin::wrongPasswordAsksAgain()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.dialogs().expectMessage(NotFound);
    h.startWindow();
    h.dialogs().expectInput(QStringLiteral("123456"));
    h.dialogs().expectMessage(Wrong);
    h.dialogs().expectInput(QStringLiteral("580417"));
    h.button(QStringLiteral("XPButton9"))->click();
    VERIFY_BOXES(h);
    // The wrong-password message carries the exclamation icon; the cancel message in the next test
    // carries the critical icon.
    QCOMPARE(h.dialogs().messages().last().icon, dlg::Icon::Exclamation);
    QVERIFY(h.window()->pages()->settingsPageShown());
    QVERIFY(h.window()->login().isLoggedIn());
}

void TestAdmin::cancelledLoginStopsTheCommand()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    h.startWindow();
    // Each of these four commands asks for the login. An empty answer cancels the command, and
    // because no login sticks, every click asks again.
    for (const char* command : {"XPButton9", "XPButton4", "XPButton5", "XPButton6"}) {
        h.dialogs().expectInput(QString());
        h.dialogs().expectMessage(Cancelled);
        h.button(QLatin1String(command))->click();
        VERIFY_BOXES(h);
    }
    QCOMPARE(h.dialogs().messages().last().icon, dlg::Icon::Critical);
    QVERIFY(!h.window()->login().isLoggedIn());
    QCOMPARE(h.button(QStringLiteral("XPButton9"))->text(), QStringLiteral("系统管理"));
    QVERIFY(!h.window()->pages()->settingsPageShown());
    QCOMPARE(h.window()->mode().kind(), EditMode::Browsing);
}

// Only one input is queued. The login given at the first gated command must serve every later
// command and survive formReLoad, so any further prompt would be unexpected.
void TestAdmin::oneLoginHoldsAcrossReload()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    h.startWindow();
    h.dialogs().expectInput(QStringLiteral("580417"));
    // A collection without categories: Add opens the settings page, without asking again.
    h.dialogs().expectMessage(NoCategories);
    h.button(QStringLiteral("XPButton4"))->click();
    VERIFY_BOXES(h);
    QVERIFY(h.window()->pages()->settingsPageShown());
    // No further command asks, and leaving the settings page (a reload) keeps the login.
    h.button(QStringLiteral("XPButton9"))->click();
    // XPButton5 is gated too but asks nothing now; the Modifying mode shows the command went
    // through.
    h.button(QStringLiteral("XPButton5"))->click();
    QCOMPARE(h.window()->mode().kind(), EditMode::Modifying);
    // After the reload, XPButton9 must still open the settings page without a prompt.
    h.window()->startup()->formReLoad();
    h.button(QStringLiteral("XPButton9"))->click();
    VERIFY_BOXES(h);
    QVERIFY(h.window()->pages()->settingsPageShown());
}

void TestAdmin::passwordChange_data()
{
    // Each row gives the new passwords typed in order, the confirmation, one refusal message for
    // each rejected entry, and the final message. stored is the password that must log in
    // afterwards: the new one, or the default 580417 when the change failed.
    QTest::addColumn<QStringList>("newPasswords"); // in the order asked
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QStringList>("refusals"); // one per refused new password
    QTest::addColumn<QString>("outcome");      // final message
    QTest::addColumn<QString>("stored");       // the password that logs in afterwards

    const QString length = QStringLiteral("设置的新密码长度不符合要求,请重新输入！");
    const QString chars = QStringLiteral("设置的新密码字符仅限字母和数字,请重新输入！");
    const QString done =
        QStringLiteral("新密码设置成功！\n请牢记新密码！如果包含字母请注意大小写！");
    // Lengths around the limits: 5 and 13 characters are refused, while 6 and 12 are accepted.
    QTest::newRow("5 then 6") << QStringList{"abc12", "abc123"} << "abc123" << QStringList{length}
                              << done << "abc123";
    QTest::newRow("13 then 12") << QStringList{"abcdefghijk12", "abcdefghij12"} << "abcdefghij12"
                                << QStringList{length} << done << "abcdefghij12";
    // A space, an underscore and a Chinese character are each refused as not letters or digits.
    // The accepted passwords mix upper and lower case.
    QTest::newRow("blank") << QStringList{"abc 123", "Abc123"} << "Abc123" << QStringList{chars}
                           << done << "Abc123";
    QTest::newRow("underscore") << QStringList{"abc_123", "XYZ789"} << "XYZ789"
                                << QStringList{chars} << done << "XYZ789";
    QTest::newRow("chinese") << QStringList{"abc藏123", "A1b2C3"} << "A1b2C3" << QStringList{chars}
                             << done << "A1b2C3";
    // These failures leave the default in force, so stored stays 580417.
    QTest::newRow("wrong confirmation")
        << QStringList{"abc123"} << "abc124" << QStringList{} << "新密码确认错误！设置密码失败！"
        << "580417";
    QTest::newRow("confirmation cancelled")
        << QStringList{"abc123"} << "" << QStringList{} << "确认密码为空或取消！设置密码失败！"
        << "580417";
    // A cancelled new password ends the change before any confirmation is asked, so confirm is
    // never used.
    QTest::newRow("new cancelled")
        << QStringList{""} << "" << QStringList{} << "输入新密码为空或取消！设置密码失败！"
        << "580417";
}

void TestAdmin::passwordChange()
{
    QFETCH(QStringList, newPasswords);
    QFETCH(QString, confirm);
    QFETCH(QStringList, refusals);
    QFETCH(QString, outcome);
    QFETCH(QString, stored);
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    h.startWindow();
    h.dialogs().expectInput(QStringLiteral("580417"));
    h.button(QStringLiteral("XPButton9"))->click();
    VERIFY_BOXES(h);
    // Clearing after the login leaves only the change's own boxes in the record checked below.
    h.dialogs().clear();

    // The change asks for the current password again, even right after a login.
    h.dialogs().expectInput(QStringLiteral("580417"),
                            QStringLiteral("请输入原来的管理员登录密码（默认：580417）。"));
    // Refusals pair with the first entries in order: a refusal follows entry i only while i is
    // below refusals.size(). In "5 then 6", entry 0 gets the length message and entry 1 gets none.
    for (int i = 0; i < newPasswords.size(); ++i) {
        h.dialogs().expectInput(newPasswords[i]);
        if (i < refusals.size())
            h.dialogs().expectMessage(refusals[i]);
    }
    // The confirmation is asked only when the last new password was given; an empty one ends the
    // change with its own message.
    if (!newPasswords.last().isEmpty())
        h.dialogs().expectInput(confirm, QStringLiteral("请再输入一遍新密码以确认。"));
    h.dialogs().expectMessage(outcome);
    h.button(QStringLiteral("XPButton12"))->click();
    VERIFY_BOXES(h);
    // Every input box of the change, including the current-password prompt, must carry this one
    // title.
    for (const auto& box : h.dialogs().boxes())
        if (box.kind == ScriptedDialogService::Kind::Input)
            QCOMPARE(box.title, QStringLiteral("设置管理员登录密码"));

    const QString pass = h.settings().value(QStringLiteral("Pass"));
    // Whether the change succeeded or not, the settings must hold neither the plain password nor
    // any text containing it.
    QVERIFY(pass != stored);
    QVERIFY(!pass.contains(stored));
    // The password that now applies logs in.
    h.closeWindow();
    h.dialogs().clear();
    h.startWindow();
    h.dialogs().expectInput(stored);
    h.button(QStringLiteral("XPButton9"))->click();
    VERIFY_BOXES(h);
    QVERIFY(h.window()->login().isLoggedIn());
}

// The current-password check in a change is case-sensitive. An empty answer after a wrong one
// cancels the change, and the stored hash still verifies Secret1.
void TestAdmin::changeAsksForCurrentPasswordAgain()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    h.settings().setValue(QStringLiteral("Pass"), PasswordHash::make(QStringLiteral("Secret1")));
    h.startWindow();
    h.dialogs().expectInput(QStringLiteral("Secret1"), StoredPrompt);
    h.button(QStringLiteral("XPButton9"))->click();
    h.dialogs().expectInput(QStringLiteral("secret1"),
                            QStringLiteral("请输入原来的管理员登录密码。"));
    h.dialogs().expectMessage(QStringLiteral("输入的登录密码错误！请重新输入！"));
    h.dialogs().expectInput(QString());
    h.dialogs().expectMessage(QStringLiteral("输入的密码为空或已经取消设置！"));
    h.button(QStringLiteral("XPButton12"))->click();
    VERIFY_BOXES(h);
    QVERIFY(PasswordHash::verify(QStringLiteral("Secret1"),
                                 h.settings().value(QStringLiteral("Pass"))));
}

// With a hash stored, the login prompt offers no default text and compares case-sensitively, so
// "abc123" is refused for "Abc123".
void TestAdmin::storedPasswordIsHashedAndCaseMatters()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.settings().setValue(QStringLiteral("Pass"), PasswordHash::make(QStringLiteral("Abc123")));
    h.dialogs().expectMessage(NotFound);
    h.startWindow();
    h.dialogs().expectInput(QStringLiteral("abc123"), StoredPrompt);
    h.dialogs().expectMessage(Wrong);
    h.dialogs().expectInput(QStringLiteral("Abc123"));
    h.button(QStringLiteral("XPButton9"))->click();
    VERIFY_BOXES(h);
    QVERIFY(h.dialogs().boxes().constFirst().defaultText.isEmpty());
    QVERIFY(h.window()->login().isLoggedIn());
    // The default password no longer applies once one is set.
    QCOMPARE(h.window()->admin()->defaultPassword(), QStringLiteral("580417"));
}

// A Pass value that is not a hash is accepted as the password itself. After a successful login it
// is replaced by a hash of the same text, and that hash logs in after a restart.
void TestAdmin::legacyPlainValueIsHashedAfterLogin()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    h.settings().setValue(QStringLiteral("Pass"), QStringLiteral("old2024"));
    h.startWindow();
    h.dialogs().expectInput(QStringLiteral("old2024"), StoredPrompt);
    h.button(QStringLiteral("XPButton9"))->click();
    VERIFY_BOXES(h);
    const QString pass = h.settings().value(QStringLiteral("Pass"));
    QVERIFY(PasswordHash::isHash(pass));
    QVERIFY(PasswordHash::verify(QStringLiteral("old2024"), pass));
    h.closeWindow();
    h.dialogs().clear();
    h.startWindow();
    h.dialogs().expectInput(QStringLiteral("old2024"));
    // The second login is asked at XPButton4, which then meets a collection with no categories and
    // shows NoCategories.
    h.dialogs().expectMessage(NoCategories);
    h.button(QStringLiteral("XPButton4"))->click();
    VERIFY_BOXES(h);
    QVERIFY(h.window()->login().isLoggedIn());
}

// Clicking Check1 switches AdminLogin between Y and N, and each switch is confirmed by its own
// message.
void TestAdmin::startOption()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    h.startWindow(); // option "N": nothing asked
    VERIFY_BOXES(h);
    h.dialogs().expectInput(QStringLiteral("580417"));
    h.button(QStringLiteral("XPButton9"))->click();
    QCheckBox* check1 = h.find<QCheckBox>(QStringLiteral("Check1"));
    QVERIFY(!check1->isChecked());
    h.dialogs().expectMessage(QStringLiteral("已经启用“启动时显示管理员登录提示”功能！"));
    // The click lands 8 pixels from the left edge at half the widget's height, within the check
    // box's own area.
    QTest::mouseClick(check1, Qt::LeftButton, {}, QPoint(8, check1->height() / 2));
    VERIFY_BOXES(h);
    QCOMPARE(h.settings().value(QStringLiteral("AdminLogin")), QStringLiteral("Y"));
    h.dialogs().expectMessage(QStringLiteral("已经取消“启动时显示管理员登录提示”功能！"));
    QTest::mouseClick(check1, Qt::LeftButton, {}, QPoint(8, check1->height() / 2));
    VERIFY_BOXES(h);
    QCOMPARE(h.settings().value(QStringLiteral("AdminLogin")), QStringLiteral("N"));
}

// In the stored form, the scheme name and iteration count lead, separated by '$'. Two hashes of
// one password differ, and verify is case-sensitive. verify refuses a plain value and a hash whose
// salt and digest are empty.
void TestAdmin::hashFormat()
{
    const QString a = PasswordHash::make(QStringLiteral("abc123"), 1000);
    const QString b = PasswordHash::make(QStringLiteral("abc123"), 1000);
    QVERIFY(a.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    QVERIFY(a != b); // salted
    QVERIFY(PasswordHash::verify(QStringLiteral("abc123"), a));
    QVERIFY(!PasswordHash::verify(QStringLiteral("ABC123"), a));
    QVERIFY(!PasswordHash::verify(QStringLiteral("abc123"), QStringLiteral("abc123")));
    QVERIFY(!PasswordHash::verify(QStringLiteral("x"), QStringLiteral("pbkdf2-sha256$1000$$")));
}

void TestAdmin::passwordBoxesAreMasked()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    h.settings().setValue(QStringLiteral("AdminLogin"), QStringLiteral("Y"));
    h.dialogs().expectInput(QStringLiteral("580417"), DefaultPrompt);
    h.startWindow();
    h.button(QStringLiteral("XPButton9"))->click();
    // Setting the minimum count makes the new hash quicker to compute in this test.
    h.window()->admin()->setHashIterations(PasswordHash::MinIterations);
    h.dialogs().expectInput(QStringLiteral("580417"));
    h.dialogs().expectInput(QStringLiteral("Abc123"));
    h.dialogs().expectInput(QStringLiteral("Abc123"));
    // A prefix is enough here, because the success message continues on further lines.
    h.dialogs().expectMessagePrefix(QStringLiteral("新密码设置成功！"));
    h.button(QStringLiteral("XPButton12"))->click();
    VERIFY_BOXES(h);
    int inputs = 0;
    for (const auto& box : h.dialogs().boxes()) {
        if (box.kind != ScriptedDialogService::Kind::Input)
            continue;
        ++inputs;
        QVERIFY2(box.secret, qPrintable(box.text));
    }
    // Four inputs: the login plus the current, new and confirmation boxes; a skipped box would
    // change the count.
    QCOMPARE(inputs, 4); // the login and the three boxes of the change
    // The default password is still offered, masked.
    QCOMPARE(h.dialogs().boxes().constFirst().defaultText, QStringLiteral("580417"));
}

void TestAdmin::damagedStoredPassword_data()
{
    // Each row splits a valid hash into its four '$' fields (scheme, count, salt, digest) and
    // spoils exactly one of them.
    const QStringList good =
        PasswordHash::make(QStringLiteral("Abc123"), 1000).split(QLatin1Char('$'));
    QTest::addColumn<QString>("stored");
    // A count this high held the login for minutes.
    QTest::newRow("huge iteration count")
        << QStringList{good[0], QStringLiteral("2147483647"), good[2], good[3]}.join('$');
    QTest::newRow("count above the range")
        << QStringList{good[0], QStringLiteral("50000000"), good[2], good[3]}.join('$');
    QTest::newRow("no count") << QStringList{good[0], QString(), good[2], good[3]}.join('$');
    QTest::newRow("salt not base64")
        << QStringList{good[0], good[1], QStringLiteral("@@@@"), good[3]}.join('$');
    // Dropping the last 12 characters leaves a digest too short to match.
    QTest::newRow("hash cut short") << good.join('$').chopped(12);
    QTest::newRow("unknown scheme")
        << QStringList{QStringLiteral("md5"), good[1], good[2], good[3]}.join('$');
}

// A damaged Pass value, with the start login switched on, must give one critical message at start
// and at each gated command. Nothing logs in and the value stays as stored.
void TestAdmin::damagedStoredPassword()
{
    QFETCH(QString, stored);
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    h.settings().setValue(QStringLiteral("Pass"), stored);
    h.settings().setValue(QStringLiteral("AdminLogin"), QStringLiteral("Y"));
    const QString damaged = QStringLiteral("保存的管理员密码已经损坏，无法核对密码！");
    // At start and at every command behind the gate: one message, no box
    // that no answer could pass.
    h.dialogs().expectMessagePrefix(damaged);
    h.startWindow();
    VERIFY_BOXES(h);
    for (const char* command : {"XPButton9", "XPButton4"}) {
        h.dialogs().expectMessagePrefix(damaged);
        h.button(QLatin1String(command))->click();
        VERIFY_BOXES(h);
    }
    // Three boxes in all, for the start, XPButton9 and XPButton4, and none of them an input box.
    QCOMPARE(h.dialogs().boxes().size(), 3);
    const auto box = h.dialogs().messages().constFirst();
    QCOMPARE(box.icon, dlg::Icon::Critical);
    // It says how to reset the password: the line of the settings file.
    QVERIFY(box.text.contains(h.settings().fileName()));
    QVERIFY(box.text.contains(QStringLiteral("Pass=")));
    QVERIFY(!h.window()->login().isLoggedIn());
    QVERIFY(!h.window()->pages()->settingsPageShown());
    QCOMPARE(h.settings().value(QStringLiteral("Pass")), stored);
}

// An empty DefaultPass setting falls back to 580417, both in the prompt and as the offered text.
void TestAdmin::emptyDefaultPasswordCountsAsNotSet()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    h.settings().setValue(QStringLiteral("DefaultPass"), QString());
    h.startWindow();
    h.dialogs().expectInput(QStringLiteral("580417"), DefaultPrompt);
    h.button(QStringLiteral("XPButton9"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().boxes().constFirst().defaultText, QStringLiteral("580417"));
    QVERIFY(h.window()->login().isLoggedIn());
}

// With an iteration count of 0, the change passes every prompt but fails at hashing. The result is
// a critical message, and Pass stays absent because the default was in use.
void TestAdmin::hashThatCannotBeMadeStoresNothing()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    h.startWindow();
    h.dialogs().expectInput(QStringLiteral("580417"));
    h.button(QStringLiteral("XPButton9"))->click();
    // A count outside the range: no hash can be made.
    h.window()->admin()->setHashIterations(0);
    h.dialogs().expectInput(QStringLiteral("580417"));
    h.dialogs().expectInput(QStringLiteral("Abc123"));
    h.dialogs().expectInput(QStringLiteral("Abc123"));
    h.dialogs().expectMessage(
        QStringLiteral("设置密码失败：无法生成新密码的散列值！原密码保持不变。"));
    h.button(QStringLiteral("XPButton12"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(h.dialogs().messages().last().icon, dlg::Icon::Critical);
    QVERIFY(!h.settings().contains(QStringLiteral("Pass")));
}

// With the settings file read-only, a password change and the start option both fail with a
// message naming the file. The old values stay in force, in this run and after a restart.
void TestAdmin::readOnlySettingsKeepTheOldPassword()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    const QString old = PasswordHash::make(QStringLiteral("Secret1"), 1000);
    h.settings().setValue(QStringLiteral("Pass"), old);
    h.startWindow();
    h.window()->admin()->setHashIterations(PasswordHash::MinIterations);
    h.dialogs().expectInput(QStringLiteral("Secret1"));
    h.button(QStringLiteral("XPButton9"))->click();
    VERIFY_BOXES(h);
    // sync writes the values in memory, including the current hash, to the file before its
    // permissions are changed.
    QVERIFY(h.settings().sync());

    const QString file = h.settings().fileName();
    const QFileDevice::Permissions before = QFile::permissions(file);
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QCheckBox* check1 = h.find<QCheckBox>(QStringLiteral("Check1"));
    {
        PermissionsEnforced enforced;
        // Where PermissionsEnforced reports that permissions do not hold, the file gets its
        // permissions back before the skip.
        if (!enforced.active()) {
            QFile::setPermissions(file, before);
            QSKIP("file permissions cannot be enforced here");
        }
        h.dialogs().expectInput(QStringLiteral("Secret1"));
        h.dialogs().expectInput(QStringLiteral("NewPass1"));
        h.dialogs().expectInput(QStringLiteral("NewPass1"));
        h.dialogs().expectMessage(
            QStringLiteral("设置密码失败：设置文件 %1 无法写入！原密码保持不变。").arg(file));
        h.button(QStringLiteral("XPButton12"))->click();
        VERIFY_BOXES(h);
        // The start option cannot be stored either; the box shows what holds.
        QVERIFY(!check1->isChecked());
        h.dialogs().expectMessage(QStringLiteral("保存设置失败：设置文件 %1 无法写入！").arg(file));
        QTest::mouseClick(check1, Qt::LeftButton, {}, QPoint(8, check1->height() / 2));
        VERIFY_BOXES(h);
        QVERIFY(!check1->isChecked());
        // In force, in this run: the old password.
        QCOMPARE(h.settings().value(QStringLiteral("Pass")), old);
        QCOMPARE(h.settings().value(QStringLiteral("AdminLogin")), QStringLiteral("N"));
    }
    // Restoring the permissions before the restart lets the next run read and write the file
    // again.
    QFile::setPermissions(file, before);
    QVERIFY(h.dialogs().messages().last().icon == dlg::Icon::Critical);

    // And after a restart.
    h.closeWindow();
    h.dialogs().clear();
    h.startWindow();
    // After the restart, the password from the failed change is refused and the old one still logs
    // in.
    h.dialogs().expectInput(QStringLiteral("NewPass1"));
    h.dialogs().expectMessage(Wrong);
    h.dialogs().expectInput(QStringLiteral("Secret1"));
    h.button(QStringLiteral("XPButton9"))->click();
    VERIFY_BOXES(h);
    QVERIFY(h.window()->login().isLoggedIn());
}

XIULAN_TEST_MAIN(TestAdmin)
#include "tst_admin.moc"
