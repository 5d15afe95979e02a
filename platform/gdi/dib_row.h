// Device-independent bitmaps store their rows bottom up unless their header
// says otherwise; every unit that walks the rows of one asks this.
#pragma once

#include <cstddef>

namespace hs {

// The position in storage of row `y` counted from the top of a picture of
// `height` rows.
inline size_t DibRow(size_t y, size_t height, bool bottomUp) { return bottomUp ? height - 1 - y : y; }

}  // namespace hs
