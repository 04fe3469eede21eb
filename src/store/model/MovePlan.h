#pragma once

#include "store/model/Category.h"

#include <QList>

// The renumbering of a move among siblings: walking the siblings in their
// order, each takes its position as pid until the moved one is reached; it
// then changes places with its neighbour and the walk ends. Siblings after
// that keep their pid.
struct MovePlan {
    enum class Outcome { Moved, AtFirst, AtLast, NotFound };

    Outcome outcome = Outcome::NotFound;
    // The rows the walk numbers 1, 2, 3, ..., in their new order.
    QList<qint64> order;
    // The sibling the moved one changed places with (0 when none).
    qint64 neighbour = 0;

    // siblings: ids in their current order; up = true moves towards the first.
    static MovePlan make(const QList<qint64>& siblings, qint64 moved, bool up);
    static MovePlan make(const QList<Category>& siblings, qint64 moved, bool up);
    // The list with the entry at `position` exchanged with its neighbour before
    // (direction < 0) or after it (direction > 0); unchanged at either end.
    static QList<qint64> exchanged(QList<qint64> ids, int position, int direction);
};
