/*
 * The Shell the program uses, which hands each address to the desktop.
 */
#pragma once

#include "platform/Shell.h"

class DesktopShell : public Shell {
public:
    bool open(const QUrl& url) override;
};
