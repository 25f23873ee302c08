#pragma once
// Small facts and fixes the servers and the installation-dependent parts share.
#include <filesystem>

namespace tirvane_lib::shell {

// True when the program runs inside a Flatpak (which updates it and owns its autostart).
// Decided on the first call, from any thread; later calls return the same answer.
bool is_packaged();
// The test behind is_packaged, for a system whose root is `root`.
bool compute_is_packaged(const std::filesystem::path& root);

// Makes sure a listening socket does not reach the programs we start. Listeners are created
// close-on-exec already; this guards the ones made by code we do not control. Never fails: the
// listener is used either way.
void set_listener_no_inherit(int fd);

}  // namespace tirvane_lib::shell
