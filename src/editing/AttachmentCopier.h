#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// Copies the files chosen while editing into the month folder of the
// attachment folder under their stored names, and takes them away again when
// the save they belong to fails.
class AttachmentCopier {
public:
    static constexpr int NamePartLength = 200;   // characters of the source name kept
    static constexpr int MaxFileNameBytes = 255; // the file system's limit

    AttachmentCopier(const QString& dataPath, const QDate& date, qint64 itemId);
    ~AttachmentCopier() = default;
    AttachmentCopier(const AttachmentCopier&) = delete;
    AttachmentCopier& operator=(const AttachmentCopier&) = delete;

    // The end of the source file's name, at most 200 characters, with "|",
    // ":" and "\" replaced; empty when the path names no file.
    static QString namePart(const QString& sourcePath);
    // "<id>_<part>" for k 0, else "<id>_<k>_<part>", the part shortened at its
    // front until the name fits the file system's limit.
    static QString fileName(qint64 id, int k, const QString& namePart);

    // Copies one source file; true with its stored name ("YYYYMM\<name>").
    // A failed copy leaves nothing behind.
    bool copy(const QString& sourcePath, QString* storedName, QString* error = nullptr);
    // The files copied so far reach the disk, with their folder entries.
    bool flush(QString* error = nullptr);
    // Deletes every file this copier made.
    void removeCopies();
    const QStringList& copies() const { return m_copies; }

private:
    bool copyInto(const QString& sourcePath, const QString& target, bool* nameTaken,
                  QString* error);

    QString m_dataPath;
    QDate m_date;
    qint64 m_itemId;
    QStringList m_copies; // full paths
};
