#include "app/SingleInstance.h"

#include "app/AppInfo.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcInstance, "xiulan.app.instance")

SingleInstance::SingleInstance() : SingleInstance(defaultFolder()) {}

SingleInstance::SingleInstance(const QString& folder)
{
    QDir().mkpath(folder);
    m_lock = std::make_unique<FileLock>(folder + QLatin1Char('/') + AppInfo::title() +
                                        QStringLiteral(".lock"));
    const FileLock::Result result = m_lock->tryLock();
    if (result == FileLock::Result::Unavailable)
        qCWarning(lcInstance) << "starting without the single-instance lock:" << m_lock->path()
                              << m_lock->errorString();
    m_first = result != FileLock::Result::HeldElsewhere;
}

QString SingleInstance::defaultFolder()
{
    // Where the settings file lives (user scope, INI format).
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + AppInfo::title();
}
