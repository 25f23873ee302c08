#pragma once
// Standard base64 (RFC 4648, with padding), through OpenSSL.
#include <optional>
#include <string>
#include <string_view>

namespace tirvane_lib::util {

std::string to_base64(std::string_view data);
// Null when `text` is not whole, padded base64.
std::optional<std::string> from_base64(std::string_view text);

}  // namespace tirvane_lib::util
