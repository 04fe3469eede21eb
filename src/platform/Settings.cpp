#include "platform/Settings.h"

#include "files/PrivateFiles.h"
#include "platform/PlatformLog.h"

#include <QFileInfo>
#include <QSettings>

const QString Settings::Application = QStringLiteral("岫澜收藏品管理系统");
const QString Settings::Section = QStringLiteral("SetLog");

Settings::Settings()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             Application, Application))
{
    // The user's own: the file is made 0600 before the first write, which
    // keeps that mode; one left readable by an older start is tightened.
    const QString file = m_settings->fileName();
    PrivateFiles::makeFolder(QFileInfo(file).absolutePath());
    PrivateFiles::createEmpty(file);
    PrivateFiles::tighten(file);
}

Settings::Settings(const QString& iniFile)
    : m_iniFile(iniFile), m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{
}

Settings::~Settings() = default;

QString Settings::value(const QString& key, const QString& defaultValue) const
{
    return m_settings->value(Section + QLatin1Char('/') + key, defaultValue).toString();
}

bool Settings::contains(const QString& key) const
{
    return m_settings->contains(Section + QLatin1Char('/') + key);
}

void Settings::setValue(const QString& key, const QString& value)
{
    m_settings->setValue(Section + QLatin1Char('/') + key, value);
}

void Settings::remove(const QString& key)
{
    m_settings->remove(Section + QLatin1Char('/') + key);
}

bool Settings::sync()
{
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return true;
    qCWarning(lcPlatform) << "settings not written to" << m_settings->fileName() << "status"
                          << m_settings->status();
    return false;
}

bool Settings::store(const QString& key, const QString& value)
{
    // An earlier failed write would still be reported: start from the file.
    if (m_settings->status() != QSettings::NoError)
        reopen();
    const QString full = Section + QLatin1Char('/') + key;
    const QVariant before = m_settings->value(full);
    m_settings->setValue(full, value);
    if (sync())
        return true;
    // Back to the old value first, so that no later write can carry the new one.
    if (before.isValid())
        m_settings->setValue(full, before);
    else
        m_settings->remove(full);
    reopen();
    return false;
}

void Settings::reopen()
{
    // QSettings keeps its first error; a fresh one reads the file as it is.
    m_settings.reset();
    if (m_iniFile.isEmpty())
        m_settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                 Application, Application);
    else
        m_settings = std::make_unique<QSettings>(m_iniFile, QSettings::IniFormat);
}

QString Settings::fileName() const
{
    return m_settings->fileName();
}
