#pragma once
// 32-bit float fields written by their shortest text: 0.3f goes out as 0.3, not as the double
// 0.30000001192092896.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "util/json.h"

namespace tirvane_lib::commands {

inline Json float_json(float value) {
  if (!std::isfinite(value)) return nullptr;
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
  *end = '\0';
  return std::strtod(text, nullptr);
}

}  // namespace tirvane_lib::commands
