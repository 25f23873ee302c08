#pragma once
// Launch at login. Commands: autostart_is_enabled, autostart_set. Start step:
// "launch-at-login-repair" (repair_launch_at_login).
#include <array>
#include <filesystem>
#include <optional>

#include "app/definition.h"
#include "platform/autostart.h"
#include "shell/app.h"
#include "shell/command.h"
#include "util/result.h"

namespace tirvane_lib::commands {

// What launch at login works on: the desktop's entry (a direct installation) or the startup
// task (a packaged one, which keeps no flag file).
struct LaunchAtLoginSystem {
  bool packaged = false;
  platform::LaunchAtLogin& entry;
  platform::StartupTask& task;
};

// "launch-at-login.flag" in the program's settings folder, or none when that is unknown.
std::optional<std::filesystem::path> launch_at_login_flag_path(const shell::AppHandle& app);

Result<bool> autostart_is_enabled(const LaunchAtLoginSystem& system);
// A direct installation records a successful change in `flag` ("1" or "0"); a flag that cannot
// be written is logged and the command still succeeds.
Result<void> autostart_set(const LaunchAtLoginSystem& system,
                           const std::optional<std::filesystem::path>& flag, bool enabled);

// At start: a direct installation whose flag says "1" and whose entry is gone gets the entry
// back. An entry that the user switched off stays off. Never fails; problems are logged.
void repair_launch_at_login(const LaunchAtLoginSystem& system,
                            const std::optional<std::filesystem::path>& flag);

// This installation, with the system's backends.
LaunchAtLoginSystem system_launch_at_login();
void repair_launch_at_login(const shell::AppHandle& app);

inline constexpr std::array kAutostartCommands{
    // Files and the portal: off the event loop and off the workers.
    shell::Command{"autostart_is_enabled", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, [] { return autostart_is_enabled(system_launch_at_login()); });
                   }},
    shell::Command{"autostart_set", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [&](bool enabled) {
                           return autostart_set(system_launch_at_login(),
                                                launch_at_login_flag_path(r.app), enabled);
                         },
                         shell::arg<bool>("enabled"));
                   }},
};

}  // namespace tirvane_lib::commands
