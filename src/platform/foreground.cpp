/*
 * Finds a window's monitor by comparing the areas of overlap.
 */
#include "platform/foreground.h"

#include <algorithm>

namespace tirvane_lib::platform {

std::optional<Rect> monitor_of(const Rect& rect, const std::vector<Rect>& monitors) {
  std::optional<Rect> best;
  std::int64_t best_area = 0;
  for (const Rect& m : monitors) {
    const std::int64_t w = std::min(rect.right, m.right) - std::max(rect.left, m.left);
    const std::int64_t h = std::min(rect.bottom, m.bottom) - std::max(rect.top, m.top);
    if (w <= 0 || h <= 0) continue;
    // Strictly greater, so on equal areas the monitor listed first wins: a window split 960 and
    // 960 pixels wide keeps the earlier one.
    if (w * h > best_area) {
      best_area = w * h;
      best = m;
    }
  }
  return best;
}

}  // namespace tirvane_lib::platform
