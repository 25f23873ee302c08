#pragma once
// Unicode case mapping and white space over UTF-8 text, for names that come from devices.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tirvane_lib::util {

// Full case mapping, not locale-tailored: "İ" lowers to "i̇", "ß" uppers to "SS". Malformed
// UTF-8 becomes U+FFFD.
std::string to_lower(std::string_view utf8);
std::string to_upper(std::string_view utf8);

// The Unicode White_Space property (NBSP and the ideographic space count, ZWSP does not).
bool is_white_space(char32_t c);

// Without leading and trailing white space; a malformed byte is not white space.
std::string_view trim_white_space(std::string_view utf8);
std::string_view trim_end_white_space(std::string_view utf8);

// Whether `pos` falls between two characters (or at either end) of `utf8`.
bool is_char_boundary(std::string_view utf8, std::size_t pos);
// The character that ends at byte `end`; nullopt at 0 or when the bytes there are malformed.
std::optional<char32_t> char_before(std::string_view utf8, std::size_t end);

}  // namespace tirvane_lib::util
