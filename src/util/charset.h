#pragma once
// Text in the character set an HTTP answer declares, read the way browsers read it: the
// WHATWG Encoding Standard's labels (so "ISO-8859-1" means windows-1252), a byte order mark
// deciding over the label, and U+FFFD for every byte that does not decode.
#include <optional>
#include <string>
#include <string_view>

namespace tirvane_lib::util {

// The charset parameter of a Content-Type value, unquoted; absent when there is none.
std::optional<std::string> content_type_charset(std::string_view content_type);

// `bytes` as UTF-8. A label that names no encoding the standard knows reads as UTF-8.
std::string decode_text(std::string_view bytes, std::optional<std::string_view> label);

}  // namespace tirvane_lib::util
