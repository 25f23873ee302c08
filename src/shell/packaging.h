#pragma once
// Whether the program runs as a package, which updates it and owns its launch at login.
#include <filesystem>

namespace tirvane_lib::shell {

// True when the program runs inside a Flatpak. Decided on the first call, from any thread;
// later calls return the same answer.
bool is_packaged();
// The test behind is_packaged, for a system whose root is `root`.
bool compute_is_packaged(const std::filesystem::path& root);

}  // namespace tirvane_lib::shell
