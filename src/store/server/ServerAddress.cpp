#include "store/server/ServerAddress.h"

#include <QStringList>
#include <QUrl>

#include <libpq-fe.h>

bool ServerAddress::isServerAddress(const QString& text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

bool ServerAddress::parse(const QString& text, ServerAddress* out, StoreError* error)
{
    if (!isServerAddress(text)) {
        StoreError::server(StoreError::Kind::BadAddress, text).reportTo(error);
        return false;
    }
    char* message = nullptr;
    // PQconninfoParse returns every option libpq knows, with a null val for each one the address
    // leaves out. When parsing fails, message holds libpq's explanation, which is released with
    // PQfreemem.
    PQconninfoOption* options = PQconninfoParse(text.toUtf8().constData(), &message);
    if (!options) {
        const QString why = message ? QString::fromUtf8(message).trimmed() : QString();
        PQfreemem(message);
        StoreError::server(StoreError::Kind::BadAddress, why).reportTo(error);
        return false;
    }
    ServerAddress address;
    bool hasPassword = false;
    // The option array ends at the entry whose keyword is null.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QByteArray keyword(o->keyword);
        if (keyword == "password") {
            hasPassword = true;
            continue;
        }
        address.m_options.append({keyword, QByteArray(o->val)});
    }
    PQconninfoFree(options);
    // The password has already been left out of the pairs, and out is not written on this path, so
    // a refused address leaves the caller's value untouched.
    if (hasPassword) {
        StoreError::server(
            StoreError::Kind::BadAddress,
            QStringLiteral("地址中不能写密码：连接时会询问密码，也可以写在 ~/.pgpass 中"))
            .reportTo(error);
        return false;
    }
    *out = address;
    return true;
}

ServerAddress ServerAddress::fromParts(const QString& host, const QString& port,
                                       const QString& database, const QString& user)
{
    ServerAddress address;
    // Blank fields add no pair, so libpq falls back to its own default: an empty port gives no
    // "port" pair at all.
    const auto add = [&address](const char* keyword, const QString& value) {
        if (!value.trimmed().isEmpty())
            address.m_options.append({QByteArray(keyword), value.trimmed().toUtf8()});
    };
    add("host", host);
    add("port", port);
    add("dbname", database);
    add("user", user);
    return address;
}

QString ServerAddress::value(const char* keyword) const
{
    for (const auto& o : m_options)
        if (o.first == keyword)
            return QString::fromUtf8(o.second);
    return {};
}

QString ServerAddress::text() const
{
    // Percent-encoding keeps '@', ':', '/' and similar characters inside a part from being read as
    // separators when parse reads the text back. For example, the socket folder "/tmp" is written
    // as "%2Ftmp".
    const auto encoded = [](const QString& part) {
        return QString::fromLatin1(QUrl::toPercentEncoding(part));
    };
    QString text = QStringLiteral("postgresql://");
    if (!user().isEmpty())
        text += encoded(user()) + QLatin1Char('@');
    text += encoded(host());
    if (!value("port").isEmpty())
        text += QLatin1Char(':') + encoded(value("port"));
    text += QLatin1Char('/') + encoded(database());
    QStringList rest;
    // Every option other than the four written into the authority and path becomes a query
    // parameter. For example, sslmode=require gives "?sslmode=require".
    for (const auto& [keyword, value] : m_options) {
        if (keyword == "host" || keyword == "port" || keyword == "dbname" || keyword == "user")
            continue;
        rest.append(encoded(QString::fromUtf8(keyword)) + QLatin1Char('=') +
                    encoded(QString::fromUtf8(value)));
    }
    if (!rest.isEmpty())
        text += QLatin1Char('?') + rest.join(QLatin1Char('&'));
    return text;
}

QString ServerAddress::display() const
{
    // Nothing is percent-encoded here, so this text is for showing to people and is not meant to
    // be parsed.
    QString text = QStringLiteral("postgresql://");
    if (!user().isEmpty())
        text += user() + QLatin1Char('@');
    QString host = this->host();
    // A socket folder stands for the machine itself.
    text +=
        host.startsWith(QLatin1Char('/')) || host.isEmpty() ? QStringLiteral("localhost") : host;
    if (!value("port").isEmpty())
        text += QLatin1Char(':') + value("port");
    text += QLatin1Char('/') + database();
    return text;
}
