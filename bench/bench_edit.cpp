// Times the item editor on the real main window, offscreen: from the answer
// Yes to the save question until the item is shown again, for an add with
// three 5 MB attachments (ending in the reload of the window) and for a
// modify (ending in GotoID), and a delete from its last Yes until the search
// has run again. The goal for each: within 2 x the start-up to the first item
// shown on the same collection, plus the time cp takes to copy the files.
//
//   bench_edit [--runs N] [--size MB] DB.dat
//
// The collection is copied to a private folder first, so the edits change no
// shared file. Everything runs in one process, one warm-up round first; the
// figures are medians.
#include "BenchKit.h"
#include "FixedClock.h"
#include "NullShell.h"
#include "ScriptedDialogService.h"
#include "admin/LoginState.h"
#include "app/AppLook.h"
#include "app/MainWindow.h"
#include "browse/SearchController.h"
#include "browse/SearchResults.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "store/attachments/AttachmentCopier.h"
#include "store/collection/Collection.h"
#include "store/database/Database.h"
#include "store/database/Transaction.h"
#include "store/search/TextMemory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

using BenchKit::msSince;

using BenchKit::median;
using BenchKit::print;

const QString SaveQuestion = QStringLiteral("您确定要保存当前的藏品数据吗？");
const QString NotFound = QStringLiteral("没有找到符合要求的藏品记录！");

QString figure(double ms)
{
    return QString::number(ms, 'f', ms < 100 ? 1 : 0);
}

// The window on the private copy, logged in, with a scripted dialog service.
class Bench {
public:
    Bench(const QString& database, const QString& folder)
        : m_settings(folder + QStringLiteral("/settings.ini"))
    {
        m_settings.setValue(QStringLiteral("DataPathName"), database);
        m_settings.setValue(QStringLiteral("AdminLogin"), QStringLiteral("N"));
        m_settings.sync();
        m_services.dialogs = &m_dialogs;
        m_services.settings = &m_settings;
        m_services.shell = &m_shell;
        m_services.clock = &m_clock;
        m_services.appPath = folder;
    }

    // Construction and start-up until the first item is shown, as bench_startup counts it.
    double start()
    {
        m_window.reset();
        QElapsedTimer timer;
        timer.start();
        m_window = std::make_unique<MainWindow>(m_services);
        const bool started = m_window->start();
        const double ms = msSince(timer);
        if (!started)
            return -1;
        m_window->login().setLoggedIn(true);
        return ms;
    }

    ScriptedDialogService& dialogs() { return m_dialogs; }
    MainWindow& window() { return *m_window; }
    template <typename T> T* find(const char* name) const
    {
        return m_window->findChild<T*>(QLatin1String(name));
    }
    void click(const char* name) { find<QAbstractButton>(name)->click(); }
    // The time from the scripted answer that starts it until the click returns.
    double timedClick(const char* button, const std::function<void(QElapsedTimer*)>& script)
    {
        QElapsedTimer timer;
        script(&timer);
        click(button);
        return msSince(timer);
    }
    bool scriptKept()
    {
        if (m_dialogs.problems().isEmpty())
            return true;
        std::fprintf(stderr, "unexpected boxes:\n%s\n", m_dialogs.problems().toUtf8().constData());
        return false;
    }

private:
    Settings m_settings;
    ScriptedDialogService m_dialogs;
    NullShell m_shell;
    FixedClock m_clock;
    Services m_services;
    std::unique_ptr<MainWindow> m_window;
};

struct Round {
    double add = 0;
    double remove = 0;
    double modify = 0;
    double plainAdd = 0;
    double plainCommit = 0;
};

// Runs the event loop until nothing is pending: what the user waits for.
void untilIdle()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::processEvents();
}

// The floor of an add: the same row committed on a connection of its own,
// opened as the program opens it (same sync settings, same triggers).
std::optional<double> bareCommit(const QString& database, const QString& name, qint64 f1)
{
    StoreError error;
    const std::unique_ptr<Database> db = Database::open(database, &error);
    if (!db)
        return std::nullopt;
    QElapsedTimer timer;
    timer.start();
    {
        Transaction t(*db);
        Statement s(*db, QStringLiteral("INSERT INTO cp (name, f1, ad, ud) VALUES (?, ?, ?, ?)"));
        s.bindAll({name, f1, QStringLiteral("2026-12-13 10:00:00"),
                   QStringLiteral("2026-12-13 10:00:00")});
        if (!t.isActive() || !s.exec() || !t.commit(&error))
            return std::nullopt;
    }
    const double ms = msSince(timer);
    Statement gone(*db, QStringLiteral("DELETE FROM cp WHERE id = ?"));
    gone.bind(1, db->lastInsertId());
    gone.exec();
    return ms;
}

std::optional<Round> editRound(Bench& b, const QStringList& sources, qint64 modifyId, int n)
{
    Round r;
    ScriptedDialogService& d = b.dialogs();
    const QString name = QStringLiteral("测试藏品 %1").arg(n);

    // Add with the attachments; the save ends in the reload of the window.
    b.click("XPButton4");
    b.find<QComboBox>("Combo1")->setCurrentIndex(1);
    b.find<QLineEdit>("Text2")->setText(name);
    b.find<QListWidget>("List1")->addItems(sources);
    r.add = b.timedClick("XPButton7", [&](QElapsedTimer* t) {
        d.expectMessage(SaveQuestion, dlg::Button::Yes, [t] { t->start(); });
        d.expectMessage(QStringLiteral("添加新的藏品数据完成！\r\n"));
    });
    if (!b.scriptKept() || b.find<QLineEdit>("Text2")->text() != name)
        return std::nullopt;
    const qint64 added = b.find<QLineEdit>("Text1")->text().toLongLong();

    // Delete the new item again: the row, its three files, the search once more.
    r.remove = b.timedClick("XPButton6", [&](QElapsedTimer* t) {
        d.expectMessagePrefix(QStringLiteral("您正在进行删除"), dlg::Button::Yes);
        d.expectMessagePrefix(QStringLiteral("此项操作将彻底删除"), dlg::Button::Yes);
        d.expectMessage(QStringLiteral("最后确认：您确定要彻底删除当前的藏品数据和附件文件吗？"),
                        dlg::Button::Yes, [t] { t->start(); });
        d.expectMessage(QStringLiteral("删除当前藏品数据[数据库ID:%1]完成！").arg(added));
    });
    if (!b.scriptKept() || b.find<QLineEdit>("Text1")->text().toLongLong() == added)
        return std::nullopt;

    // Modify an item in the middle of the collection; the save ends in GotoID.
    b.window().search()->gotoId(modifyId);
    b.click("XPButton5");
    b.find<QLineEdit>("Text3")->setText(QStringLiteral("改 %1").arg(n));
    r.modify = b.timedClick("XPButton7", [&](QElapsedTimer* t) {
        d.expectMessage(SaveQuestion, dlg::Button::Yes, [t] { t->start(); });
        d.expectMessage(QStringLiteral("修改藏品数据完成！\r\n"));
    });
    if (!b.scriptKept() || b.find<QLineEdit>("Text3")->text() != QStringLiteral("改 %1").arg(n))
        return std::nullopt;

    // Add without attachments, until the window is idle; then the bare commit.
    const QString plainName = QStringLiteral("无附件 %1").arg(n);
    b.click("XPButton4");
    QComboBox* level1 = b.find<QComboBox>("Combo1");
    level1->setCurrentIndex(1);
    const qint64 f1 = level1->currentData().toLongLong();
    b.find<QLineEdit>("Text2")->setText(plainName);
    r.plainAdd = b.timedClick("XPButton7", [&](QElapsedTimer* t) {
        d.expectMessage(SaveQuestion, dlg::Button::Yes, [t] { t->start(); });
        d.expectMessage(QStringLiteral("添加新的藏品数据完成！\r\n"));
    });
    QElapsedTimer idle;
    idle.start();
    untilIdle();
    r.plainAdd += msSince(idle);
    if (!b.scriptKept() || b.find<QLineEdit>("Text2")->text() != plainName)
        return std::nullopt;
    const std::optional<double> commit = bareCommit(b.window().collection().path(), plainName, f1);
    if (!commit)
        return std::nullopt;
    r.plainCommit = *commit;
    return r;
}

// cp copying the same files, process start included.
std::optional<double> cpRun(const QStringList& sources, const QString& target)
{
    QDir().mkpath(target);
    QProcess cp;
    QElapsedTimer timer;
    timer.start();
    cp.start(QStringLiteral("cp"), QStringList(sources) << target);
    if (!cp.waitForFinished(60000) || cp.exitCode() != 0)
        return std::nullopt;
    const double ms = msSince(timer);
    QDir(target).removeRecursively();
    return ms;
}

int run(const QStringList& args)
{
    int runs = 7;
    int sizeMb = 5;
    QString source;
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--size") && i + 1 < args.size())
            sizeMb = std::max(1, args.at(++i).toInt());
        else
            source = QFileInfo(args.at(i)).absoluteFilePath();
    }
    if (source.isEmpty() || !QFileInfo::exists(source)) {
        std::fprintf(stderr, "usage: bench_edit [--runs N] [--size MB] DB.dat\n");
        return 2;
    }

    QTemporaryDir folder(QFileInfo(source).absolutePath() + QStringLiteral("/bench-edit-XXXXXX"));
    const QString database = folder.filePath(QStringLiteral("db.dat"));
    if (!QFile::copy(source, database)) {
        std::fprintf(stderr, "cannot copy %s\n", source.toUtf8().constData());
        return 1;
    }
    QStringList sources;
    QByteArray content(qsizetype(sizeMb) << 20, Qt::Uninitialized);
    for (const char* name : {"正面.jpg", "背面.jpg", "证书.pdf"}) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(content.data()),
                                              content.size() / 4);
        const QString path = folder.filePath(QStringLiteral("sources/") + QString::fromUtf8(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return 1;
        sources.append(path);
    }

    Bench b(database, folder.path());
    QList<double> startups;
    for (int i = 0; i <= runs; ++i) {
        const double ms = b.start();
        if (ms < 0 || !b.scriptKept())
            return 1;
        if (i > 0) // the first one warms up
            startups.append(ms);
    }
    const qint64 count = b.window().results().count();
    // A large collection reads its copy of the names in the background: the
    // edits are timed with it in place, as a user who has worked a while.
    if (Database* db = b.window().collection().database(); TextMemory::worthHolding(*db)) {
        TextMemory::of(*db).prepare(QStringLiteral("name"));
        TextMemory::of(*db).waitUntilHeld(QStringLiteral("name"));
    }
    // An item in the middle without attachments: a generated collection names
    // files it does not have, and showing those would ask about each.
    qint64 modifyId = b.find<QLineEdit>("Text1")->text().toLongLong() / 2;
    {
        Statement plain(*b.window().collection().database(),
                        QStringLiteral("SELECT id FROM cp WHERE id >= ? AND fj = '|' ORDER BY id "
                                       "LIMIT 1"));
        plain.bind(1, modifyId);
        if (plain.next())
            modifyId = plain.int64(0);
    }

    QList<double> cps;
    for (int i = 0; i <= runs; ++i) {
        const auto ms = cpRun(sources, folder.filePath(QStringLiteral("cp-target")));
        if (!ms)
            return 1;
        if (i > 0)
            cps.append(*ms);
    }

    // Where the copy time goes: the staged copies (each brought to disk), and
    // the list and the moves that put them in place.
    QList<double> copies, flushes;
    for (int i = 0; i <= runs; ++i) {
        AttachmentCopier copier(database, QDate(2099, 1, 1));
        QElapsedTimer timer;
        timer.start();
        QList<int> staged;
        for (const QString& s : std::as_const(sources))
            staged.append(copier.stage(s));
        const double copied = msSince(timer);
        timer.restart();
        for (const int n : std::as_const(staged))
            copier.name(n, 999999999, {});
        copier.prepare(999999999, nullptr);
        const double flushed = msSince(timer);
        copier.discard();
        if (i > 0) {
            copies.append(copied);
            flushes.append(flushed);
        }
    }

    QList<double> adds, removes, modifies, plainAdds, commits, plainRatios;
    for (int i = 0; i <= runs; ++i) {
        const std::optional<Round> r = editRound(b, sources, modifyId, i);
        if (!r) {
            std::fprintf(stderr, "round %d went wrong\n", i);
            return 1;
        }
        if (i > 0) {
            adds.append(r->add);
            removes.append(r->remove);
            modifies.append(r->modify);
            plainAdds.append(r->plainAdd);
            commits.append(r->plainCommit);
            plainRatios.append(r->plainAdd / r->plainCommit);
        }
    }

    const double startup = median(startups);
    const double cp = median(cps);
    const double limit = 2 * startup + cp;
    print(QStringLiteral("%1 (%2 items), %3 x %4 MB attachments, median of %5 runs\n\n")
              .arg(QFileInfo(source).fileName())
              .arg(count)
              .arg(sources.size())
              .arg(sizeMb)
              .arg(runs));
    print(QStringLiteral("| | ms |\n|---|---:|\n"));
    print(QStringLiteral("| start-up to the first item shown | %1 |\n").arg(figure(startup)));
    print(QStringLiteral("| cp of the three files | %1 |\n").arg(figure(cp)));
    print(QStringLiteral("| the program's staged copies, each brought to disk | %1 |\n")
              .arg(figure(median(copies))));
    print(QStringLiteral("| their names and list brought to disk (fsync) | %1 |\n")
              .arg(figure(median(flushes))));
    print(QStringLiteral("| goal: 2 x start-up + cp | %1 |\n\n").arg(figure(limit)));
    print(QStringLiteral("| case | ms | vs goal |\n|---|---:|---|\n"));
    bool met = true;
    const struct {
        const char* name;
        double ms;
    } cases[] = {{"add with attachments, to the reloaded window", median(adds)},
                 {"modify, to the item shown again", median(modifies)},
                 {"delete with attachments, to the search shown again", median(removes)}};
    for (const auto& c : cases) {
        const bool ok = c.ms <= limit;
        met = met && ok;
        print(QStringLiteral("| %1 | %2 | %3 x (%4) |\n")
                  .arg(QString::fromUtf8(c.name), figure(c.ms))
                  .arg(c.ms / limit, 0, 'f', 2)
                  .arg(ok ? QStringLiteral("met") : QStringLiteral("MISSED")));
    }
    // An add without attachments against the bare commit of the same row.
    const double plainRatio = median(plainRatios);
    const bool plainMet = plainRatio <= 1.5;
    met = met && plainMet;
    print(QStringLiteral("\n| add without attachments, to idle | bare commit of the row | ratio "
                         "(goal <= 1.5x) |\n|---:|---:|---|\n| %1 | %2 | %3 %4 |\n")
              .arg(figure(median(plainAdds)), figure(median(commits)))
              .arg(plainRatio, 0, 'f', 2)
              .arg(plainMet ? QStringLiteral("met") : QStringLiteral("MISSED")));
    return met ? 0 : 3;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppLook::apply(app);
    return run(app.arguments().mid(1));
}
