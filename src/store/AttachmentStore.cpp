#include "store/AttachmentStore.h"

#include "store/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcAttachmentStore, "xiulan.store.attachments", QtWarningMsg)

bool run(Database& db, const char* sql, QString* error)
{
    Statement s(db, QString::fromLatin1(sql));
    if (s.exec())
        return true;
    if (error)
        *error = s.error();
    return false;
}

// A free name beside the file, for the time between the move and the commit.
QString asideName(const QString& filePath)
{
    const QFileInfo info(filePath);
    const QString base = info.absolutePath() + QStringLiteral("/.") + info.fileName();
    QString name = base + QStringLiteral(".removing");
    for (int k = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++k)
        name = base + QStringLiteral(".removing%1").arg(k);
    return name;
}

} // namespace

namespace AttachmentStore {

QString without(const QString& fj, const QString& name)
{
    QString out = QStringLiteral("|");
    for (const QString& piece : fj.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        if (piece != name)
            out += piece + QLatin1Char('|');
    }
    return out;
}

bool removeStored(Database& db, qint64 itemId, const QString& storedName, const QString& filePath,
                  QString* newFj, QString* error)
{
    if (!run(db, "BEGIN IMMEDIATE", error))
        return false;
    auto fail = [&db](QString* error, const QString& description) {
        if (error && !description.isEmpty())
            *error = description;
        run(db, "ROLLBACK", nullptr);
        return false;
    };

    Statement read(db, QStringLiteral("SELECT fj FROM cp WHERE id=?"));
    read.bind(1, itemId);
    if (!read.next()) {
        return fail(error, read.error().isEmpty()
                               ? QStringLiteral("该藏品数据已经不存在（数据库ID:%1）").arg(itemId)
                               : read.error());
    }
    const QString fj = without(read.text(0), storedName);
    read.reset();

    Statement write(db, QStringLiteral("UPDATE cp SET fj=? WHERE id=?"));
    write.bind(1, fj);
    write.bind(2, itemId);
    if (!write.exec())
        return fail(error, write.error());

    const QString aside = asideName(filePath);
    QFile file(filePath);
    if (!file.rename(aside))
        return fail(error, file.errorString());

    QString commitError;
    if (!run(db, "COMMIT", &commitError)) {
        if (!QFile::rename(aside, filePath))
            qCWarning(lcAttachmentStore) << "could not put back" << filePath << "from" << aside;
        return fail(error, commitError);
    }
    if (!QFile::remove(aside))
        qCWarning(lcAttachmentStore) << "removed attachment left behind as" << aside;
    if (newFj)
        *newFj = fj;
    return true;
}

} // namespace AttachmentStore
