#pragma once
// Where a transparent window shows when no compositing manager blends it.
#include <cstdint>
#include <optional>
#include <vector>

#include "shell/window.h"

namespace tirvane_lib::shell {

// The bounding shape of a transparent window, given where its page draws: none while a
// compositing manager blends the window or before the page has said, otherwise the drawn area,
// kept to what X can carry (16-bit coordinates; X clips it to the window itself), as bands of
// rectangles whose bottom corners follow the radius to the pixel. Nothing drawn gives no band.
std::optional<std::vector<Area>> bounding_shape(bool composited, const std::optional<Area>& drawn,
                                                std::int32_t bottom_radius = 0);

}  // namespace tirvane_lib::shell
