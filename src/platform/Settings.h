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
    // Writes pending changes; false when the file could not be written.
    bool sync();
    // Sets one value and writes it at once. When the file cannot be written
    // it returns false and the store reads again what the file holds, so the
    // value in force stays the old one.
    bool store(const QString& key, const QString& value);
    QString fileName() const;

private:
    void reopen();

    QString m_iniFile; // empty: the user's settings file
    std::unique_ptr<QSettings> m_settings;
};
