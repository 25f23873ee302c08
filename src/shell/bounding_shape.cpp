#include "shell/bounding_shape.h"

#include <algorithm>
#include <cstdint>

namespace tirvane_lib::shell {
namespace {

std::int64_t x_coordinate(std::int64_t v) { return std::clamp<std::int64_t>(v, 0, 32767); }

}  // namespace

std::optional<Area> bounding_shape(bool composited, const std::optional<Area>& drawn) {
  if (composited || !drawn) return std::nullopt;
  if (drawn->w <= 0 || drawn->h <= 0) return Area{};
  const std::int64_t left = x_coordinate(drawn->x);
  const std::int64_t top = x_coordinate(drawn->y);
  const std::int64_t right = x_coordinate(std::int64_t{drawn->x} + drawn->w);
  const std::int64_t bottom = x_coordinate(std::int64_t{drawn->y} + drawn->h);
  if (left == right || top == bottom) return Area{};
  return Area{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
              static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
}

}  // namespace tirvane_lib::shell
