#pragma once
// Standard base64 (with padding, no line breaks).
#include <optional>
#include <string>
#include <string_view>

namespace tirvane_lib::util {

std::string to_base64(std::string_view data);
// Nothing when `text` is empty or not base64.
std::optional<std::string> from_base64(std::string_view text);

}  // namespace tirvane_lib::util
