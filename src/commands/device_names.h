#pragma once
// Bluetooth device names as the lintel shows them: without trailing profile names, and with the
// kind word their keywords give. Shared by the device list and the connection watcher.
#include <string>
#include <string_view>

namespace tirvane_lib::commands {

// Trims Unicode white space, then cuts trailing profile names ("Hands-Free AG Audio", "A2DP",
// "Stereo", ...) in any letter case, each only after white space and never the whole name.
std::string strip_profile_suffix(std::string_view name);

// "speaker", "headphones", "keyboard", "mouse", "gamepad", "phone", "stylus", "watch" or
// "bluetooth": the row of the first keyword the lower-cased name contains.
std::string_view classify_device_kind(std::string_view name);

}  // namespace tirvane_lib::commands
