#include "util/unicode.h"

#include <glib.h>

#include <algorithm>

namespace tirvane_lib::util {

std::string lower_utf8(std::string_view text) {
  // Plain ASCII is by far the common case and needs no allocation by GLib.
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  gchar* lower = g_utf8_strdown(valid, -1);
  std::string out(lower);
  g_free(lower);
  g_free(valid);
  return out;
}

}  // namespace tirvane_lib::util

namespace tirvane_lib::util {
namespace {

bool is_white_space(gunichar c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    const gunichar c = g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_white_space(c))
      break;
    text.remove_prefix(static_cast<std::size_t>(g_utf8_next_char(text.data()) - text.data()));
  }
  while (!text.empty()) {
    // The last character starts at the last byte that is not a continuation byte.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto tail = text.substr(start);
    const gunichar c = g_utf8_get_char_validated(tail.data(), static_cast<gssize>(tail.size()));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_white_space(c))
      break;
    text.remove_suffix(tail.size());
  }
  return text;
}

}  // namespace tirvane_lib::util
