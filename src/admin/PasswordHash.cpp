/*
 * Makes and checks salted PBKDF2-HMAC-SHA256 hashes through OpenSSL, stored as four fields
 * separated by dollar signs. make draws a 16-byte random salt and derives a 32-byte key. classify
 * and verify go through parse, which accepts only text that make could have produced. verify then
 * derives the key again with the stored salt and count and compares the results in constant time.
 */
#include "admin/PasswordHash.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    // Qt::Uninitialized skips zero-filling, since PBKDF2 overwrites all 32 bytes. On failure, the
    // empty array tells callers that no hash was made.
    QByteArray out(HashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), HashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return {};
    return out;
}

struct Parts {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool decode(const QString& text, int size, QByteArray* out)
{
    const auto result = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.size() != size)
        return false;
    *out = result.decoded;
    return true;
}

// Only what make() writes: the scheme, a count in range, a salt and a hash
// of their sizes.
bool parse(const QString& stored, Parts* out)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    const QString& count = parts[1];
    // At most nine digits keeps toInt below its overflow before the range check is made.
    if (count.isEmpty() || count.size() > 9)
        return false;
    // Only ASCII digits are allowed, so signs and spaces that toInt would accept are refused.
    for (const QChar c : count)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    out->iterations = count.toInt();
    if (out->iterations < PasswordHash::MinIterations ||
        out->iterations > PasswordHash::MaxIterations)
        return false;
    return decode(parts[2], SaltBytes, &out->salt) && decode(parts[3], HashBytes, &out->hash);
}

} // namespace

namespace PasswordHash {

QString make(const QString& password, int iterations)
{
    if (iterations < MinIterations || iterations > MaxIterations)
        return {};
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), SaltBytes) != 1)
        return {};
    const QByteArray hash = derive(password, salt, iterations);
    if (hash.isEmpty())
        return {};
    // The count is written in decimal, e.g. pbkdf2-sha256$600000$ followed by 24 salt characters,
    // a dollar sign and 44 hash characters.
    return QStringLiteral("%1$%2$%3$%4")
        .arg(Scheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool isHash(const QString& stored)
{
    Parts p;
    return parse(stored, &p);
}

Stored classify(const QString& stored)
{
    if (stored.isEmpty())
        return Stored::Empty;
    if (isHash(stored))
        return Stored::Hash;
    // An older installation allowed letters and digits only.
    if (stored.contains(QLatin1Char('$')))
        return Stored::Damaged;
    return Stored::Plain;
}

bool verify(const QString& password, const QString& stored)
{
    Parts p;
    if (!parse(stored, &p))
        return false;
    const QByteArray actual = derive(password, p.salt, p.iterations);
    // The size check rules out an empty result from a failed derivation before CRYPTO_memcmp reads
    // 32 bytes.
    return actual.size() == HashBytes &&
           CRYPTO_memcmp(actual.constData(), p.hash.constData(), HashBytes) == 0;
}

} // namespace PasswordHash
