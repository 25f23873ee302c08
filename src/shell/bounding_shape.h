#pragma once
// Where a transparent window shows when no compositing manager blends it.
#include <optional>

#include "shell/window.h"

namespace tirvane_lib::shell {

// The bounding shape of a transparent window, given where its page draws: none while a
// compositing manager blends the window or before the page has said, otherwise the drawn area,
// kept to what X can carry (16-bit coordinates; X clips it to the window itself).
std::optional<Area> bounding_shape(bool composited, const std::optional<Area>& drawn);

}  // namespace tirvane_lib::shell
