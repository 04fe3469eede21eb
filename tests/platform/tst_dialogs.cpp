/*
 * Tests the dialog layer. FileDialogRules turns filter strings of description and pattern parts
 * separated by '|' into Qt filter lists, drops unsupported flags and applies a default extension.
 * QtDialogService shows real Qt dialogs, and ScriptedDialogService answers from a script. Tests of
 * live dialogs start a 10 ms QTimer before the blocking call; its slot finds the active modal
 * dialog, reads what it shows and rejects it, so the call returns as if cancelled. The scripted
 * service is checked for recording every box it is asked to show and for giving a refusing answer
 * to any box the script did not expect.
 */
#include "TestMain.h"

#include "ScriptedDialogService.h"
#include "platform/FileDialogRules.h"
#include "platform/QtDialogService.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

class TestDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filters_data();
    void filters();
    void everyFileCanBeChosen();
    void hookAndTemplateFlagsNeverReachTheDialog();
    void saveDialogHidesReadOnlyBox();
    void defaultExtension_data();
    void defaultExtension();
    void scriptRecordsAndRefusesUnexpectedBoxes();
    void secretInputIsMasked_data();
    void secretInputIsMasked();
};

void TestDialogs::filters_data()
{
    // Each row pairs a filter string with the Qt filter strings expected from it.
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("qt");
    QTest::newRow("database") << "藏品数据库文件 (*.dat)|*.dat"
                              << QStringList{"藏品数据库文件 (*.dat)"};
    // "*.*" is every file, also one without a dot in its name.
    QTest::newRow("attachments") << "藏品附件文件 (*.*)|*.*" << QStringList{"藏品附件文件 (*)"};
    // Bare descriptions get their patterns appended in brackets, with ';' turned into a space. The
    // trailing 全部:*.* part still yields its own entry.
    QTest::newRow("plain descriptions")
        << "图片|*.jpg;*.png|全部:*.*" << QStringList{"图片 (*.jpg *.png)", "全部 (*)"};
    // When the description already names its patterns, those are rewritten too, *.* becoming *
    // inside the list.
    QTest::newRow("every file among others")
        << "文件 (*.txt;*.*)|*.txt;*.*" << QStringList{"文件 (*.txt *)"};
    // A trailing '|' adds no empty entry.
    QTest::newRow("closing separator") << "文本|*.txt|" << QStringList{"文本 (*.txt)"};
}

void TestDialogs::filters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, qt);
    QCOMPARE(FileDialogRules::qtFilters(filter), qt);
    // parseFilter keeps the description as written, brackets included, and the raw pattern; only
    // qtFilters rewrites them.
    const auto entries =
        FileDialogRules::parseFilter(QStringLiteral("藏品数据库文件 (*.dat)|*.dat"));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].description, QStringLiteral("藏品数据库文件 (*.dat)"));
    QCOMPARE(entries[0].pattern, QStringLiteral("*.dat"));
}

void TestDialogs::everyFileCanBeChosen()
{
    QTemporaryDir dir;
    // README has no dot in its name, so it is listed only if *.* was turned into *.
    for (const QString& name : {QStringLiteral("README"), QStringLiteral("photo.jpg")}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Reads what the open dialog lists, then cancels it.
    QStringList listed;
    QElapsedTimer sinceListed;
    QTimer poll;
    // Runs inside the open dialog's own event loop. Until a file dialog with a view named listView
    // is up, a tick does nothing.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* view =
            dialog ? dialog->findChild<QAbstractItemView*>(QStringLiteral("listView")) : nullptr;
        if (!view)
            return;
        // Read afresh on each tick, because the directory listing may arrive over several ticks.
        listed.clear();
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            listed.append(view->model()->index(row, 0, view->rootIndex()).data().toString());
        // sinceListed is started only once, on the first tick that lists photo.jpg.
        if (listed.contains(QStringLiteral("photo.jpg")) && !sinceListed.isValid())
            sinceListed.start();
        // Both files come in one batch; a moment more for one that came later.
        if (listed.size() == 2 || (sinceListed.isValid() && sinceListed.elapsed() > 500))
            dialog->reject();
    });
    // The timer must be running before openFile, which blocks until the dialog closes.
    poll.start(10);
    QtDialogService service;
    dlg::FileDialogRequest request;
    request.title = QStringLiteral("添加新的藏品附件文件");
    request.filter = QStringLiteral("藏品附件文件 (*.*)|*.*");
    request.initialDir = dir.path();
    // The dialog is rejected, so the request comes back unconfirmed.
    QVERIFY(!service.openFile(request).confirmed);
    // Sorted because the view's order is not what is tested.
    listed.sort();
    QCOMPARE(listed, (QStringList{QStringLiteral("README"), QStringLiteral("photo.jpg")}));
}

void TestDialogs::hookAndTemplateFlagsNeverReachTheDialog()
{
    dlg::FileDialogRequest r;
    // effective must clear the three hook and template flags for open and save alike, and pass
    // FlagNoChangeDir through unchanged.
    r.flags = dlg::FlagEnableHook | dlg::FlagEnableTemplate | dlg::FlagEnableTemplateHandle |
              dlg::FlagNoChangeDir;
    for (bool save : {false, true}) {
        const auto shown = FileDialogRules::effective(r, save);
        QCOMPARE(shown.flags, unsigned(dlg::FlagNoChangeDir));
    }
}

void TestDialogs::saveDialogHidesReadOnlyBox()
{
    dlg::FileDialogRequest r;
    // A save dialog has hideReadOnly forced on, whatever the request says, and keeps
    // overwritePrompt; an open dialog keeps the request's false.
    r.hideReadOnly = false;
    r.overwritePrompt = true;
    QVERIFY(FileDialogRules::effective(r, true).hideReadOnly);
    QVERIFY(FileDialogRules::effective(r, true).overwritePrompt);
    QVERIFY(!FileDialogRules::effective(r, false).hideReadOnly);
}

void TestDialogs::defaultExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    // Rows give what was typed, the default extension, and the expected full path and file name.
    // The extension is added only when the typed name has none and an extension is given.
    QTest::newRow("added") << "/home/a/20260203090507"
                           << "dat"
                           << "/home/a/20260203090507.dat"
                           << "20260203090507.dat";
    QTest::newRow("kept") << "/home/a/b.db"
                          << "dat"
                          << "/home/a/b.db"
                          << "b.db";
    QTest::newRow("no default") << "/home/a/b"
                                << ""
                                << "/home/a/b"
                                << "b";
    // Typed text is cut at the first NUL character, and what follows is dropped before the name is
    // split off.
    QTest::newRow("terminated") << QStringLiteral("/home/a/c.dat") + QChar(0) + "junk"
                                << "dat"
                                << "/home/a/c.dat"
                                << "c.dat";
}

void TestDialogs::defaultExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, ext);
    QFETCH(QString, path);
    QFETCH(QString, name);
    // Every row is confirmed; each row tests only how path and fileName are derived.
    const auto r = FileDialogRules::result(typed, ext);
    QVERIFY(r.confirmed);
    QCOMPARE(r.path, path);
    QCOMPARE(r.fileName, name);
}

void TestDialogs::scriptRecordsAndRefusesUnexpectedBoxes()
{
    ScriptedDialogService s;
    // Two boxes are scripted in order: a message answered Yes, and a save dialog given a path
    // without an extension.
    s.expectMessage(QStringLiteral("问"), dlg::Button::Yes);
    s.expectSave(QStringLiteral("/tmp/备份"));
    // The answer comes from the script, not from the button passed as the last argument.
    QCOMPARE(s.message(QStringLiteral("问"), QStringLiteral("题"), dlg::Icon::Question,
                       dlg::Buttons::YesNo, dlg::Button::No),
             dlg::Button::Yes);
    dlg::FileDialogRequest r;
    r.defaultExt = QStringLiteral("dat");
    // The request's default extension is applied to the scripted path, so .dat is appended.
    const auto saved = s.saveFile(r);
    QCOMPARE(saved.path, QStringLiteral("/tmp/备份.dat"));
    // boxes() records the requests in order; the second entry, the save, carries hideReadOnly set.
    QVERIFY(s.boxes()[1].request.hideReadOnly);
    QVERIFY(s.problems().isEmpty());

    // Not in the script: recorded and answered the safe way.
    QCOMPARE(s.message(QStringLiteral("多余"), QString(), dlg::Icon::Question, dlg::Buttons::YesNo,
                       dlg::Button::None),
             dlg::Button::No);
    // An unscripted input returns an empty string, and an unscripted open is not confirmed.
    QCOMPARE(s.input(QStringLiteral("p"), QString(), QString()), QString());
    QVERIFY(!s.openFile(r).confirmed);
    // Each of the three unscripted boxes counts as one failure, kept apart from problems(), which
    // stayed empty while the script was followed.
    QCOMPARE(s.failures().size(), 3);
}

void TestDialogs::secretInputIsMasked_data()
{
    QTest::addColumn<bool>("secret");
    QTest::addColumn<int>("mode");
    // Password echo mode is expected only when the secret flag is set.
    QTest::newRow("password") << true << int(QLineEdit::Password);
    QTest::newRow("other text") << false << int(QLineEdit::Normal);
}

void TestDialogs::secretInputIsMasked()
{
    QFETCH(bool, secret);
    QFETCH(int, mode);
    QtDialogService service;
    int shownMode = -1;
    QString preset;
    // Reads the box while it is up, then cancels it.
    QTimer poll;
    // Captures the input box's echo mode and pre-filled text, then rejects it so that input
    // returns an empty string.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            shownMode = int(box->textEchoMode());
            preset = box->textValue();
            box->reject();
        }
    });
    poll.start(10);
    QCOMPARE(service.input(QStringLiteral("请输入管理员登录密码。"), QStringLiteral("登录"),
                           QStringLiteral("580417"), secret),
             QString());
    QCOMPARE(shownMode, mode);
    // The default text may stay pre-filled: masked, it cannot be read.
    QCOMPARE(preset, QStringLiteral("580417"));

    // The scripted boxes record the flag.
    ScriptedDialogService scripted;
    // The input is put in the script, so it is answered from the script rather than counted as
    // unexpected.
    scripted.expectInput(QStringLiteral("x"));
    scripted.input(QStringLiteral("p"), QString(), QString(), secret);
    // The recorded box keeps the secret flag exactly as it was passed.
    QCOMPARE(scripted.boxes().constFirst().secret, secret);
}

XIULAN_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
