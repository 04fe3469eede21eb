/*
 * Produces the pid writes for moving one sibling up or down, working only from the ids in their
 * current order and touching no table.
 */
#include "categories/MovePlan.h"

MovePlan MovePlan::make(const QList<qint64>& siblings, qint64 moved, bool up)
{
    MovePlan plan;
    const qint64 count = siblings.size();
    for (qint64 i = 1; i <= count; ++i) {
        const qint64 id = siblings.at(i - 1);
        if (id != moved) {
            plan.pids.append({id, i});
            continue;
        }
        if (up && i == 1) {
            plan.pids.append({id, i});
            plan.outcome = Outcome::AtFirst;
            return plan;
        }
        if (!up && i >= count) {
            plan.pids.append({id, i});
            plan.outcome = Outcome::AtLast;
            return plan;
        }
        // Example: with siblings 10, 20, 30, moving 20 up writes (10, 2) and (20, 1). Moving 20
        // down writes (10, 1), (20, 3) and (30, 2). Rows after the swapped pair are not written.
        if (up) {
            // The previous sibling already holds i - 1.
            plan.neighbour = siblings.at(i - 2);
            plan.pids.last() = {plan.neighbour, i};
            plan.pids.append({id, i - 1});
        } else {
            plan.neighbour = siblings.at(i);
            plan.pids.append({id, i + 1});
            plan.pids.append({plan.neighbour, i});
        }
        plan.outcome = Outcome::Moved;
        return plan;
    }
    plan.outcome = Outcome::NotFound;
    return plan;
}
