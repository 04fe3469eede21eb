#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

// The named values under which a form keeps one control. Keys are compared
// without regard to case; the order of writing is kept.
class PropertyBag {
public:
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    // The stored value, or def when the key is missing.
    QVariant read(const QString& key, const QVariant& def = QVariant()) const;
    // Stores value; a value equal to def is left out (and an older entry
    // removed), as a form keeps only what differs from the defaults.
    void write(const QString& key, const QVariant& value, const QVariant& def);
    // Stores value always.
    void write(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void clear() { m_entries.clear(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    QStringList keys() const;

    // Typed reads. Stored text is accepted too ("0x8000000F", "True", "-1"),
    // since form descriptions hold text.
    qint64 readInt(const QString& key, qint64 def) const;
    quint32 readColor(const QString& key, quint32 def) const;
    bool readBool(const QString& key, bool def) const;
    QString readString(const QString& key, const QString& def = QString()) const;

    bool operator==(const PropertyBag& other) const;

private:
    qsizetype indexOf(const QString& key) const;

    QList<std::pair<QString, QVariant>> m_entries;
};
