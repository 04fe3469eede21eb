// Category maintenance on 11,100 categories (100 x 10 x 10): add, rename,
// delete and move, each from the last answer to the rebuilt tree with the
// node selected, against one LoadTree on the same tree. Run by hand:
//   QT_QPA_PLATFORM=offscreen build-bench/bench/bench_categories [runs]
#include "BenchKit.h"
#include "BenchWindow.h"
#include "app/AppLook.h"
#include "app/MainWindow.h"
#include "categories/CategoryEditor.h"
#include "categories/CategoryNodes.h"
#include "categories/CategoryTreeController.h"
#include "store/collection/Collection.h"
#include "store/database/CategoryTable.h"
#include "store/database/Transaction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

namespace {

// Times from the last answer (given while its box is up) to the end of the command.
class Stopwatch {
public:
    // Returns a closure that starts the timer, handed to a scripted box so that the clock starts
    // only when that box is answered; one Stopwatch serves every command in a round, each new
    // answer restarting it.
    std::function<void()> start()
    {
        return [this] { m_timer.start(); };
    }
    // Milliseconds since the last answer started the timer; it is read as soon as the command's
    // click or call returns.
    double stop() const { return double(m_timer.nsecsElapsed()) / 1e6; }

private:
    QElapsedTimer m_timer;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppLook::apply(app);
    // Any number of runs given is raised to at least 1, so a non-numeric argument, which atoi
    // reads as 0, also gives one timed round; without an argument there are 15.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tree.dat"));
    if (!BenchKit::makeCategoryTree(path)) {
        std::fprintf(stderr, "cannot make the collection\n");
        return 1;
    }
    BenchWindow bench(dir.path(), path);
    MainWindow& window = bench.window();
    ScriptedDialogService& dialogs = bench.dialogs();
    dialogs.expectMessage(QString()); // the empty item table
    window.start();
    dialogs.clear();
    if (!bench.openSettingsPage()) {
        std::fprintf(stderr, "the settings page did not open\n");
        return 1;
    }

    CategoryTreeController* tree = window.tree();
    CategoryEditor* editor = window.categoryEditor();
    QTreeWidget* view = window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    auto button = [&window](const char* name) {
        return window.findChild<QAbstractButton*>(QLatin1String(name));
    };
    auto select = [&](int index) {
        view->setCurrentItem(CategoryNodes::nodeAt(view, index));
        tree->nodeClicked();
    };
    auto selectedAt = [&](int index, const QString& name) {
        QTreeWidgetItem* node = CategoryNodes::selectedNode(view);
        return node && CategoryNodes::indexOf(view, node) == index && node->text(0) == name;
    };
    // A first load before the loop, so the tree exists for the warm-up round.
    tree->loadTree(0);

    // Level-1 category 50 (index 5001) and the level-2 category 3 below it:
    // a new level-3 category goes last among its ten siblings.
    const int level1 = 50 * 111 + 1;
    // Each level-1 category spans 111 nodes (itself, 10 level-2 and 100 level-3), so level1 =
    // 5551; level2 skips the level-1 node and three level-2 subtrees of 11 nodes, 5551 + 1 + 33 =
    // 5585; added = 5596 lies just past level2's own ten children.
    const int level2 = level1 + 1 + 3 * 11;
    const int added = level2 + 11;
    QList<double> load, loadAt, commit, add, rename, move3, move1, remove;
    bool ok = true;
    // Round 0 is the warm-up, so there are runs + 1 rounds; the first failed check ends the loop.
    for (int run = 0; run <= runs && ok; ++run) {
        const bool warmUp = run == 0;
        QElapsedTimer t;
        t.start();
        tree->loadTree(0);
        const double l = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        tree->loadTree(added - 1);
        const double li = double(t.nsecsElapsed()) / 1e6;
        // One write transaction alone, its commit included: a name changed.
        t.restart();
        {
            Database& db = *window.collection().database();
            // The braces end the Transaction before the clock is read, so the timed span covers
            // the whole transaction, not only the rename statement.
            Transaction transaction(db);
            // Each round writes a different name into category 1, so the commit always changes the
            // row.
            ok = ok &&
                 CategoryTable::rename(db, 1, QStringLiteral("一级分类0-%1").arg(run), nullptr) &&
                 transaction.commit();
        }
        const double c = double(t.nsecsElapsed()) / 1e6;

        Stopwatch watch;
        select(level2);
        window.findChild<QRadioButton*>(QStringLiteral("Option1_3"))->click();
        window.findChild<QLineEdit*>(QStringLiteral("TextAddfl_3"))
            ->setText(QStringLiteral("新分类"));
        // The first box is answered Yes and starts the watch; the prefix-matched box after it is
        // the one that ends the command.
        dialogs.expect({ScriptedDialogService::Kind::Message, QString(), true, dlg::Button::Yes,
                        QString(), watch.start()});
        dialogs.expectMessagePrefix(QString());
        button("XPButton13")->click();
        const double a = watch.stop();
        // The add is checked by the node count rising from 11100 to 11101 and by the new name at
        // index added.
        ok = ok && CategoryNodes::nodeCount(view) == 11101 &&
             CategoryNodes::nodeAt(view, added)->text(0) == "新分类";

        dialogs.expect({ScriptedDialogService::Kind::Message, QString(), true, dlg::Button::Yes,
                        QString(), watch.start()});
        dialogs.expectMessagePrefix(QString());
        // The rename is called on the editor directly, with the old and the new name, and no
        // button is clicked.
        editor->rename(added, QStringLiteral("新分类"), QStringLiteral("改名分类"));
        const double r = watch.stop();
        ok = ok && selectedAt(added, QStringLiteral("改名分类"));

        // Up among its siblings, and back down.
        dialogs.expect({ScriptedDialogService::Kind::Message, QString(), true, dlg::Button::Yes,
                        QString(), watch.start()});
        dialogs.expectMessagePrefix(QString());
        // The expectations are queued before the selection and the click, because the box only
        // appears during the click.
        select(added);
        button("XPButton17_0")->click();
        const double m1 = watch.stop();
        ok = ok && selectedAt(added - 1, QStringLiteral("改名分类"));
        // A level-1 category among its hundred siblings, and back.
        select(level1);
        dialogs.expect({ScriptedDialogService::Kind::Message, QString(), true, dlg::Button::Yes,
                        QString(), watch.start()});
        dialogs.expectMessagePrefix(QString());
        button("XPButton17_0")->click();
        const double m2 = watch.stop();
        // Moving up past one level-1 sibling shifts the node by that sibling's 111 nodes: 5551
        // becomes 5440.
        ok = ok && selectedAt(level1 - 111, QStringLiteral("一级分类50"));
        // The move back down is not timed: its callback is empty, so the watch is not restarted.
        dialogs.expect({ScriptedDialogService::Kind::Message,
                        QString(),
                        true,
                        dlg::Button::Yes,
                        QString(),
                        {}});
        dialogs.expectMessagePrefix(QString());
        button("XPButton17_1")->click();
        ok = ok && selectedAt(level1, QStringLiteral("一级分类50"));
        // The new category back in last place before it is deleted.
        select(added - 1);
        dialogs.expect({ScriptedDialogService::Kind::Message,
                        QString(),
                        true,
                        dlg::Button::Yes,
                        QString(),
                        {}});
        dialogs.expectMessagePrefix(QString());
        button("XPButton17_1")->click();

        // Delete asks twice; the first box is answered Yes without the clock, and only the second
        // answer starts it.
        select(added);
        dialogs.expectMessagePrefix(QString(), dlg::Button::Yes);
        dialogs.expect({ScriptedDialogService::Kind::Message, QString(), true, dlg::Button::Yes,
                        QString(), watch.start()});
        dialogs.expectMessagePrefix(QString());
        button("XPButton16")->click();
        const double d = watch.stop();
        ok = ok && CategoryNodes::nodeCount(view) == 11100;
        // Boxes that did not match the script fail the run just as a wrong tree would.
        if (!dialogs.problems().isEmpty()) {
            std::fprintf(stderr, "boxes: %s\n", qPrintable(dialogs.problems()));
            ok = false;
        }
        // Clearing the script keeps this round's unused expectations out of the next round.
        dialogs.clear();
        // The warm-up round's checks still count, but its times are dropped.
        if (warmUp)
            continue;
        load.append(l);
        loadAt.append(li);
        commit.append(c);
        add.append(a);
        rename.append(r);
        move3.append(m1);
        move1.append(m2);
        remove.append(d);
    }
    // A failed command exits with 1, which is kept apart from 3, the exit code for a missed goal.
    if (!ok) {
        std::fprintf(stderr, "a command did not end as expected\n");
        return 1;
    }
    // The median LoadTree(0) is the yardstick for each command.
    const double l = BenchKit::median(load);
    std::printf("categories: %d nodes (100 x 10 x 10 with their parents)\n",
                CategoryNodes::nodeCount(view));
    std::printf("LoadTree(0): %7.2f ms (median of %d)\n", l, runs);
    std::printf("LoadTree(%d): %7.2f ms; one write transaction: %.2f ms\n", added - 1,
                BenchKit::median(loadAt), BenchKit::median(commit));
    bool met = true;
    // A command meets its goal when its median is at most 1.5 times that LoadTree median, e.g. 30
    // ms against a 20 ms load; one miss makes the exit code 3.
    auto report = [&](const char* what, const QList<double>& v) {
        const double m = BenchKit::median(v);
        met = met && m <= 1.5 * l;
        std::printf("%-30s %7.2f ms  %.2f x LoadTree (goal 1.5 x, %s)\n", what, m, m / l,
                    m <= 1.5 * l ? "met" : "MISSED");
    };
    report("add:", add);
    report("rename:", rename);
    report("move (level 3, 11 siblings):", move3);
    report("move (level 1, 100 siblings):", move1);
    report("delete:", remove);
    return met ? 0 : 3;
}
