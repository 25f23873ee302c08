#pragma once
// Standard base64 (RFC 4648 alphabet, with padding).
#include <optional>
#include <string>
#include <string_view>

namespace tirvane_lib::util {

std::string to_base64(std::string_view data);
// Nullopt when `text` is empty or not whole base64 quanta.
std::optional<std::string> from_base64(std::string_view text);

}  // namespace tirvane_lib::util
