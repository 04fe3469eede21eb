#pragma once

#include "platform/Shell.h"

#include <QList>

// Records the addresses the program asks the desktop to open.
class RecordingShell : public Shell {
public:
    bool open(const QUrl& url) override
    {
        m_opened.append(url);
        return true;
    }
    const QList<QUrl>& opened() const { return m_opened; }

private:
    QList<QUrl> m_opened;
};
