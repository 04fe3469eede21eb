/*
 * Plans moving one category up or down among its siblings. The plan records the outcome, the
 * neighbour swapped with and, for a move, the new order cut off just past both exchanged
 * positions; an upward move from index 2 keeps three entries.
 */
#include "store/MovePlan.h"

#include "store/CategoryTable.h"

MovePlan MovePlan::make(const QList<qint64>& siblings, qint64 moved, bool up)
{
    MovePlan plan;
    const qsizetype at = siblings.indexOf(moved);
    if (at < 0) {
        // Gone meanwhile: every sibling is walked.
        plan.outcome = Outcome::NotFound;
        plan.order = siblings;
    } else if (up && at == 0) {
        plan.outcome = Outcome::AtFirst;
        plan.order = siblings.mid(0, 1);
    } else if (!up && at == siblings.size() - 1) {
        plan.outcome = Outcome::AtLast;
        plan.order = siblings;
    } else {
        plan.outcome = Outcome::Moved;
        plan.neighbour = siblings.at(up ? at - 1 : at + 1);
        plan.order =
            CategoryTable::exchanged(siblings, int(at), up ? -1 : 1).mid(0, up ? at + 1 : at + 2);
    }
    return plan;
}
