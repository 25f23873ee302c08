#pragma once
// Unicode case mapping and white space over UTF-8 text, for names that come from devices and
// media players.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tirvane_lib::util {

// Full case mapping, the same in every locale: "İ" lowers to "i̇", "ß" uppers to "SS". Invalid
// UTF-8 sequences become U+FFFD first.
std::string lower_utf8(std::string_view text);
std::string upper_utf8(std::string_view text);

// The Unicode White_Space property (NBSP and the ideographic space count, ZWSP does not).
bool is_white_space(char32_t c);

// `text` without the White_Space characters at either end, or at its end; an invalid sequence
// is not white space.
std::string_view trim_unicode_space(std::string_view text);
std::string_view trim_end_unicode_space(std::string_view text);

// Whether `pos` falls between two characters (or at either end) of `text`.
bool is_char_boundary(std::string_view text, std::size_t pos);
// The character that ends at byte `end`; nullopt at 0 or when the bytes there are invalid.
std::optional<char32_t> char_before(std::string_view text, std::size_t end);

}  // namespace tirvane_lib::util
