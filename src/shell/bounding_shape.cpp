/*
 * Turns the drawn area into rectangles: one body above the bottom corners, then a band for each
 * run of corner rows with equal inset. The edges are clamped first, so radius and bands work on
 * the size that is left.
 */
#include "shell/bounding_shape.h"

#include <algorithm>
#include <cmath>

namespace tirvane_lib::shell {
namespace {

std::int64_t x_coordinate(std::int64_t v) { return std::clamp<std::int64_t>(v, 0, 32767); }

}  // namespace

std::optional<std::vector<Area>> bounding_shape(bool composited, const std::optional<Area>& drawn,
                                                std::int32_t bottom_radius) {
  if (composited || !drawn) return std::nullopt;
  std::vector<Area> bands;
  if (drawn->w <= 0 || drawn->h <= 0) return bands;
  const std::int64_t left = x_coordinate(drawn->x);
  const std::int64_t top = x_coordinate(drawn->y);
  // Widened to 64 bits, as x + w can overflow 32. Clamping edges rather than the width keeps the
  // far side in place: x = -10, w = 100 gives 0 to 90.
  const std::int64_t right = x_coordinate(std::int64_t{drawn->x} + drawn->w);
  const std::int64_t bottom = x_coordinate(std::int64_t{drawn->y} + drawn->h);
  if (left == right || top == bottom) return bands;
  const auto w = static_cast<std::int32_t>(right - left),
             h = static_cast<std::int32_t>(bottom - top);
  // At most half the shorter side, so the two corners never overlap and the body keeps some
  // height.
  const std::int32_t r = std::clamp(bottom_radius, 0, std::min(w, h) / 2);
  const auto x0 = static_cast<std::int32_t>(left), y0 = static_cast<std::int32_t>(top);
  bands.push_back({x0, y0, w, h - r});
  // Each pixel row of the corners, inset to where the arc crosses its middle; rows of equal
  // inset share one band.
  for (std::int32_t row = 0; row < r; ++row) {
    // For r = 4 the insets are 0, 0, 1 and 2: three bands, the first of them two rows high.
    const double dy = row + 0.5;
    const auto inset =
        static_cast<std::int32_t>(std::lround(r - std::sqrt(static_cast<double>(r) * r - dy * dy)));
    Area& last = bands.back();
    // At row 0 the last band is still the body, so the corners open a band of their own.
    if (row > 0 && last.x == x0 + inset) {
      ++last.h;
    } else {
      bands.push_back({x0 + inset, y0 + h - r + row, w - 2 * inset, 1});
    }
  }
  std::erase_if(bands, [](const Area& a) { return a.w <= 0 || a.h <= 0; });
  return bands;
}

}  // namespace tirvane_lib::shell
