#include "TestHarness.h"
#include "TestMain.h"

#include "admin/AdminController.h"
#include "admin/PasswordHash.h"
#include "app/PageController.h"
#include "app/StartupController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QTest>

namespace {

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
};

void TestAdmin::freshInstallationAsksAtStartWithDefault()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.settings().remove(QStringLiteral("AdminLogin"));
    h.dialogs().expectInput(QStringLiteral("580417"), DefaultPrompt);
    h.dialogs().expectMessage(NotFound);
    h.startWindow();
    VERIFY_BOXES(h);
    const auto login = h.dialogs().boxes().constFirst();
    QCOMPARE(login.title, QStringLiteral("岫澜收藏品管理系统 管理员登录"));
    QCOMPARE(login.defaultText, QStringLiteral("580417"));
    QCOMPARE(h.window()->state().adminOk, 1);
    QVERIFY(h.find<QCheckBox>(QStringLiteral("Check1"))->isChecked());
    // Nothing stored in the clear.
    QVERIFY(h.settings().value(QStringLiteral("Pass")).isEmpty());
}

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
    QCOMPARE(h.dialogs().messages().last().icon, dlg::Icon::Exclamation);
    QVERIFY(h.window()->pages()->settingsPageShown());
    QCOMPARE(h.window()->state().adminOk, 1);
}

void TestAdmin::cancelledLoginStopsTheCommand()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    h.startWindow();
    for (const char* command : {"XPButton9", "XPButton4", "XPButton5", "XPButton6"}) {
        h.dialogs().expectInput(QString());
        h.dialogs().expectMessage(Cancelled);
        h.button(QLatin1String(command))->click();
        VERIFY_BOXES(h);
    }
    QCOMPARE(h.dialogs().messages().last().icon, dlg::Icon::Critical);
    QCOMPARE(h.window()->state().adminOk, 0);
    QCOMPARE(h.button(QStringLiteral("XPButton9"))->text(), QStringLiteral("系统管理"));
    QVERIFY(!h.window()->pages()->settingsPageShown());
    QCOMPARE(h.window()->state().editMode, MainState::Browsing);
}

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
    h.button(QStringLiteral("XPButton5"))->click();
    QCOMPARE(h.window()->state().editMode, MainState::Modifying);
    h.window()->startup()->formReLoad();
    h.button(QStringLiteral("XPButton9"))->click();
    VERIFY_BOXES(h);
    QVERIFY(h.window()->pages()->settingsPageShown());
}

void TestAdmin::passwordChange_data()
{
    QTest::addColumn<QStringList>("newPasswords"); // in the order asked
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QStringList>("refusals"); // one per refused new password
    QTest::addColumn<QString>("outcome");      // final message
    QTest::addColumn<QString>("stored");       // the password that logs in afterwards

    const QString length = QStringLiteral("设置的新密码长度不符合要求,请重新输入！");
    const QString chars = QStringLiteral("设置的新密码字符仅限字母和数字,请重新输入！");
    const QString done =
        QStringLiteral("新密码设置成功！\n请牢记新密码！如果包含字母请注意大小写！");
    QTest::newRow("5 then 6") << QStringList{"abc12", "abc123"} << "abc123" << QStringList{length}
                              << done << "abc123";
    QTest::newRow("13 then 12") << QStringList{"abcdefghijk12", "abcdefghij12"} << "abcdefghij12"
                                << QStringList{length} << done << "abcdefghij12";
    QTest::newRow("blank") << QStringList{"abc 123", "Abc123"} << "Abc123" << QStringList{chars}
                           << done << "Abc123";
    QTest::newRow("underscore") << QStringList{"abc_123", "XYZ789"} << "XYZ789"
                                << QStringList{chars} << done << "XYZ789";
    QTest::newRow("chinese") << QStringList{"abc藏123", "A1b2C3"} << "A1b2C3" << QStringList{chars}
                             << done << "A1b2C3";
    QTest::newRow("wrong confirmation")
        << QStringList{"abc123"} << "abc124" << QStringList{} << "新密码确认错误！设置密码失败！"
        << "580417";
    QTest::newRow("confirmation cancelled")
        << QStringList{"abc123"} << "" << QStringList{} << "确认密码为空或取消！设置密码失败！"
        << "580417";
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
    h.dialogs().clear();

    h.dialogs().expectInput(QStringLiteral("580417"),
                            QStringLiteral("请输入原来的管理员登录密码（默认：580417）。"));
    for (int i = 0; i < newPasswords.size(); ++i) {
        h.dialogs().expectInput(newPasswords[i]);
        if (i < refusals.size())
            h.dialogs().expectMessage(refusals[i]);
    }
    if (!newPasswords.last().isEmpty())
        h.dialogs().expectInput(confirm, QStringLiteral("请再输入一遍新密码以确认。"));
    h.dialogs().expectMessage(outcome);
    h.button(QStringLiteral("XPButton12"))->click();
    VERIFY_BOXES(h);
    for (const auto& box : h.dialogs().boxes())
        if (box.kind == ScriptedDialogService::Kind::Input)
            QCOMPARE(box.title, QStringLiteral("设置管理员登录密码"));

    const QString pass = h.settings().value(QStringLiteral("Pass"));
    QVERIFY(pass != stored);
    QVERIFY(!pass.contains(stored));
    // The password that now applies logs in.
    h.closeWindow();
    h.dialogs().clear();
    h.startWindow();
    h.dialogs().expectInput(stored);
    h.button(QStringLiteral("XPButton9"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(h.window()->state().adminOk, 1);
}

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
    QCOMPARE(h.window()->state().adminOk, 1);
    // The default password no longer applies once one is set.
    QCOMPARE(h.window()->admin()->defaultPassword(), QStringLiteral("580417"));
}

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
    h.dialogs().expectMessage(NoCategories);
    h.button(QStringLiteral("XPButton4"))->click();
    VERIFY_BOXES(h);
    QCOMPARE(h.window()->state().adminOk, 1);
}

void TestAdmin::startOption()
{
    TestHarness h;
    QVERIFY(h.createDefaultDatabase());
    h.addItem(QStringLiteral("藏品"));
    h.startWindow(); // option "N": nothing asked
    VERIFY_BOXES(h);
    QCheckBox* check1 = h.find<QCheckBox>(QStringLiteral("Check1"));
    QVERIFY(!check1->isChecked());
    h.dialogs().expectInput(QStringLiteral("580417"));
    h.button(QStringLiteral("XPButton9"))->click();
    h.dialogs().expectMessage(QStringLiteral("已经启用“启动时显示管理员登录提示”功能！"));
    QTest::mouseClick(check1, Qt::LeftButton, {}, QPoint(8, check1->height() / 2));
    VERIFY_BOXES(h);
    QCOMPARE(h.settings().value(QStringLiteral("AdminLogin")), QStringLiteral("Y"));
    h.dialogs().expectMessage(QStringLiteral("已经取消“启动时显示管理员登录提示”功能！"));
    QTest::mouseClick(check1, Qt::LeftButton, {}, QPoint(8, check1->height() / 2));
    VERIFY_BOXES(h);
    QCOMPARE(h.settings().value(QStringLiteral("AdminLogin")), QStringLiteral("N"));
}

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

XIULAN_TEST_MAIN(TestAdmin)
#include "tst_admin.moc"
