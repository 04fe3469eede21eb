#pragma once

#include <QString>
#include <QStringList>

class Settings;

// Which target (an ImportFields key) each column of a file goes to.
class ImportMapping {
public:
    ImportMapping() = default;
    explicit ImportMapping(const QStringList& keys) : m_keys(keys) {}

    // Matched from the header: a caption first, then the field's other names,
    // then the most similar text; a target is given to one column only.
    static ImportMapping guess(const QStringList& header);
    // The mapping last used for exactly this header, if any.
    static bool remembered(Settings& settings, const QStringList& header, ImportMapping* out);
    static void remember(Settings& settings, const QStringList& header,
                         const ImportMapping& mapping);
    // A mapping file: one line per column, "列标题=字段" (a caption of
    // ImportFields, or 不导入), UTF-8; columns it does not name are guessed.
    // False with a Chinese reason for a line that names no column or target.
    static bool readFile(const QString& path, const QStringList& header, ImportMapping* out,
                         QString* error);

    int columnCount() const { return int(m_keys.size()); }
    QString key(int column) const { return m_keys.value(column); }
    void setKey(int column, const QString& key);
    // The first column going to key, -1 when none.
    int column(const QString& key) const;
    bool has(const QString& key) const { return column(key) >= 0; }
    const QStringList& keys() const { return m_keys; }

    // What keeps the mapping from being used, in Chinese; empty when it can
    // be: two columns on one target, a category path beside level columns,
    // nothing mapped at all.
    QString problem() const;

    bool operator==(const ImportMapping&) const = default;

private:
    QStringList m_keys;
};
