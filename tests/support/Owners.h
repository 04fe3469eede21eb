#pragma once

#include "admin/LoginState.h"
#include "browse/SearchResults.h"
#include "common/AccessGate.h"
#include "common/EditMode.h"
#include "store/collection/Collection.h"

#include <QSignalSpy>

// The owners of the window's state without a window, for a handler built
// alone: the collection, the result on show, the mode and an open gate.
struct Owners {
    Collection collection;
    SearchResults results{collection};
    EditMode mode;
    LoginState login;

    struct OpenGate : AccessGate {
        bool pass() override { return true; }
    } gate;

    bool open(const QString& path)
    {
        StoreError error;
        return collection.open(path, &error);
    }
};
