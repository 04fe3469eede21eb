// LoadTree on 10,000 categories (100 x 10 x 10), against reading the same rows
// from the database into memory. Run by hand:
//   QT_QPA_PLATFORM=offscreen build-bench/bench/bench_tree [runs]
#include "BenchKit.h"
#include "BenchWindow.h"
#include "admin/LoginState.h"
#include "app/AppLook.h"
#include "app/MainWindow.h"
#include "browse/SearchResults.h"
#include "categories/CategoryNodes.h"
#include "categories/CategoryTreeController.h"
#include "store/collection/Collection.h"
#include "store/database/CategoryTable.h"
#include "store/database/Database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

// Builds a category collection in a temporary folder, opens it in the main window's settings page,
// and compares the median time of LoadTree(0) with the median time of reading every category row;
// the exit status is 0 when the tree takes at most twice the read, 3 when it takes longer, and 1
// when set-up fails.
int main(int argc, char** argv)
{
    // The offscreen platform is set only when the caller has chosen none, so a run can still be
    // pointed at a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppLook::apply(app);
    // Without an argument there are 15 runs; atoi gives 0 for a non-number, and std::max lifts
    // that, or a negative count, to one run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tree.dat"));
    if (!BenchKit::makeCategoryTree(path)) {
        std::fprintf(stderr, "cannot make the collection\n");
        return 1;
    }
    BenchWindow bench(dir.path(), path);
    MainWindow& window = bench.window();
    window.start();
    if (!bench.openSettingsPage()) {
        std::fprintf(stderr, "the settings page did not open\n");
        return 1;
    }
    Database& db = *window.collection().database();

    QList<double> read;
    QList<double> tree;
    CategoryTreeController* controller = window.tree();
    controller->loadTree(0); // warm-up
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        QList<Category> rows;
        // The rows go into a fresh list each run, so the floor covers the query and the filling of
        // the list, just as the tree has to read them.
        CategoryTable::all(db, &rows, nullptr);
        // Nanoseconds divided by 1e6 keep sub-millisecond precision, e.g. 1,234,567 ns gives
        // 1.234567 ms.
        read.append(double(t.nsecsElapsed()) / 1e6);
        // 11,100 is 100 + 100 x 10 + 100 x 10 x 10 = 100 + 1,000 + 10,000, the leaves with their
        // parents; any other count means the collection was not built as expected and the ratio
        // would compare unlike work.
        if (rows.size() != 11100) {
            std::fprintf(stderr, "expected 11,100 rows, read %d\n", int(rows.size()));
            return 1;
        }
        t.restart();
        controller->loadTree(0);
        tree.append(double(t.nsecsElapsed()) / 1e6);
    }
    const double r = BenchKit::median(read);
    const double l = BenchKit::median(tree);
    std::printf(
        "categories: %d nodes (100 x 10 x 10 with their parents)\n",
        CategoryNodes::nodeCount(window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"))));
    std::printf("read the rows into memory: %.2f ms (median of %d)\n", r, runs);
    std::printf("LoadTree(0):               %.2f ms (median of %d)\n", l, runs);
    // For example, a read of 5.00 ms and a load of 9.80 ms give 1.96 x, met; a load of 10.20 ms
    // gives 2.04 x, missed.
    std::printf("ratio: %.2f x (goal 2 x, %s)\n", l / r, l <= 2 * r ? "met" : "MISSED");
    return l <= 2 * r ? 0 : 3;
}
