#pragma once

#include <QString>

class TestServer;

// The small collection the server tests share.
namespace ServerFixture {

// A collection file at path with awkward texts, four categories, a
// dictionary, two attachments (one larger than a chunk, one listed but
// missing) and deleted ids; returns path, or empty on failure.
QString makeFile(const QString& path);
// The file at path uploaded into the test database.
bool upload(const TestServer& server, const QString& path);

} // namespace ServerFixture
