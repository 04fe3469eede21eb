#pragma once

#include <QString>

#include <memory>

class QSettings;

// The per-user settings store: INI file under the program title, section
// "SetLog". Every value is text.
class Settings {
public:
    static const QString Application;
    static const QString Section;

    Settings();
    // A store in an explicit file (tests, tools).
    explicit Settings(const QString& iniFile);
    ~Settings();

    QString value(const QString& key, const QString& defaultValue = QString()) const;
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QString& value);
    void remove(const QString& key);
    // Writes the changes to the file; false when they could not be written.
    bool sync();
    QString fileName() const;

private:
    std::unique_ptr<QSettings> m_settings;
};
