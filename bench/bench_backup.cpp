// Times the whole backup of XPButton15 (the database checked and copied, then
// the month folders of its attachment folder) against cp of the same files on
// the same disk.
//
//   bench_backup [--runs N] [--files N] [--kb N] DB.dat WORKDIR
//
// WORKDIR/collection.dat is made once as a copy of DB.dat, and
// WORKDIR/collection.dat.pics once with N files (default 2,000) of N KB
// (default 500) in month folders of 100 files each. Each timed run writes
// into WORKDIR/out, removed before the run; every run is preceded by "sync"
// (not timed), so no run pays for the dirty pages of the one before. The
// sources stay in the page cache after the warm-up run. Medians are printed.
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
    double copiedMs = 0;   // the online backup of the database
    double databaseMs = 0; // and its quick_check, flush and rename
};

struct CopySample {
    double databaseMs = 0; // cp of the database file
    double folderMs = 0;   // cp -r of the attachment folder
    double syncMs = 0;     // sync afterwards
};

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
    while (args.size() > 2 && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        const int value = args.takeFirst().toInt();
        if (option == QLatin1String("--runs"))
            runs = value;
        else if (option == QLatin1String("--files"))
            files = value;
        else if (option == QLatin1String("--kb"))
            kb = value;
    }
    if (args.size() != 2) {
        print(
            QStringLiteral("usage: bench_backup [--runs N] [--files N] [--kb N] DB.dat WORKDIR\n"));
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
    if (!window.start()) {
        print(QStringLiteral("the window did not start on %1\n").arg(db));
        return 2;
    }
    QElapsedTimer timer;
    double databaseCopied = 0;
    double databaseDone = 0;
    QObject::connect(window.databasePanel(), &DatabasePanel::backupProgressed, &window,
                     [&](int stage, qint64 filesDone) {
                         const double now = double(timer.nsecsElapsed()) / 1e6;
                         if (stage == int(DatabasePanel::Stage::Database) && filesDone == 1)
                             databaseCopied = now;
                         if (stage == int(DatabasePanel::Stage::Attachments) && databaseDone == 0)
                             databaseDone = now;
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
        databaseDone = 0;
        timer.start();
        window.databasePanel()->backup();
        BackupSample s;
        s.wholeMs = double(timer.nsecsElapsed()) / 1e6;
        s.copiedMs = databaseCopied;
        s.databaseMs = databaseDone;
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
    auto copy = [&] {
        clean();
        const QString target = out + QStringLiteral("/backup.dat");
        CopySample c;
        c.databaseMs = timed(QStringLiteral("cp %1 %2").arg(quoted(db), quoted(target)));
        c.folderMs = timed(QStringLiteral("cp -r %1 %2")
                               .arg(quoted(db + QStringLiteral(".pics")),
                                    quoted(target + QStringLiteral(".pics"))));
        c.syncMs = timed(QStringLiteral("sync"));
        return c;
    };

    const qint64 dbBytes = QFileInfo(db).size();
    print(QStringLiteral("database %1 MB, %2 attachment files of %3 KB, %4 runs\n")
              .arg(dbBytes / (1024 * 1024))
              .arg(files)
              .arg(kb)
              .arg(runs));
    // Warm-up: every source file in the page cache.
    backup();
    copy();

    QList<double> whole, copied, database, attachments, cp, cpSync, cpDatabase, cpFolder;
    for (int i = 0; i < runs; ++i) {
        const BackupSample s = backup();
        whole.append(s.wholeMs);
        copied.append(s.copiedMs);
        database.append(s.databaseMs);
        attachments.append(s.wholeMs - s.databaseMs);
        const CopySample c = copy();
        cp.append(c.databaseMs + c.folderMs);
        cpSync.append(c.databaseMs + c.folderMs + c.syncMs);
        cpDatabase.append(c.databaseMs);
        cpFolder.append(c.folderMs);
    }
    clean();

    const double ours = median(whole);
    const double plain = median(cp);
    const double flushed = median(cpSync);
    auto line = [](const QString& what, double ms) {
        print(QStringLiteral("%1 %2\n").arg(what, -44).arg(ms, 8, 'f', 0));
    };
    line(QStringLiteral("whole backup (XPButton15), ms"), ours);
    line(QStringLiteral("  database: online backup, ms"), median(copied));
    line(QStringLiteral("  database: quick_check, flush, rename, ms"),
         median(database) - median(copied));
    line(QStringLiteral("  attachment month folders, ms"), median(attachments));
    line(QStringLiteral("cp of the database, ms"), median(cpDatabase));
    line(QStringLiteral("cp -r of the attachment folder, ms"), median(cpFolder));
    line(QStringLiteral("cp + cp -r, ms"), plain);
    line(QStringLiteral("cp + cp -r + sync, ms"), flushed);
    print(QStringLiteral("backup / (cp + cp -r): %1 x; backup / (cp + cp -r + sync): %2 x\n")
              .arg(ours / plain, 0, 'f', 2)
              .arg(ours / flushed, 0, 'f', 2));
    print(QStringLiteral("attachments alone / cp -r: %1 x\n")
              .arg(median(attachments) / median(cpFolder), 0, 'f', 2));
    const bool met = ours <= 1.3 * plain;
    print(met ? QStringLiteral("goal (1.3 x cp + cp -r): met\n")
              : QStringLiteral("goal (1.3 x cp + cp -r): missed\n"));
    return met ? 0 : 3;
}
