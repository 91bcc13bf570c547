/*
 * Turns the entries shown and the entries wanted into TaskRowEdit steps. It trims the longest
 * common head and tail of tasks matched by identity, and reports replaced entries in those kept
 * rows as Change steps. The stretch between them becomes either one task moved up or down, or one
 * Remove of the old stretch and one Insert of the new.
 */
#include "src/features/tasks/views/task_row_edits.h"

namespace tl {

namespace {

bool sameTask(const TaskList::Entry& a, const TaskList::Entry& b)
{
    // Identity is the same entry or, failing that, the same id, so an updated copy of a task still
    // counts as the same row.
    return a == b || a->id == b->id;
}

// Change steps for rows kept in place whose entry was replaced.
void changes(QList<TaskRowEdit>& out, const QList<TaskList::Entry>& before, int bFrom,
    const QList<TaskList::Entry>& after, int aFrom, int n)
{
    for (int i = 0; i < n; ++i) {
        if (before[bFrom + i] != after[aFrom + i])
            out.append({TaskRowEdit::Kind::Change, aFrom + i, 1});
    }
}

} // namespace

QList<TaskRowEdit> taskRowEdits(const QList<TaskList::Entry>& before, const QList<TaskList::Entry>& after)
{
    using K = TaskRowEdit::Kind;
    const int nb = int(before.size());
    const int na = int(after.size());
    int head = 0;
    while (head < nb && head < na && sameTask(before[head], after[head]))
        ++head;
    // The tail is bounded by what the head left, so head and tail never claim the same row.
    int tail = 0;
    while (tail < nb - head && tail < na - head && sameTask(before[nb - 1 - tail], after[na - 1 - tail]))
        ++tail;
    const int mb = nb - head - tail; // middle lengths
    const int ma = na - head - tail;

    QList<TaskRowEdit> out;
    changes(out, before, 0, after, 0, head);
    const auto middleSame = [&](int bFrom, int aFrom, int n) {
        for (int i = 0; i < n; ++i) {
            if (!sameTask(before[bFrom + i], after[aFrom + i]))
                return false;
        }
        return true;
    };
    // Example: before A B C D, after A C D B gives head 1, tail 0 and a middle of 3; B now ends
    // the stretch and C D follow it, so the steps are Remove 1, any Change for C or D at 1 and 2,
    // then Insert 3.
    if (mb == ma && mb >= 2 && sameTask(before[head], after[head + ma - 1]) && middleSame(head + 1, head, mb - 1)) {
        // One task moved down: remove it at the top of the stretch, insert it at its end.
        out.append({K::Remove, head, 1});
        changes(out, before, head + 1, after, head, mb - 1);
        out.append({K::Insert, head + ma - 1, 1});
    } else if (mb == ma && mb >= 2 && sameTask(before[head + mb - 1], after[head])
        && middleSame(head, head + 1, mb - 1)) {
        // One task moved up.
        out.append({K::Remove, head + mb - 1, 1});
        out.append({K::Insert, head, 1});
        changes(out, before, head, after, head + 1, mb - 1);
    } else {
        if (mb > 0)
            out.append({K::Remove, head, mb});
        if (ma > 0)
            out.append({K::Insert, head, ma});
    }
    changes(out, before, nb - tail, after, na - tail, tail);
    return out;
}

} // namespace tl
