#pragma once

#include <QString>

// A checked copy of a collection database that replaces a file only when it
// is sound. The engine's online backup makes a consistent snapshot (with the
// transactions still in a -wal file) into a temporary file beside the
// target; the copy must pass "PRAGMA quick_check" and is flushed to disk,
// given the permissions of the file it replaces and only then renamed over
// the target. A failure leaves the target as it was.
class DatabaseCopy {
public:
    DatabaseCopy(const QString& source, const QString& target);
    // Removes a temporary copy that never replaced the target.
    ~DatabaseCopy();
    DatabaseCopy(const DatabaseCopy&) = delete;
    DatabaseCopy& operator=(const DatabaseCopy&) = delete;

    // Makes and checks the temporary copy; the target is not touched yet.
    bool make(QString* error);
    // Renames the checked copy over the target and flushes the folder.
    bool replaceTarget(QString* error);

    // make() and replaceTarget() in one.
    static bool copy(const QString& source, const QString& target, QString* error);

    QString temporaryPath() const { return m_temp; }

private:
    void removeTemporary();

    QString m_source;
    QString m_target;
    QString m_temp;
    bool m_made = false;
};
