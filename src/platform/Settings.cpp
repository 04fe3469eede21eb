#include "platform/Settings.h"

#include "platform/PlatformLog.h"

#include <QSettings>

const QString Settings::Application = QStringLiteral("岫澜收藏品管理系统");
const QString Settings::Section = QStringLiteral("SetLog");

Settings::Settings()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             Application, Application))
{
}

Settings::Settings(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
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

QString Settings::fileName() const
{
    return m_settings->fileName();
}
