/*
 * Keeps a control's stored values as an ordered list of pairs, searched linearly with
 * case-insensitive keys. A write to an existing key replaces the value in place, so the first
 * spelling of a key and its position are kept. The typed reads go through toInteger, which accepts
 * text, booleans and numbers, and fall back to def on any failure.
 */
#include "controls/PropertyBag.h"

namespace {

bool toInteger(const QVariant& v, qint64* out)
{
    bool ok = false;
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        // "True" reads as -1 and "False" as 0, the same values a stored Bool gives below, so
        // readBool treats text and booleans alike.
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
            *out = -1;
            return true;
        }
        if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
            *out = 0;
            return true;
        }
        *out = text.toLongLong(&ok, 0); // 0x prefix reads hexadecimal
        // Text above the signed 64-bit range parses unsigned and wraps, e.g. "0xFFFFFFFFFFFFFFFF"
        // becomes -1.
        if (!ok)
            *out = qint64(text.toULongLong(&ok, 0));
        return ok;
    }
    if (v.typeId() == QMetaType::Bool) {
        *out = v.toBool() ? -1 : 0;
        return true;
    }
    *out = v.toLongLong(&ok);
    return ok;
}

} // namespace

qsizetype PropertyBag::indexOf(const QString& key) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).first.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant PropertyBag::read(const QString& key, const QVariant& def) const
{
    const qsizetype i = indexOf(key);
    return i < 0 ? def : m_entries.at(i).second;
}

void PropertyBag::write(const QString& key, const QVariant& value, const QVariant& def)
{
    if (value == def) {
        remove(key);
        return;
    }
    write(key, value);
}

void PropertyBag::write(const QString& key, const QVariant& value)
{
    const qsizetype i = indexOf(key);
    if (i >= 0) {
        m_entries[i].second = value;
        return;
    }
    m_entries.append({key, value});
}

void PropertyBag::remove(const QString& key)
{
    const qsizetype i = indexOf(key);
    if (i >= 0)
        m_entries.removeAt(i);
}

QStringList PropertyBag::keys() const
{
    QStringList list;
    list.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        list.append(entry.first);
    return list;
}

qint64 PropertyBag::readInt(const QString& key, qint64 def) const
{
    const qsizetype i = indexOf(key);
    qint64 value = 0;
    if (i < 0 || !toInteger(m_entries.at(i).second, &value))
        return def;
    return value;
}

quint32 PropertyBag::readColor(const QString& key, quint32 def) const
{
    // Keeps the low 32 bits, so a stored -1 or "True" reads as 0xFFFFFFFF.
    return quint32(readInt(key, qint64(def)));
}

bool PropertyBag::readBool(const QString& key, bool def) const
{
    // Any nonzero integer, e.g. "5", reads as true.
    return readInt(key, def ? -1 : 0) != 0;
}

QString PropertyBag::readString(const QString& key, const QString& def) const
{
    const qsizetype i = indexOf(key);
    return i < 0 ? def : m_entries.at(i).second.toString();
}

bool PropertyBag::operator==(const PropertyBag& other) const
{
    if (m_entries.size() != other.m_entries.size())
        return false;
    for (const auto& entry : m_entries) {
        // Lookups ignore case and order. Since write never stores a key twice, equal sizes plus
        // this one-way check cover both bags.
        if (!other.contains(entry.first) || other.read(entry.first) != entry.second)
            return false;
    }
    return true;
}
