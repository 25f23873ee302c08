/*
 * Changes case and finds white space and character boundaries in UTF-8 text with ICU. Case mapping
 * returns a new string, while the trims return views into the caller's bytes. trim_unicode_space
 * takes off the front and leaves the end to trim_end_unicode_space, which steps back by whole
 * characters with the help of char_before.
 */
#include "util/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace tirvane_lib::util {
namespace {

// ICU's root locale: a Turkish or Lithuanian session must not change what a name matches.
std::string mapped(std::string_view text, bool upper) {
  // Plain ASCII is by far the common case and needs no conversion.
  if (std::ranges::all_of(text, [](char c) { return (c & 0x80) == 0; })) {
    std::string out(text);
    for (char& c : out) {
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  // Full case mapping can change the length, as with "ß" to "SS", so the result is built anew.
  auto unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
  if (upper) {
    unicode.toUpper(icu::Locale::getRoot());
  } else {
    unicode.toLower(icu::Locale::getRoot());
  }
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace

std::string lower_utf8(std::string_view text) { return mapped(text, false); }
std::string upper_utf8(std::string_view text) { return mapped(text, true); }

bool is_white_space(char32_t c) { return u_isUWhiteSpace(UChar32(c)); }

std::string_view trim_end_unicode_space(std::string_view text) {
  // Ends on empty text and on malformed bytes, for which char_before gives nothing.
  while (const auto last = char_before(text, text.size())) {
    if (!is_white_space(*last)) break;
    std::int32_t start = std::int32_t(text.size());
    UChar32 c;
    U8_PREV(text.data(), 0, start, c);
    text = text.substr(0, std::size_t(start));
  }
  return text;
}

std::string_view trim_unicode_space(std::string_view text) {
  std::int32_t i = 0;
  const auto length = std::int32_t(text.size());
  while (i < length) {
    std::int32_t next = i;
    UChar32 c;
    U8_NEXT(text.data(), next, length, c);
    // Malformed bytes give a negative c and are kept, not trimmed.
    if (c < 0 || !is_white_space(char32_t(c))) break;
    i = next;
  }
  return trim_end_unicode_space(text.substr(std::size_t(i)));
}

bool is_char_boundary(std::string_view text, std::size_t pos) {
  if (pos == 0 || pos == text.size()) return true;
  if (pos > text.size()) return false;
  // The euro sign takes three bytes: in a text of just that sign, 0 and 3 are boundaries, 1 and 2
  // are not.
  return !U8_IS_TRAIL(static_cast<unsigned char>(text[pos]));
}

std::optional<char32_t> char_before(std::string_view text, std::size_t end) {
  if (end == 0 || end > text.size()) return std::nullopt;
  std::int32_t i = std::int32_t(end);
  UChar32 c;
  U8_PREV(text.data(), 0, i, c);
  if (c < 0) return std::nullopt;
  return char32_t(c);
}

}  // namespace tirvane_lib::util
