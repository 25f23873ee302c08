#pragma once
// Which of the shell's own plugin commands a page may call, and what the link opener may open.
#include <string_view>

namespace tirvane_lib::app {

// `command` is the whole request name, e.g. "plugin:event|emit". `label` is the calling window.
bool plugin_allowed(std::string_view label, std::string_view command);

// True when `url` matches the opener scope (scheme compared without regard to case).
bool opener_allows(std::string_view url);

}  // namespace tirvane_lib::app
