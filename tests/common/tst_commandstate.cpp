/*
 * Checks CommandState::enabled as a table: each row gives an edit mode, whether a search result is
 * shown and whether it has attachments, plus the expected state of twelve commands as a string of
 * 0s and 1s. table asks about each command in the order of the column comment and builds the same
 * string, so a mismatch shows which position differs.
 */
#include "TestMain.h"
#include "common/CommandState.h"
#include "common/EditMode.h"

#include <QTest>

using CommandState::Command;

// Every command against every mode: the buttons a user can press.
class TestCommandState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void table_data();
    void table();
};

void TestCommandState::table_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("resultShown");
    QTest::addColumn<bool>("attachments");
    // Previous, GoTo, Next, Add, Modify, Delete, Save, Cancel, Page, PrevAtt, NextAtt, Search
    QTest::addColumn<QString>("expected");

    // With nothing shown only Add, Page and Search are on.
    QTest::newRow("browse, nothing shown")
        << int(EditMode::Browsing) << false << false << QStringLiteral("000100001001");
    // A shown item adds the navigation, Modify and Delete; attachments add the two attachment
    // buttons.
    QTest::newRow("browse, item shown")
        << int(EditMode::Browsing) << true << false << QStringLiteral("111111001001");
    QTest::newRow("browse, item with files")
        << int(EditMode::Browsing) << true << true << QStringLiteral("111111001111");
    // While adding or modifying only Save, Cancel and the two attachment buttons are on, whatever
    // the attachments flag says.
    QTest::newRow("adding") << int(EditMode::Adding) << false << false
                            << QStringLiteral("000000110110");
    QTest::newRow("modifying") << int(EditMode::Modifying) << false << true
                               << QStringLiteral("000000110110");
    // On the settings page only Page is on, even with an item and attachments.
    QTest::newRow("settings page")
        << int(EditMode::Settings) << true << true << QStringLiteral("000000001000");
}

void TestCommandState::table()
{
    QFETCH(int, mode);
    QFETCH(bool, resultShown);
    QFETCH(bool, attachments);
    QFETCH(QString, expected);
    // Must stay in the order of the column comment above expected.
    const Command commands[] = {Command::Previous,       Command::GoTo,
                                Command::Next,           Command::Add,
                                Command::Modify,         Command::Delete,
                                Command::Save,           Command::Cancel,
                                Command::Page,           Command::PreviousAttachment,
                                Command::NextAttachment, Command::Search};
    QString got;
    for (Command c : commands)
        got += CommandState::enabled(c, mode, resultShown, attachments) ? QLatin1Char('1')
                                                                        : QLatin1Char('0');
    QCOMPARE(got, expected);
}

XIULAN_TEST_MAIN(TestCommandState)
#include "tst_commandstate.moc"
