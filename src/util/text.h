#pragma once
#include <algorithm>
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

}  // namespace tirvane_lib::util
