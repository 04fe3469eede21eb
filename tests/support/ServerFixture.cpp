/*
 * Builds the collection the server tests share and reads it back on both sides. makeFile writes a
 * schema file through TestDatabase with awkward texts, categories, deleted and flagged rows and
 * attachment files. upload copies that file into the test server with CollectionTransfer. The row
 * readers turn a local file and the server's tables into text lines, using the same SQL on both
 * sides, so equal lists in id order mean equal content.
 */
#include "ServerFixture.h"

#include "TestDatabase.h"
#include "TestServer.h"

#include "store/attachments/StorePaths.h"
#include "store/copies/CollectionTransfer.h"
#include "store/database/Database.h"
#include "store/server/ServerAttachmentStore.h"
#include "store/server/ServerConnection.h"
#include "store/server/ServerSchema.h"

#include <QDir>
#include <QFile>

namespace ServerFixture {

QString makeFile(const QString& path)
{
    if (!TestDatabase::create(path))
        return {};
    // Eight texts, the last one empty, cover mixed scripts, full-width letters, case, characters
    // outside the basic plane, percent, underscore, backslash, tab and newline.
    const QStringList texts = {
        QStringLiteral("青花缠枝莲纹瓶"),  QStringLiteral("Blue AND white VASE"),
        QStringLiteral("100%_纯\\铜"),     QStringLiteral("ＡＢＣ全角 abc"),
        QStringLiteral("Äpfel äpfel"),     QStringLiteral("清代 · 乾隆 😀 𠀀"),
        QStringLiteral("tab\there\nline"), QString()};
    TestDatabase::exec(path, QStringLiteral("INSERT INTO fl (id, pid, fname, fis1, fis2) VALUES "
                                            "(1, 1, '瓷器', 0, 0), (2, 1, '青花', 1, 0), "
                                            "(3, 1, '明清', 1, 2), (4, 2, 'Bronze', 0, 0)"));
    // Row i takes a = texts[i % 8] and b = texts[(3i + 1) % 8]. For example, i = 2 gives a =
    // texts[2], an empty b, bh YP-0002, sl 2, ad on day 3, ud on day 15, and f1 1, f2 2, f3 0. zl
    // is bound as empty text.
    for (int i = 0; i < 40; ++i) {
        const QString a = texts[i % texts.size()];
        const QString b = texts[(i * 3 + 1) % texts.size()];
        TestDatabase::exec(
            path,
            QStringLiteral(
                "INSERT INTO cp (name, bh, sl, zt, gd, pj, cz, cc, zl, jz, xx, ad, ud, "
                "f1, f2, f3, fj) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '|')"),
            {a, QStringLiteral("YP-%1").arg(i, 4, 10, QLatin1Char('0')), i % 7, b, a + b, b, a,
             QStringLiteral("%1cm").arg(i), QString(), b, a + QStringLiteral("\n") + b,
             QStringLiteral("2026-01-%1 10:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
             QStringLiteral("2026-02-%1 10:00:00").arg(1 + (i * 7) % 28, 2, 10, QLatin1Char('0')),
             i % 3 == 0 ? 0 : 1, i % 3 == 2 ? 2 : 0, i % 6 == 5 ? 3 : 0});
    }
    // Deleted rows leave their ids behind; one row another program marked.
    TestDatabase::exec(path, QStringLiteral("DELETE FROM cp WHERE id IN (7, 40)"));
    // The ids 7, 9 and 40 rely on the 40 inserts getting ids 1 to 40 in the fresh file from
    // create().
    TestDatabase::exec(path, QStringLiteral("UPDATE cp SET del = 1 WHERE id = 9"));
    TestDatabase::exec(path,
                       QStringLiteral("INSERT INTO dw (dw0, dw3) VALUES ('瓶|罐|Vase', '清代')"));
    // Two attachments, one larger than a chunk; one listed file is missing.
    QDir().mkpath(StorePaths::monthFolder(path, QDate(2026, 1, 1)));
    // The size is two chunks plus 12345 bytes, so the file spans three chunks, the last one
    // partial.
    QByteArray big(int(ServerAttachmentStore::ChunkBytes * 2 + 12345), '\0');
    // The bytes vary with position, so a chunk stored at the wrong offset would not compare equal.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((i * 131) ^ (i >> 9));
    // attachmentPath takes the backslash form used in fj entries.
    QFile f1(StorePaths::attachmentPath(path, QStringLiteral("202601\\big.bin")));
    if (!f1.open(QIODevice::WriteOnly) || f1.write(big) != big.size())
        return {};
    f1.close();
    QFile f2(StorePaths::attachmentPath(path, QStringLiteral("202601\\小图.png")));
    if (!f2.open(QIODevice::WriteOnly) || f2.write("png bytes") != 9)
        return {};
    f2.close();
    // Item 2 lists both written files between bars; item 3 lists a file that is never written.
    TestDatabase::exec(path, QStringLiteral("UPDATE cp SET fj = ? WHERE id = 2"),
                       {QStringLiteral("|202601\\big.bin|202601\\小图.png|")});
    TestDatabase::exec(path, QStringLiteral("UPDATE cp SET fj = ? WHERE id = 3"),
                       {QStringLiteral("|202601\\gone.jpg|")});
    return path;
}

// Returns false when either the file or the server connection cannot be opened, before any
// transfer starts.
bool upload(const TestServer& server, const QString& path)
{
    StoreError error;
    auto db = Database::open(path, &error);
    auto conn = ServerConnection::open(server.address(), {}, &error);
    if (!db || !conn)
        return false;
    return CollectionTransfer::upload(*db, *conn, {}, nullptr, &error);
}

namespace {

// Each row becomes one string with its columns joined by the 0x1F separator, which none of the
// texts contain, so column boundaries stay clear.
QStringList localRows(Database& db, const QString& sql, int columns)
{
    QStringList out;
    Statement s(db, sql);
    while (s.next()) {
        QStringList row;
        for (int i = 0; i < columns; ++i)
            row.append(s.text(i));
        out.append(row.join(QLatin1Char('\x1f')));
    }
    return out;
}

// A failed connection or query yields a single unreadable: line with the error, so a comparison
// fails visibly instead of matching an empty list.
QStringList remoteRows(const TestServer& server, const QString& sql, int columns)
{
    StoreError error;
    auto conn = ServerConnection::open(server.address(), {}, &error);
    ServerRows rows;
    if (!conn || !conn->query(sql, {}, &rows, &error))
        return {QStringLiteral("unreadable: ") + error.description()};
    QStringList out;
    for (int r = 0; r < rows.count(); ++r) {
        QStringList row;
        for (int i = 0; i < columns; ++i)
            row.append(rows.text(r, i));
        out.append(row.join(QLatin1Char('\x1f')));
    }
    return out;
}

// Both sides select ServerSchema::ItemColumns, so the same columns are compared in the same order.
QString itemsSql()
{
    return QStringLiteral("SELECT %1 FROM cp ORDER BY id")
        .arg(QLatin1String(ServerSchema::ItemColumns));
}

const QString CategoriesSql =
    QStringLiteral("SELECT id, pid, fname, fis1, fis2 FROM fl ORDER BY id");

} // namespace

QStringList copyRows(Database& db)
{
    return localRows(db, itemsSql(), ServerSchema::ItemColumnCount);
}

QStringList serverRows(const TestServer& server)
{
    return remoteRows(server, itemsSql(), ServerSchema::ItemColumnCount);
}

QStringList copyCategories(Database& db)
{
    // 5 is the number of columns CategoriesSql selects.
    return localRows(db, CategoriesSql, 5);
}

QStringList serverCategories(const TestServer& server)
{
    return remoteRows(server, CategoriesSql, 5);
}

} // namespace ServerFixture
