#pragma once

#include <QObject>

// What the window is doing: browsing, adding or modifying an item (with the
// id of the item modified), or showing the settings page (also while the
// window loads).
class EditMode : public QObject {
    Q_OBJECT
public:
    enum Kind : qint16 { Browsing = 0, Adding = 1, Modifying = 2, Settings = 3 };

    explicit EditMode(QObject* parent = nullptr) : QObject(parent) {}

    Kind kind() const { return m_kind; }
    qint64 editedId() const { return m_editedId; }
    bool isBrowsing() const { return m_kind == Browsing; }
    bool isEditing() const { return m_kind == Adding || m_kind == Modifying; }

    void set(Kind kind, qint64 editedId = 0)
    {
        if (kind == m_kind && editedId == m_editedId)
            return;
        m_kind = kind;
        m_editedId = editedId;
        Q_EMIT changed(kind);
    }

Q_SIGNALS:
    void changed(EditMode::Kind kind);

private:
    Kind m_kind = Settings;
    qint64 m_editedId = 0;
};
