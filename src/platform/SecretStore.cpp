/*
 * Keeps server passwords in the desktop secret service through libsecret's synchronous calls. All
 * entries are kept under one schema, whose single string attribute "address" holds the key. Each
 * call first checks that a session bus can be reached and does nothing otherwise. take turns an
 * error libsecret reports into text and frees it.
 */
#include "platform/SecretStore.h"

#include <QDir>
#include <QFileInfo>

#include <libsecret/secret.h>

namespace SecretStore {

namespace {

const SecretSchema* schema()
{
    // Created once and kept for the program's life, so every store, lookup and clear uses the same
    // schema and their entries match.
    static SecretSchema* const s =
        secret_schema_new("org.xiulan.ServerPassword", SECRET_SCHEMA_NONE, "address",
                          SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return s;
}

QString take(GError* error)
{
    // Takes ownership of the error: it is freed, and its message is returned, or an empty string
    // when there is none.
    const QString text = error ? QString::fromUtf8(error->message) : QString();
    if (error)
        g_error_free(error);
    return text;
}

} // namespace

bool available()
{
    // Without a session bus the library would try to start one: never from here.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // Without the variable, a bus socket at the per-user runtime folder's "bus" counts as
    // reachable.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool store(const QString& key, const QString& label, const QString& password, QString* error)
{
    if (!available()) {
        if (error)
            *error = QStringLiteral("没有可用的系统密钥环");
        return false;
    }
    GError* failure = nullptr;
    const QByteArray k = key.toUtf8();
    QByteArray secret = password.toUtf8();
    // The trailing nullptr ends libsecret's list of attribute name and value pairs.
    const bool ok = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(), secret.constData(),
        nullptr, &failure, "address", k.constData(), nullptr);
    // The UTF-8 copy of the password is overwritten once the call has returned.
    secret.fill('\0');
    const QString why = take(failure);
    if (!ok && error)
        *error = why;
    return ok;
}

bool lookup(const QString& key, QString* password)
{
    if (!available())
        return false;
    GError* failure = nullptr;
    const QByteArray k = key.toUtf8();
    gchar* found =
        secret_password_lookup_sync(schema(), nullptr, &failure, "address", k.constData(), nullptr);
    // A lookup error is discarded, so false means either no entry or a failure.
    take(failure);
    if (!found)
        return false;
    *password = QString::fromUtf8(found);
    // The returned text belongs to libsecret and must be released with secret_password_free.
    secret_password_free(found);
    return true;
}

void forget(const QString& key)
{
    if (!available())
        return;
    GError* failure = nullptr;
    const QByteArray k = key.toUtf8();
    // Failures are discarded, so clearing a key that has nothing stored raises no error.
    secret_password_clear_sync(schema(), nullptr, &failure, "address", k.constData(), nullptr);
    take(failure);
}

} // namespace SecretStore
