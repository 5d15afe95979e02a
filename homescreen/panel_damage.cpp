/*
 * Collects changed rectangles between frames and turns them into one partial or full refresh. Add
 * gathers, Take aligns, merges, decides and clears, and GiveBack undoes the latest Take, so it has
 * to come before another one. The two formatters write right and bottom edges as width and height.
 */
#include "homescreen/panel_damage.h"

#include <algorithm>

#include "homescreen/panel_frame.h"

namespace homescreen {
namespace {

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Right and bottom are exclusive, so `<=` also joins neighbours that share just an edge or a
// corner: x 0..8 and 8..16 become 0..16.
bool OverlapOrTouch(const RECT& a, const RECT& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

int64_t Area(const RECT& r) { return int64_t(r.right - r.left) * int64_t(r.bottom - r.top); }

}  // namespace

std::vector<RECT> MergeRects(std::vector<RECT> rects) {
    // Empty rectangles go first, since joining one would stretch a bounding box over unchanged
    // pixels.
    rects.erase(std::remove_if(rects.begin(), rects.end(), Empty), rects.end());
    // Each join restarts the scan, because the grown box may now reach a rectangle that was
    // already passed over.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < rects.size() && !joined; ++i) {
            for (size_t j = i + 1; j < rects.size(); ++j) {
                if (!OverlapOrTouch(rects[i], rects[j])) continue;
                RECT& a = rects[i];
                const RECT& b = rects[j];
                a = RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                         std::max(a.bottom, b.bottom)};
                rects.erase(rects.begin() + static_cast<long>(j));
                joined = true;
                break;
            }
        }
    }
    // Top to bottom, as a panel is refreshed.
    std::sort(rects.begin(), rects.end(),
              [](const RECT& a, const RECT& b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
    return rects;
}

void DamageSchedule::Add(const std::vector<RECT>& rects, bool whole) {
    if (whole) {
        m_whole = true;
        m_rects.clear();
        return;
    }
    if (m_whole) return;
    m_rects.insert(m_rects.end(), rects.begin(), rects.end());
}

FrameDamage DamageSchedule::Take(int panelWidth, int panelHeight) {
    FrameDamage frame;
    frame.number = m_next++;
    std::vector<RECT> aligned;
    // Aligning comes before merging because it can create overlaps: with align 8, x 0..3 and 5..9
    // become 0..8 and 0..16.
    for (const RECT& r : m_rects) aligned.push_back(AlignRect(r, m_budget.align, panelWidth, panelHeight));
    frame.rects = MergeRects(std::move(aligned));
    int64_t changed = 0;
    // Merged rectangles are disjoint, so no pixel is counted twice.
    for (const RECT& r : frame.rects) changed += Area(r);
    const int64_t panel = int64_t(panelWidth) * panelHeight;
    // With fullEvery 3, two partial frames pass and the third is full. The share must be exceeded,
    // so fullAbovePercent 100 never forces a full refresh.
    frame.full = m_whole || (m_budget.fullEvery > 0 && m_partialsInARow + 1 >= m_budget.fullEvery) ||
                 (panel > 0 && changed * 100 > panel * m_budget.fullAbovePercent);
    if (frame.full) frame.rects = {RECT{0, 0, panelWidth, panelHeight}};
    m_partialsInARow = frame.full ? 0 : m_partialsInARow + 1;
    m_rects.clear();
    m_whole = false;
    return frame;
}

void DamageSchedule::GiveBack(const FrameDamage& frame) {
    m_next = frame.number;
    if (frame.full)
        m_whole = true;
    else
        m_rects.insert(m_rects.end(), frame.rects.begin(), frame.rects.end());
    // The count of partial frames in a row goes back to where it was.
    if (!frame.full && m_partialsInARow > 0) --m_partialsInARow;
}

std::string RectJson(const RECT& r) {
    return "{\"x\":" + std::to_string(r.left) + ",\"y\":" + std::to_string(r.top) +
           ",\"w\":" + std::to_string(r.right - r.left) + ",\"h\":" + std::to_string(r.bottom - r.top) + "}";
}

std::string RectArgument(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," +
           std::to_string(r.bottom - r.top);
}

}  // namespace homescreen
