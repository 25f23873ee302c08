#pragma once
// Small text helpers: lines, the last piece of a path, and cutting to a number of characters.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace tirvane_lib::util {

// Calls `f` with each line of `text`, without its line feed; a last line needs none.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    f(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

// What follows the last "/" or "\\".
std::string path_basename(std::string_view path);
// The first `n` characters (Unicode scalar values) and "…" when there are more.
std::string truncate_chars(std::string_view text, std::size_t n);

}  // namespace tirvane_lib::util
