#pragma once

#include <QString>

// Salted password hashes for the administrator password:
// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
namespace PasswordHash {

constexpr int DefaultIterations = 600000;

QString make(const QString& password, int iterations = DefaultIterations);
// True when stored is a hash made by make().
bool isHash(const QString& stored);
// Exact comparison (case matters) in constant time.
bool verify(const QString& password, const QString& stored);

} // namespace PasswordHash
