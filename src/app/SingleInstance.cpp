#include "app/SingleInstance.h"

#include "app/AppLog.h"
#include "common/AppInfo.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>

SingleInstance::SingleInstance() : SingleInstance(defaultFolder()) {}

SingleInstance::SingleInstance(const QString& folder)
{
    QDir().mkpath(folder);
    m_lock = std::make_unique<FileLock>(folder + QLatin1Char('/') + AppInfo::title() +
                                        QStringLiteral(".lock"));
    const FileLock::Result result = m_lock->tryLock();
    if (result == FileLock::Result::Unavailable)
        qCWarning(lcApp) << "starting without the single-instance lock:" << m_lock->path()
                         << m_lock->errorString();
    m_first = result != FileLock::Result::HeldElsewhere;
}

QString SingleInstance::defaultFolder()
{
    // Where the settings file lives (user scope, INI format).
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + AppInfo::title();
}
