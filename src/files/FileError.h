#pragma once

#include <QString>

// A failed file operation: what was being done, on which path, and the
// system's error number. The text a user reads is Chinese, with the
// system's own words in brackets after it.
class FileError {
public:
    enum class Operation {
        None,
        Open,
        Create,
        Read,
        Write,
        Sync,
        Rename,
        Remove,
        MakeFolder,
        SetPermissions,
        Inspect, // stat, a listing
    };

    FileError() = default;
    FileError(Operation operation, const QString& path, int errorNumber);
    // The same, with errno as it stands now.
    static FileError fromErrno(Operation operation, const QString& path);
    // path names something that is not a regular file (what, from FileKind::noun).
    static FileError notRegular(const QString& path, const QString& what);

    bool isError() const { return m_operation != Operation::None; }
    bool isNotRegular() const { return !m_what.isEmpty(); }
    Operation operation() const { return m_operation; }
    const QString& path() const { return m_path; }
    int errorNumber() const { return m_errno; }

    // What went wrong, without the path: "磁盘空间不足（No space left on device）".
    QString reason() const;
    // The operation, the path and the reason:
    // "无法写入文件“/a/b.csv”：磁盘空间不足（No space left on device）".
    QString description() const;

    // The Chinese description of a system error number with the system's
    // own text in brackets.
    static QString reasonText(int errorNumber);

    void reportTo(FileError* out) const
    {
        if (out)
            *out = *this;
    }

private:
    Operation m_operation = Operation::None;
    QString m_path;
    int m_errno = 0;
    QString m_what; // for a path that is not a regular file
};
