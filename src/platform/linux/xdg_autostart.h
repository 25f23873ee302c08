#pragma once
// The XDG autostart backend of launch at login, and the entry format it writes and reads.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/autostart.h"

namespace tirvane_lib::platform {

// The Exec value of a desktop entry that runs `program` without arguments: quoted and escaped
// as the Desktop Entry Specification asks, so that any path survives.
std::string desktop_exec_value(std::string_view program);
// The whole autostart entry for `program`.
std::string autostart_entry_text(std::string_view name, std::string_view comment,
                                 const std::filesystem::path& program);
// The state an entry's text gives; an error when it is not a desktop entry.
Result<EntryState> autostart_entry_state(std::string_view text);

// "<dir>/<name>.desktop", written whole and atomically, running `program`.
std::unique_ptr<LaunchAtLogin> xdg_autostart(std::filesystem::path dir, std::string name,
                                             std::string comment, std::filesystem::path program);

}  // namespace tirvane_lib::platform
