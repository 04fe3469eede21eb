#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <functional>

struct sqlite3;

// Small pieces every benchmark needs.
namespace BenchKit {

// Writes to standard output at once, so a long run shows its progress.
void print(const QString& text);
// A value of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when unreadable.
qint64 statusKb(const char* key);
// Resets the peak resident size so that VmHWM measures from here; the
// resident size now.
qint64 resetPeak();
// The median; of an even count, the mean of the middle two.
double median(QList<double> values);
// Milliseconds since the timer started.
double msSince(const QElapsedTimer& timer);
// Runs the event loop until nothing is left to do.
void waitIdle();

// Makes a collection file from the schema; fill (when given) adds rows on
// the open connection. False when the file cannot be made or fill fails.
bool makeCollection(const QString& path, const std::function<bool(sqlite3*)>& fill = {});
// The same with a category tree of 100 x 10 x 10 categories and no items.
bool makeCategoryTree(const QString& path);
// A CSV file of rows items as the CSV export writes them (no attachments),
// numbered numberPrefix + seven digits.
bool writeImportCsv(const QString& path, qint64 rows,
                    const QString& numberPrefix = QStringLiteral("NO-"));

} // namespace BenchKit
