#pragma once

#include "platform/Shell.h"

// Opens nothing: benchmarks never start another program.
class NullShell : public Shell {
public:
    bool open(const QUrl&) override { return true; }
};
