#pragma once

#include <QList>
#include <QPair>

// The renumbering of a move among siblings: walking the siblings in their
// order, each gets its position as pid until the moved one is reached; it then
// changes places with its neighbour and the walk ends.
struct MovePlan {
    enum class Outcome { Moved, AtFirst, AtLast, NotFound };

    Outcome outcome = Outcome::NotFound;
    // (id, new pid) for every row the walk writes.
    QList<QPair<qint64, qint64>> pids;
    // The sibling the moved one changed places with (0 when none).
    qint64 neighbour = 0;

    // siblings: ids in their current order; up = true moves towards the first.
    static MovePlan make(const QList<qint64>& siblings, qint64 moved, bool up);
};
