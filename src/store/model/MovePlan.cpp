/*
 * Works out which siblings a move renumbers and in what order, on ids alone; the Category overload
 * only collects the ids.
 */
#include "store/model/MovePlan.h"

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
        // Only the first sibling is walked: it keeps its place and the walk ends on it.
        plan.order = siblings.mid(0, 1);
    } else if (!up && at == siblings.size() - 1) {
        plan.outcome = Outcome::AtLast;
        plan.order = siblings;
    } else {
        plan.outcome = Outcome::Moved;
        plan.neighbour = siblings.at(up ? at - 1 : at + 1);
        // The walk stops at the swapped pair. For [7, 8, 9], moving 9 up gives [7, 9, 8]. Moving 7
        // down gives [8, 7], and 9 keeps its pid.
        plan.order = exchanged(siblings, int(at), up ? -1 : 1).mid(0, up ? at + 1 : at + 2);
    }
    return plan;
}

MovePlan MovePlan::make(const QList<Category>& siblings, qint64 moved, bool up)
{
    QList<qint64> ids;
    ids.reserve(siblings.size());
    for (const Category& c : siblings)
        ids.append(c.id);
    return make(ids, moved, up);
}

QList<qint64> MovePlan::exchanged(QList<qint64> ids, int position, int direction)
{
    const int other = position + (direction < 0 ? -1 : 1);
    if (direction == 0 || position < 0 || position >= ids.size() || other < 0 ||
        other >= ids.size())
        return ids;
    ids.swapItemsAt(position, other);
    return ids;
}
