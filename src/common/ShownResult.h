#pragma once

#include <QVector>

class StoreError;
struct Item;

// The search result on show, as the handlers that work on it see it without
// knowing who searched: the editor, the exports and later views.
class ShownResult {
public:
    virtual ~ShownResult() = default;
    // A result is on show (and is not empty).
    virtual bool isShown() const = 0;
    // The item on show (id 0 when none was read).
    virtual const Item& current() const = 0;
    // Its ids in order; empty with the error when they could not be read.
    virtual QVector<qint64> ids(StoreError* error) = 0;
    // Nothing is on show any more (an item is added or modified).
    virtual void withdraw() = 0;
};
