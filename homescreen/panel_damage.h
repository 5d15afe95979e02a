// What a panel is asked to refresh, frame after frame: the rectangles that
// changed since the last frame it took, merged, aligned to the panel's
// boundaries, and a full refresh on a budget (every N frames, or when most
// of the panel changed anyway), against the ghosting that partial
// refreshes leave behind on e-paper.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace homescreen {

struct RefreshBudget {
    int fullEvery = 0;           // every Nth frame is a full refresh; 0: only new pictures
    int fullAbovePercent = 100;  // a full refresh when more than this share of the panel changed
    int align = 1;               // rectangle edges on multiples of this many pixels
};

// One frame's refresh: panel pixels, after rotation.
struct FrameDamage {
    uint64_t number = 0;  // 0 for the first frame
    bool full = false;
    std::vector<RECT> rects;  // a full refresh: the whole panel
};

class DamageSchedule {
public:
    explicit DamageSchedule(const RefreshBudget& budget) : m_budget(budget) {}

    // Changed rectangles of the panel; `whole`: the whole picture is new (the
    // first, a new layout or size), which is always a full refresh.
    void Add(const std::vector<RECT>& rects, bool whole);
    bool Pending() const { return m_whole || !m_rects.empty(); }
    // The next frame's refresh of a panel of this size; nothing is pending
    // after it.
    FrameDamage Take(int panelWidth, int panelHeight);
    // The frame did not reach the panel: its rectangles come with the next
    // one, and its number is taken again.
    void GiveBack(const FrameDamage& frame);

private:
    RefreshBudget m_budget;
    std::vector<RECT> m_rects;
    bool m_whole = false;
    uint64_t m_next = 0;
    int m_partialsInARow = 0;
};

// Rectangles that overlap or touch joined into their bounding boxes, until
// none does; the empty ones dropped.
std::vector<RECT> MergeRects(std::vector<RECT> rects);

// {"x":X,"y":Y,"w":W,"h":H}
std::string RectJson(const RECT& rect);
// X,Y,W,H: a frame command's argument.
std::string RectArgument(const RECT& rect);

}  // namespace homescreen
