#pragma once

#include <QString>
#include <QStringList>

class Database;
class TestServer;

// The small collection the server tests share.
namespace ServerFixture {

// A collection file at path with awkward texts, four categories, a
// dictionary, two attachments (one larger than a chunk, one listed but
// missing) and deleted ids; returns path, or empty on failure.
QString makeFile(const QString& path);
// The file at path uploaded into the test database.
bool upload(const TestServer& server, const QString& path);
// Every item row as text, in id order: a collection file's (a working copy)
// and the test database's, to compare the two.
QStringList copyRows(Database& db);
QStringList serverRows(const TestServer& server);
// The categories as "id pid name fis1 fis2" lines, in id order.
QStringList copyCategories(Database& db);
QStringList serverCategories(const TestServer& server);

} // namespace ServerFixture
