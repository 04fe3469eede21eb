// LoadTree on 10,000 categories (100 x 10 x 10), against reading the same rows
// from the database into memory. Run by hand:
//   QT_QPA_PLATFORM=offscreen build-bench/bench/bench_tree [runs]
#include "FixedClock.h"
#include "ScriptedDialogService.h"
#include "app/AppLook.h"
#include "app/MainWindow.h"
#include "categories/CategoryTreeController.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "store/CategoryTable.h"
#include "store/Database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

class NullShell : public Shell {
public:
    bool open(const QUrl&) override { return true; }
};

bool makeCollection(const QString& path)
{
    QFile schema(QStringLiteral(XIULAN_SCHEMA_FILE));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    bool ok =
        sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* add = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO fl (fname, fis1, fis2) VALUES (?, ?, ?)", -1, &add,
                       nullptr);
    auto insert = [&](const QString& name, qint64 fis1, qint64 fis2) {
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_text(add, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(add, 2, fis1);
        sqlite3_bind_int64(add, 3, fis2);
        sqlite3_step(add);
        sqlite3_reset(add);
        return sqlite3_last_insert_rowid(db);
    };
    for (int a = 0; a < 100; ++a) {
        const qint64 ida = insert(QStringLiteral("一级分类%1").arg(a), 0, 0);
        for (int b = 0; b < 10; ++b) {
            const qint64 idb = insert(QStringLiteral("二级分类%1-%2").arg(a).arg(b), ida, 0);
            for (int c = 0; c < 10; ++c)
                insert(QStringLiteral("三级分类%1-%2-%3").arg(a).arg(b).arg(c), ida, idb);
        }
    }
    sqlite3_finalize(add);
    ok = ok &&
         sqlite3_exec(db, "UPDATE fl SET pid=id; COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppLook::apply(app);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tree.dat"));
    if (!makeCollection(path)) {
        std::fprintf(stderr, "cannot make the collection\n");
        return 1;
    }
    Settings settings(dir.filePath(QStringLiteral("settings.ini")));
    settings.setValue(QStringLiteral("DataPathName"), path);
    settings.setValue(QStringLiteral("AdminLogin"), QStringLiteral("N"));
    ScriptedDialogService dialogs;
    NullShell shell;
    FixedClock clock;
    Services services;
    services.dialogs = &dialogs;
    services.settings = &settings;
    services.shell = &shell;
    services.clock = &clock;
    services.appPath = dir.path();
    MainWindow window(services);
    window.start();
    Database& db = *window.state().db;

    QList<double> read;
    QList<double> tree;
    CategoryTreeController* controller = window.tree();
    controller->loadTree(0); // warm-up
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        QList<Category> rows;
        CategoryTable::all(db, &rows, nullptr);
        read.append(double(t.nsecsElapsed()) / 1e6);
        if (rows.size() != 11100) {
            std::fprintf(stderr, "expected 11,100 rows, read %d\n", int(rows.size()));
            return 1;
        }
        t.restart();
        controller->loadTree(0);
        tree.append(double(t.nsecsElapsed()) / 1e6);
    }
    const double r = median(read);
    const double l = median(tree);
    std::printf("categories: %d nodes (100 x 10 x 10 with their parents)\n",
                controller->nodeCount());
    std::printf("read the rows into memory: %.2f ms (median of %d)\n", r, runs);
    std::printf("LoadTree(0):               %.2f ms (median of %d)\n", l, runs);
    std::printf("ratio: %.2f x (goal 2 x, %s)\n", l / r, l <= 2 * r ? "met" : "MISSED");
    return l <= 2 * r ? 0 : 3;
}
