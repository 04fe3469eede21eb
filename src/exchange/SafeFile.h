#pragma once

#include <QSaveFile>

// A file written under a temporary name beside its target and renamed over
// it only when commit() succeeds: a failed or cancelled write leaves the old
// file (or none) as it was. commit() flushes the data to disk first.
class SafeFile {
public:
    explicit SafeFile(const QString& path);
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    bool open(QString* error);
    QIODevice* device() { return &m_file; }
    bool commit(QString* error);
    // Drops what was written; the target stays as it was.
    void discard();

private:
    QString m_path;
    QSaveFile m_file;
};
