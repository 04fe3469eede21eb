#pragma once

#include <QString>

// Salted password hashes for the administrator password:
// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
namespace PasswordHash {

constexpr int DefaultIterations = 600000;
// The iteration counts make() writes. A stored count outside them is damage,
// not a setting: it could hold the login for minutes.
constexpr int MinIterations = 1000;
constexpr int MaxIterations = 2000000;

// What a stored "Pass" value is.
enum class Stored {
    Empty,   // no password set
    Hash,    // made by make()
    Plain,   // a clear value left by an older installation
    Damaged, // looks like a hash but cannot be one
};

// The empty text when no hash can be made (no random salt, a count out of range).
QString make(const QString& password, int iterations = DefaultIterations);
Stored classify(const QString& stored);
// True when stored is a hash make() could have made.
bool isHash(const QString& stored);
// Exact comparison (case matters) in constant time.
bool verify(const QString& password, const QString& stored);

} // namespace PasswordHash
