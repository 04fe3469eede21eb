/*
 * Decides whether this start is the first for a folder by trying a lock file named after the
 * program title, and links later starts to the first through a second file with the `.raise`
 * suffix in the same folder. The first start watches that file through onRaiseRequested, and a
 * later start rewrites it through requestRaise. Both sides build the path with raisePath, so they
 * meet only when given the same folder.
 */
#include "app/SingleInstance.h"

#include "app/AppLog.h"
#include "common/AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QStandardPaths>

SingleInstance::SingleInstance() : SingleInstance(defaultFolder()) {}

SingleInstance::SingleInstance(const QString& folder) : m_folder(folder)
{
    // Creates the folder first so the lock can be made even before any settings file exists there.
    QDir().mkpath(folder);
    m_lock = std::make_unique<FileLock>(folder + QLatin1Char('/') + AppInfo::title() +
                                        QStringLiteral(".lock"));
    const FileLock::Result result = m_lock->tryLock();
    if (result == FileLock::Result::Unavailable)
        qCWarning(lcApp) << "starting without the single-instance lock:" << m_lock->path()
                         << m_lock->errorString();
    // Only HeldElsewhere makes this a later start; when the lock cannot be made at all, this start
    // still acts as the first.
    m_first = result != FileLock::Result::HeldElsewhere;
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::raisePath() const
{
    return m_folder + QLatin1Char('/') + AppInfo::title() + QStringLiteral(".raise");
}

void SingleInstance::onRaiseRequested(std::function<void()> raise)
{
    const QString path = raisePath();
    QFile file(path);
    // The watcher needs an existing file, and an existing file keeps its content.
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.close();
    m_watcher = std::make_unique<QFileSystemWatcher>();
    if (!m_watcher->addPath(path)) {
        qCWarning(lcApp) << "a second start cannot bring this window to the front:" << path;
        return;
    }
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, m_watcher.get(),
                     [this, path, raise = std::move(raise)] {
                         QFile file(path);
                         // A removed file is made again, empty, and the watch is added back; that
                         // alone is not taken as a request, so only a change to an existing file
                         // calls raise.
                         const bool removed = !file.exists();
                         if (removed && file.open(QIODevice::WriteOnly))
                             file.close();
                         // A file replaced or removed drops out of the watch.
                         if (!m_watcher->files().contains(path))
                             m_watcher->addPath(path);
                         if (!removed)
                             raise();
                     });
}

void SingleInstance::requestRaise() const
{
    QFile file(raisePath());
    // Any change wakes the first; the content is only for a person looking.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
}

QString SingleInstance::defaultFolder()
{
    // Where the settings file lives (user scope, INI format).
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + AppInfo::title();
}
