// Times the whole backup of XPButton15 (the database copied, its check and
// flush beside the copy of the month folders of its attachment folder)
// against the floor: the sqlite3 shell's ".backup" of the same database plus
// "cp -r" of the attachment folder, on the same disk, in the same run.
//
//   bench_backup [--runs N] [--files N] [--kb N] [--sqlite3 PATH] DB.dat WORKDIR
//
// WORKDIR/collection.dat is made once as a copy of DB.dat, and
// WORKDIR/collection.dat.pics once with N files (default 2,000) of N KB
// (default 500) in month folders of 100 files each. Each round times our
// backup and then the floor, each into WORKDIR/out, removed before it; every
// run is preceded by "sync" (not timed), so no run pays for the dirty pages
// of the one before. The sources stay in the page cache after the warm-up
// round. Prints the ratio of each round and the median; exit code 3 when the
// median misses 1.1 x.
#include "BenchKit.h"
#include "BenchWindow.h"
#include "app/AppLook.h"
#include "app/DatabasePanel.h"
#include "app/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using BenchKit::median;
using BenchKit::print;

const QString Question =
    QStringLiteral("如果数据库及其附件的容量较大，此操作可能需要较长时间，您确定继续吗？");
const QString Done = QStringLiteral("备份数据库及其附件文件全部完成！");

bool run(const QString& command)
{
    return QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}) == 0;
}

QString quoted(const QString& path)
{
    QString q = path;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

bool prepare(const QString& source, const QString& work, int files, int kb)
{
    QDir().mkpath(work);
    const QString db = work + QStringLiteral("/collection.dat");
    if (!QFileInfo::exists(db)) {
        print(QStringLiteral("copying %1 to %2\n").arg(source, db));
        if (!QFile::copy(source, db))
            return false;
    }
    const QString pics = db + QStringLiteral(".pics");
    const QString stamp = pics + QStringLiteral("/.made-%1x%2").arg(files).arg(kb);
    if (QFileInfo::exists(stamp))
        return true;
    print(QStringLiteral("making %1 files of %2 KB in %3\n").arg(files).arg(kb).arg(pics));
    QDir(pics).removeRecursively();
    QByteArray content(kb * 1024, Qt::Uninitialized);
    QRandomGenerator random(42);
    for (int i = 0; i < files; ++i) {
        const int month = i / 100;
        const QString folder = pics + QStringLiteral("/%1%2")
                                          .arg(2020 + month / 12)
                                          .arg(month % 12 + 1, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        random.fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
        QFile f(folder + QStringLiteral("/%1_附件照片.jpg").arg(i + 1));
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return false;
    }
    QFile mark(stamp);
    return mark.open(QIODevice::WriteOnly);
}

struct BackupSample {
    double wholeMs = 0;
    double copiedMs = 0;      // the online backup of the database
    double attachmentsMs = 0; // and the attachment files copied, not yet flushed
};

struct FloorSample {
    double databaseMs = 0; // sqlite3 DB ".backup OUT"
    double folderMs = 0;   // cp -r of the attachment folder
    double syncMs = 0;     // sync afterwards: not part of the floor, told for comparison
};

constexpr double Goal = 1.1;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppLook::apply(app);
    QStringList args = app.arguments().mid(1);
    int runs = 5;
    int files = 2000;
    int kb = 500;
    QString sqlite3 = QStringLiteral("sqlite3");
    while (args.size() > 2 && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        const QString value = args.takeFirst();
        if (option == QLatin1String("--runs"))
            runs = value.toInt();
        else if (option == QLatin1String("--files"))
            files = value.toInt();
        else if (option == QLatin1String("--kb"))
            kb = value.toInt();
        else if (option == QLatin1String("--sqlite3"))
            sqlite3 = value;
    }
    if (args.size() != 2 || runs < 1) {
        print(QStringLiteral("usage: bench_backup [--runs N] [--files N] [--kb N] "
                             "[--sqlite3 PATH] DB.dat WORKDIR\n"));
        return 2;
    }
    const QString work = QFileInfo(args.at(1)).absoluteFilePath();
    if (!prepare(args.at(0), work, files, kb)) {
        print(QStringLiteral("cannot prepare %1\n").arg(work));
        return 2;
    }
    const QString db = work + QStringLiteral("/collection.dat");
    const QString out = work + QStringLiteral("/out");

    QTemporaryDir dir;
    BenchWindow bench(dir.path(), db);
    MainWindow& window = bench.window();
    ScriptedDialogService& dialogs = bench.dialogs();
    if (!window.start() || !bench.openSettingsPage()) {
        print(QStringLiteral("the window did not start on %1\n").arg(db));
        return 2;
    }
    QElapsedTimer timer;
    double databaseCopied = 0;
    double attachmentsCopied = 0;
    QObject::connect(window.databasePanel(), &DatabasePanel::backupProgressed, &window,
                     [&](int stage, qint64 filesDone, qint64 filesTotal) {
                         const double now = double(timer.nsecsElapsed()) / 1e6;
                         if (stage == int(DatabasePanel::Stage::Database) && filesDone == 1)
                             databaseCopied = now;
                         if (stage == int(DatabasePanel::Stage::Attachments) &&
                             filesDone == filesTotal)
                             attachmentsCopied = now;
                     });

    auto clean = [&] {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        run(QStringLiteral("sync"));
    };
    auto backup = [&]() -> BackupSample {
        clean();
        const QString target = out + QStringLiteral("/backup.dat");
        dialogs.clear();
        dialogs.expectMessage(Question, dlg::Button::Yes);
        dialogs.expectSave(target);
        dialogs.expectMessage(Done);
        databaseCopied = 0;
        attachmentsCopied = 0;
        timer.start();
        window.databasePanel()->backup();
        BackupSample s;
        s.wholeMs = double(timer.nsecsElapsed()) / 1e6;
        s.copiedMs = databaseCopied;
        s.attachmentsMs = attachmentsCopied;
        if (!dialogs.problems().isEmpty()) {
            print(QStringLiteral("backup failed: %1\n").arg(dialogs.problems()));
            std::exit(2);
        }
        return s;
    };
    auto timed = [](const QString& command) {
        QElapsedTimer t;
        t.start();
        if (!run(command)) {
            print(QStringLiteral("failed: %1\n").arg(command));
            std::exit(2);
        }
        return double(t.nsecsElapsed()) / 1e6;
    };
    // The floor: what the engine's shell and cp do with the same files.
    auto floor = [&] {
        clean();
        const QString target = out + QStringLiteral("/backup.dat");
        FloorSample f;
        f.databaseMs = timed(QStringLiteral("%1 %2 %3")
                                 .arg(quoted(sqlite3), quoted(db),
                                      quoted(QStringLiteral(".backup ") + quoted(target))));
        f.folderMs = timed(QStringLiteral("cp -r %1 %2")
                               .arg(quoted(db + QStringLiteral(".pics")),
                                    quoted(target + QStringLiteral(".pics"))));
        f.syncMs = timed(QStringLiteral("sync"));
        return f;
    };

    const qint64 dbBytes = QFileInfo(db).size();
    print(QStringLiteral("database %1 MB, %2 attachment files of %3 KB, %4 rounds\n")
              .arg(dbBytes / (1024 * 1024))
              .arg(files)
              .arg(kb)
              .arg(runs));
    // Warm-up: every source file in the page cache.
    backup();
    floor();

    QList<double> whole, copied, attachments, rest, shell, cpFolder, floors, flushed, ratios;
    for (int i = 0; i < runs; ++i) {
        const BackupSample s = backup();
        const FloorSample f = floor();
        whole.append(s.wholeMs);
        copied.append(s.copiedMs);
        attachments.append(s.attachmentsMs - s.copiedMs);
        rest.append(s.wholeMs - s.attachmentsMs);
        shell.append(f.databaseMs);
        cpFolder.append(f.folderMs);
        floors.append(f.databaseMs + f.folderMs);
        flushed.append(f.databaseMs + f.folderMs + f.syncMs);
        ratios.append(s.wholeMs / (f.databaseMs + f.folderMs));
        print(QStringLiteral("round %1: backup %2 ms, floor %3 ms, %4 x\n")
                  .arg(i + 1)
                  .arg(s.wholeMs, 0, 'f', 0)
                  .arg(f.databaseMs + f.folderMs, 0, 'f', 0)
                  .arg(ratios.last(), 0, 'f', 2));
    }
    clean();

    auto line = [](const QString& what, double ms) {
        print(QStringLiteral("%1 %2\n").arg(what, -48).arg(ms, 8, 'f', 0));
    };
    line(QStringLiteral("whole backup (XPButton15), ms"), median(whole));
    line(QStringLiteral("  database: online backup, ms"), median(copied));
    line(QStringLiteral("  attachment files copied (check running), ms"), median(attachments));
    line(QStringLiteral("  then: flush, end of the check, rename, ms"), median(rest));
    line(QStringLiteral("sqlite3 .backup of the database, ms"), median(shell));
    line(QStringLiteral("cp -r of the attachment folder, ms"), median(cpFolder));
    line(QStringLiteral("floor: .backup + cp -r, ms"), median(floors));
    line(QStringLiteral("floor + sync (for comparison only), ms"), median(flushed));
    const double ratio = median(ratios);
    const bool met = ratio <= Goal;
    print(QStringLiteral("backup / floor, median of the rounds: %1 x; goal <= %2 x: %3\n")
              .arg(ratio, 0, 'f', 2)
              .arg(Goal, 0, 'f', 1)
              .arg(met ? QStringLiteral("met") : QStringLiteral("missed")));
    return met ? 0 : 3;
}
