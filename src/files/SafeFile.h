#pragma once

#include "files/FileError.h"
#include "files/TemporaryFile.h"

#include <QByteArray>
#include <QIODevice>

// A file written under a temporary name beside its target and renamed over
// it only when commit() succeeds: a failed or cancelled write leaves the old
// file (or none) as it was. commit() flushes the data to disk first and
// keeps the permissions of the file it replaces. Opening also removes what
// earlier writes that were killed left in that folder. A failure is kept as
// a FileError (error()).
class SafeFile : public QIODevice {
    Q_OBJECT
public:
    explicit SafeFile(const QString& path, QObject* parent = nullptr);
    ~SafeFile() override;

    // Opens for writing; a folder, FIFO or device at path is never replaced.
    bool open(FileError* error);
    bool commit(FileError* error);
    // Drops what was written; the target stays as it was.
    void discard();

    // The whole of bytes as the file at path, or the target as it was.
    static bool writeWhole(const QString& path, const QByteArray& bytes, FileError* error);

    // The first failure of a write (a full disk, ...), or of open or commit.
    const FileError& error() const { return m_error; }
    // Where the temporary file is while it is written.
    QString temporaryPath() const { return m_temp.path(); }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool fail(const FileError& error, FileError* out);
    bool flushBuffer();

    QString m_path;
    TemporaryFile m_temp;
    QByteArray m_buffer;
    FileError m_error;
};
