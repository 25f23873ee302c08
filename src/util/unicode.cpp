#include "util/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tirvane_lib::util {
namespace {

std::string mapped(std::string_view utf8, bool upper) {
  auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
  if (upper) {
    text.toUpper(icu::Locale::getRoot());
  } else {
    text.toLower(icu::Locale::getRoot());
  }
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string to_lower(std::string_view utf8) { return mapped(utf8, false); }
std::string to_upper(std::string_view utf8) { return mapped(utf8, true); }

bool is_white_space(char32_t c) { return u_isUWhiteSpace(UChar32(c)); }

std::string_view trim_end_white_space(std::string_view utf8) {
  while (const auto last = char_before(utf8, utf8.size())) {
    if (!is_white_space(*last)) break;
    std::int32_t start = std::int32_t(utf8.size());
    UChar32 c;
    U8_PREV(utf8.data(), 0, start, c);
    utf8 = utf8.substr(0, std::size_t(start));
  }
  return utf8;
}

std::string_view trim_white_space(std::string_view utf8) {
  std::int32_t i = 0;
  const auto length = std::int32_t(utf8.size());
  while (i < length) {
    std::int32_t next = i;
    UChar32 c;
    U8_NEXT(utf8.data(), next, length, c);
    if (c < 0 || !is_white_space(char32_t(c))) break;
    i = next;
  }
  return trim_end_white_space(utf8.substr(std::size_t(i)));
}

bool is_char_boundary(std::string_view utf8, std::size_t pos) {
  if (pos == 0 || pos == utf8.size()) return true;
  if (pos > utf8.size()) return false;
  return !U8_IS_TRAIL(static_cast<unsigned char>(utf8[pos]));
}

std::optional<char32_t> char_before(std::string_view utf8, std::size_t end) {
  if (end == 0 || end > utf8.size()) return std::nullopt;
  std::int32_t i = std::int32_t(end);
  UChar32 c;
  U8_PREV(utf8.data(), 0, i, c);
  if (c < 0) return std::nullopt;
  return char32_t(c);
}

}  // namespace tirvane_lib::util
