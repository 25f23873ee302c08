/*
 * Settles the desktop's scale factor, between 1.0 and 4.0, and converts floating-point sizes to
 * integers. Values out of range stop at the nearest limit and NaN becomes 0.
 */
#include "shell/scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace tirvane_lib::shell {
namespace {

constexpr auto kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr auto kI32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t saturate(double value) {
  if (std::isnan(value)) return 0;
  // Casting a double that does not fit is undefined behaviour, so both limits are handled before
  // the cast.
  if (value <= static_cast<double>(kI32Min)) return kI32Min;
  if (value >= static_cast<double>(kI32Max)) return kI32Max;
  return static_cast<std::int32_t>(value);
}

}  // namespace

double scale_from_dpi(double dpi) {
  if (!std::isfinite(dpi) || dpi <= 0) return 1.0;
  // Rounded to hundredths, then clamped: 120 dpi gives 1.25, while 72 dpi gives 0.75 and is raised
  // to 1.0.
  return std::clamp(std::round(dpi / 96.0 * 100.0) / 100.0, 1.0, 4.0);
}

double desktop_scale(double font_dpi) {
  if (const char* text = std::getenv("TIRVANE_SCALE")) {
    double value = 0;
    const char* end = text + std::char_traits<char>::length(text);
    // The whole text must be a number: "1.5" overrides the font DPI, "1.5x" or an empty value is
    // ignored.
    if (auto [p, ec] = std::from_chars(text, end, value); ec == std::errc() && p == end) {
      return std::isfinite(value) ? std::clamp(value, 1.0, 4.0) : 1.0;
    }
  }
  return scale_from_dpi(font_dpi);
}

// For -1.7 this gives -1, the rounding version below -2.
std::int32_t to_i32_trunc(double value) { return saturate(std::trunc(value)); }
std::int32_t to_i32_round(double value) { return saturate(std::round(value)); }

std::uint32_t to_u32_sat(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

std::int32_t add_sat(std::int32_t a, std::int64_t b) {
  // Added in 64 bits, so the largest 32-bit value plus 1 is clamped instead of wrapping.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{a} + b, kI32Min, kI32Max));
}

std::string shortest(double value) {
  char buffer[32];
  // Without a precision, to_chars writes the fewest digits that read back as the same double,
  // whatever the locale.
  auto [end, ec] = std::to_chars(std::begin(buffer), std::end(buffer), value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

}  // namespace tirvane_lib::shell
