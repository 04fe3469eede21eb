#pragma once

#include <QString>
#include <QStringList>

// An item's attachment list as stored in fj: "|" alone for none, else every
// stored name followed by "|" ("|202612\a.jpg|202612\b.pdf|").
class AttachmentList {
public:
    AttachmentList() = default;
    explicit AttachmentList(QStringList entries) : m_entries(std::move(entries)) {}

    // The non-empty names between "|".
    static AttachmentList parse(const QString& fj)
    {
        return AttachmentList(fj.split(Separator, Qt::SkipEmptyParts));
    }
    // The stored form.
    QString text() const
    {
        QString fj(Separator);
        for (const QString& entry : m_entries)
            fj += entry + Separator;
        return fj;
    }

    const QStringList& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    void append(const QString& entry) { m_entries.append(entry); }
    // Without every occurrence of name.
    AttachmentList without(const QString& name) const
    {
        QStringList kept = m_entries;
        kept.removeAll(name);
        return AttachmentList(kept);
    }

    static constexpr QChar Separator = u'|';

private:
    QStringList m_entries;
};
