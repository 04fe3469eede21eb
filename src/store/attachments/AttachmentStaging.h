#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Database;

// The files of one save on their way into the attachment folder. Each is
// copied into a folder of this save under "<attachment folder>/.staging"
// first, where no month folder shows it, and moved to its month folder only
// after the save's commit. A list written just before the commit (the
// manifest: the item and where each file goes) lets the next start tell a
// killed save that committed (finish its moves) from one that did not
// (remove its files). Files only: the caller writes the rows.
//
// stage() may run on a worker thread; the rest runs where the object lives.
class AttachmentStaging {
public:
    // What a path chosen as an attachment is, its links followed.
    enum class SourceKind { Regular, Missing, Folder, Pipe, Device, Socket, LinkLoop, Unreadable };

    struct Error {
        enum class Kind {
            None,
            Source,    // the source is missing or no ordinary file (see source)
            Read,      // reading the source failed
            Write,     // writing the staged copy, the manifest or a folder failed
            Move,      // a staged file could not be moved into its month folder
            NameTaken, // the stored name was taken by another file meanwhile
            Cancelled, // the progress function asked to stop
        };
        Kind kind = Kind::None;
        SourceKind source = SourceKind::Regular;
        QString path;
        int systemError = 0;

        bool isError() const { return kind != Kind::None; }
        // A Chinese description, the system's words in brackets.
        QString description() const;
    };

    // Bytes of the current source copied so far; false asks to stop.
    using Progress = std::function<bool(qint64 bytes)>;

    // A file placed by place(), or one that could not be.
    struct Placement {
        QString storedName; // "YYYYMM\name"
        Error error;        // None when the file is in place
    };

    struct SweepResult {
        int removed = 0;        // files of saves that never committed
        int placed = 0;         // files of committed saves moved into place
        QStringList leftBehind; // paths that could not be cleared
    };

    static constexpr const char* FolderName = ".staging";

    explicit AttachmentStaging(const QString& attachmentFolder);
    // Removes whatever was not placed.
    ~AttachmentStaging();
    AttachmentStaging(const AttachmentStaging&) = delete;
    AttachmentStaging& operator=(const AttachmentStaging&) = delete;

    static SourceKind sourceKind(const QString& path, int* systemError = nullptr);

    // Copies source into this save's folder and brings it to disk; returns
    // the staged file's number, -1 on failure (nothing of it stays). A pipe,
    // a device or a looping link is refused before it is read, so it never blocks.
    int stage(const QString& sourcePath, const Progress& progress, Error* error);
    int stagedCount() const { return int(m_files.size()); }
    // Where staged file number index lies until it is placed.
    QString stagedPath(int index) const { return m_files.value(index).staged; }

    // True when no file lies at "<month>/<fileName>" and no staged file is
    // planned there.
    bool isFree(const QString& month, const QString& fileName) const;
    // Where staged file number index goes; a staged file without a target is
    // removed, never placed.
    void setTarget(int index, const QString& month, const QString& fileName);
    // The stored name ("YYYYMM\name") of a staged file, empty without a target.
    QString storedName(int index) const;

    // Before the commit: makes the month folders and writes the manifest
    // naming itemId, all brought to disk.
    bool prepare(qint64 itemId, Error* error);
    // After the commit: moves each staged file with a target into place,
    // never over another file. A file that cannot be moved stays staged with
    // the manifest, so the next start's sweep tries again.
    QList<Placement> place();
    // Removes every staged file and the manifest (a save that failed).
    void discard();

    // What killed saves left under attachmentFolder: a save whose manifest's
    // item names the file in its stored list committed, and the file is moved
    // into place; any other file is removed. Run while no save runs (at start,
    // with the collection held).
    static SweepResult sweep(Database& db, const QString& attachmentFolder);

private:
    struct File {
        QString staged; // full path
        QString month;  // "YYYYMM", empty without a target
        QString name;
    };
    bool ensureFolder(Error* error);
    QString targetPath(const File& file) const;

    QString m_attachmentFolder;
    QString m_folder; // this save's folder, empty until the first stage()
    QList<File> m_files;
    bool m_prepared = false;
};
