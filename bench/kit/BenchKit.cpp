/*
 * Shared helpers for the benchmarks: console output that appears at once, memory readings from the
 * process status file under /proc, a median of timings, draining the event loop, and generators of
 * test data. makeCollection creates a database by running the schema file as one SQL batch and
 * then an optional fill callback on the still-open connection. makeCategoryTree is one such fill.
 * writeImportCsv writes the export's header and synthetic rows, building them in memory and
 * writing them out in chunks.
 */
#include "BenchKit.h"

#include <QEventLoop>
#include <QTimer>

#include <QFile>

#include "exchange/CsvExport.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace BenchKit {

void print(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    // Without the flush, output sent to a pipe could sit in the C library buffer until it fills or
    // the program exits.
    std::fflush(stdout);
}

qint64 statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon in the prefix keeps a key from matching a longer key that starts with the same
    // letters.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmRSS:    12345 kB" trims to "12345 kB" after the prefix, and its first
        // space-separated word gives 12345. A non-numeric value gives 0 from toLongLong, not -1.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    // The current resident size is returned even when clear_refs cannot be opened.
    return statusKb("VmRSS");
}

// The list is taken by value, so sorting leaves the caller's list untouched.
double median(QList<double> values)
{
    // An empty list gives 0 instead of reading out of range.
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype half = values.size() / 2;
    // For example, {3,1,2} sorts to {1,2,3}, half is 1, and the odd size gives 2. {4,1,3,2} gives
    // half 2 and (2+3)/2 = 2.5.
    return values.size() % 2 ? values.at(half) : (values.at(half - 1) + values.at(half)) / 2;
}

bool makeCollection(const QString& path, const std::function<bool(sqlite3*)>& fill)
{
    // XIULAN_SCHEMA_FILE is a macro supplied at build time; the whole file is run as one batch by
    // sqlite3_exec.
    QFile schema(QStringLiteral(XIULAN_SCHEMA_FILE));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        // sqlite3_open may hand back a connection even when it fails, and that connection still
        // has to be closed.
        sqlite3_close(db);
        return false;
    }
    bool ok =
        sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // fill runs only after the schema succeeded, and an empty fill counts as success.
    ok = ok && (!fill || fill(db));
    sqlite3_close(db);
    return ok;
}

// The tree has 100 top categories, each with 10 children, each with 10 grandchildren: 100 + 1000 +
// 10000 = 11100 rows in fl.
bool makeCategoryTree(const QString& path)
{
    return makeCollection(path, [](sqlite3* db) {
        // All inserts run inside one transaction, which the final batch commits; otherwise each
        // insert would be its own transaction.
        bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_stmt* add = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO fl (fname, fis1, fis2) VALUES (?, ?, ?)", -1, &add,
                           nullptr);
        // insert returns the new row id, and the next level stores it. A second-level row gets its
        // top category in fis1 and 0 in fis2. A third-level row gets its top category in fis1 and
        // its parent in fis2.
        auto insert = [&](const QString& name, qint64 fis1, qint64 fis2) {
            const QByteArray utf8 = name.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, because utf8 is destroyed when the
            // lambda returns.
            sqlite3_bind_text(add, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(add, 2, fis1);
            sqlite3_bind_int64(add, 3, fis2);
            sqlite3_step(add);
            // The reset lets the same prepared statement run again with the next bindings.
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
        // pid is copied from id for every row in the same batch, before COMMIT ends the
        // transaction.
        return ok && sqlite3_exec(db, "UPDATE fl SET pid=id; COMMIT", nullptr, nullptr, nullptr) ==
                         SQLITE_OK;
    });
}

double msSince(const QElapsedTimer& timer)
{
    // nsecsElapsed keeps precision below a millisecond, which elapsed() would drop.
    return double(timer.nsecsElapsed()) / 1e6;
}

void waitIdle()
{
    // Each pass runs a local event loop until a zero-delay timer quits it, so queued events get to
    // run. The second pass catches work that was posted during the first.
    for (int i = 0; i < 2; ++i) {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool writeImportCsv(const QString& path, qint64 rows, const QString& numberPrefix)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    static const char* const names[] = {"青花缠枝莲纹瓶", "开元通宝", "粉彩花鸟盘",  "铜镜",
                                        "和田玉佩",       "紫砂壶",   "Tang mirror", "宣德炉"};
    static const char* const states[] = {"在藏", "借展", "修复中"};
    static const char* const ages[] = {"清代", "唐代", "明代", "民国", "宋代"};
    static const char* const paths[] = {"瓷器 > 青花 > 清代", "钱币 > 铜钱 > 唐", "玉器 > 佩饰",
                                        "杂项", "铜器 > 镜"};
    QByteArray out("\xEF\xBB\xBF");
    // The header comes from CsvExport, so the columns match what the export writes; every line
    // ends in CRLF.
    out += CsvExport::header().join(QLatin1Char(',')).toUtf8() + "\r\n";
    // Rows are numbered from 1, and the cells cycle through the fixed tables by i modulo their
    // sizes. For example, row 9 takes names[1], states[0], ages[4] and paths[4].
    for (qint64 i = 1; i <= rows; ++i) {
        // Built piece by piece: a number right after a marker would read as
        // a marker of two digits.
        const QString n = QString::number(i);
        const QString name = QString::fromUtf8(names[i % 8]);
        // The third cell pads i to seven digits, so row 42 with the default prefix gives
        // NO-0000042. The description is written with surrounding double quotes, and the last cell
        // is left empty.
        const QStringList cells = {
            n,
            name + n,
            numberPrefix + QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')),
            QString::number(1 + i % 5),
            QString::fromUtf8(states[i % 3]),
            QString::fromUtf8(ages[i % 5]),
            QStringLiteral("上品"),
            QStringLiteral("瓷"),
            QStringLiteral("高 ") + QString::number(10 + i % 40) + QStringLiteral(" 厘米"),
            QString::number(100 + i % 900) + QStringLiteral(" 克"),
            QString::number(1000 + i % 9000) + QStringLiteral(" 元"),
            QStringLiteral("\"") + name +
                QStringLiteral("，品相完好，底有款识。来源：拍卖会，编号 ") + n +
                QStringLiteral("。\""),
            QStringLiteral("2026-01-02 03:04:05"),
            QStringLiteral("2026-11-12 13:14:15"),
            QString::fromUtf8(paths[i % 5]),
            QString()};
        out += cells.join(QLatin1Char(',')).toUtf8() + "\r\n";
        // The buffer is written out each time it passes 4 MiB (4 << 20 bytes), which keeps memory
        // bounded for large row counts.
        if (out.size() > (4 << 20)) {
            if (f.write(out) != out.size())
                return false;
            out.clear();
        }
    }
    // The remaining tail is written and flushed; a short write or a failed flush gives false.
    return f.write(out) == out.size() && f.flush();
}

} // namespace BenchKit
