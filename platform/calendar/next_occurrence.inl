// The next-occurrence lookup, for any record with a start and an end (the
// occurrences of one calendar, or of several merged).
#pragma once

#include <algorithm>

namespace hs {

template <class Occurrence>
NextOccurrence FindNextOccurrence(const std::vector<Occurrence>& occurrences, int64_t longest, int64_t now) {
    NextOccurrence next;
    const int64_t reach = std::max<int64_t>(longest, 0);
    auto startingFrom = [&](int64_t t) {
        return std::lower_bound(occurrences.begin(), occurrences.end(), t,
                                [](const Occurrence& o, int64_t at) { return o.start < at; });
    };
    // Nothing that starts before now - longest can still be under way; the
    // first one not ended from there on starts first.
    for (auto it = startingFrom(now - reach); it != occurrences.end(); ++it) {
        if (OccurrenceEnded(it->start, it->end, now)) continue;
        next.index = it - occurrences.begin();
        break;
    }
    if (next.index < 0) return next;
    const Occurrence& chosen = occurrences[static_cast<size_t>(next.index)];
    // One of no length shares the moment of its start.
    const int64_t chosenEnd = std::max(chosen.end, chosen.start + 1);
    for (auto it = startingFrom(chosen.start - reach); it != occurrences.end() && it->start < chosenEnd; ++it) {
        if (it - occurrences.begin() == next.index) continue;
        if (std::max(it->end, it->start + 1) > chosen.start) ++next.overlapping;
    }
    return next;
}

}  // namespace hs
