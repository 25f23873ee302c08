#pragma once
// Path-valued environment variables and the user's home folder.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tirvane_lib {

// The variable as a path: absent when unset, not valid UTF-8, or empty once trimmed of white
// space at both ends (a padded value is trimmed).
std::optional<std::filesystem::path> env_path(const char* name);

// $HOME when it holds a path, else the password database's home of the current user.
std::optional<std::filesystem::path> home_dir();

// Whether `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace tirvane_lib
