#pragma once

#include "common/SettingsUi.h"

#include <QFrame>

// The settings page: database and backup, administrator options,
// the category tree with its panels, the dictionary and the version frame.
class SettingsPage : public QFrame {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr);
    const SettingsUi& ui() const { return m_ui; }

private:
    void buildDatabasePanel();
    void buildAdminPanel();
    void buildCategoryPanels();
    void buildDictionaryPanel();
    void buildVersionPanel();

    SettingsUi m_ui;
};
