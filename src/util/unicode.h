#pragma once
// Unicode case mapping of UTF-8 text.
#include <string>
#include <string_view>

namespace tirvane_lib::util {

// Full lower-casing; invalid UTF-8 sequences become U+FFFD first.
std::string lower_utf8(std::string_view text);

}  // namespace tirvane_lib::util

namespace tirvane_lib::util {

// `text` without the Unicode White_Space characters at either end.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace tirvane_lib::util
