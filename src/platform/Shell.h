#pragma once

#include <QUrl>

// The desktop shell: opens web addresses and files with their default program.
class Shell {
public:
    virtual ~Shell() = default;
    virtual bool open(const QUrl& url) = 0;
};
