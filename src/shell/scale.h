#pragma once
// The shell's scale model: logical × scale = physical, with fractional scales, and the saturating
// conversions that keep window geometry within 32 bits.
#include <cstdint>
#include <string>

namespace tirvane_lib::shell {

// The scale of the desktop from its font resolution (96 dpi is 1; unknown or lower is 1), rounded
// to hundredths, or TIRVANE_SCALE when that holds a number; always within [1, 4].
double scale_from_dpi(double dpi);
double desktop_scale(double font_dpi);

// Truncated toward zero and saturated into 32 bits; NaN gives 0.
std::int32_t to_i32_trunc(double value);
// Rounded half away from zero, saturated; NaN gives 0.
std::int32_t to_i32_round(double value);
std::uint32_t to_u32_sat(double value);
std::int32_t add_sat(std::int32_t a, std::int64_t b);

// "1", "1.25", "1.5": the shortest decimal that reads back as the same double.
std::string shortest(double value);

}  // namespace tirvane_lib::shell
