#pragma once
// QR codes as SVG documents.
#include <string>
#include <string_view>

#include "util/result.h"

namespace tirvane_lib::util {

// Error correction M, the smallest version that holds `text`; dark modules "#ffffff" on a
// transparent background, a 4-module quiet zone, each module ceil(180 / (n + 8)) pixels for a
// symbol of n modules a side, crisp edges.
Result<std::string> qr_svg(std::string_view text);

}  // namespace tirvane_lib::util
