#pragma once

#include <QList>

#include <utility>

namespace tl {

// Stable bottom-up merge sort by a three-way comparator (negative: a first). Well defined for
// comparators that are not strict weak orders (the chat-list and tag orders are not in every
// case): every element is compared only with neighbours being merged and none is lost.
template <typename T, typename Compare>
void mergeSort(QList<T>& list, Compare compare)
{
    const qsizetype n = list.size();
    if (n < 2)
        return;
    QList<T> buffer(list);
    // Bottom-up runs: width 1, 2, 4 … merged alternately between list and buffer.
    QList<T>* from = &list;
    QList<T>* to = &buffer;
    for (qsizetype width = 1; width < n; width *= 2) {
        for (qsizetype lo = 0; lo < n; lo += 2 * width) {
            const qsizetype mid = std::min(lo + width, n);
            const qsizetype hi = std::min(lo + 2 * width, n);
            qsizetype i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // Take from the right only when it strictly comes first: equal keeps order.
                if (compare((*from)[j], (*from)[i]) < 0)
                    (*to)[k++] = (*from)[j++];
                else
                    (*to)[k++] = (*from)[i++];
            }
            while (i < mid)
                (*to)[k++] = (*from)[i++];
            while (j < hi)
                (*to)[k++] = (*from)[j++];
        }
        std::swap(from, to);
    }
    if (from != &list)
        list = std::move(*from);
}

} // namespace tl
