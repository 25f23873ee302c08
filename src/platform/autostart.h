#pragma once
// Launch at login: the desktop's autostart entry of a direct installation, and the startup task
// that a packaged (Flatpak) installation asks its sandbox for.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tirvane_lib::platform {

// The entry as the desktop sees it. DisabledByUser: the entry is there but switched off in
// the desktop's startup settings (Hidden=true or X-GNOME-Autostart-enabled=false).
enum class EntryState { Absent, Enabled, DisabledByUser };

class LaunchAtLogin {
 public:
  virtual ~LaunchAtLogin() = default;
  virtual Result<EntryState> state() = 0;
  // Writes the entry, switched on; replaces one the user switched off.
  virtual Result<void> enable() = 0;
  // Removes the entry; an absent one is no error.
  virtual Result<void> disable() = 0;
};

// The states of a packaged installation's startup task, with their numbers.
enum class StartupTaskState {
  Disabled = 0,
  DisabledByUser = 1,
  Enabled = 2,
  DisabledByPolicy = 3,
  EnabledByPolicy = 4,
};

// Each call waits a bounded time. Errors are whole texts: "StartupTask::GetAsync: {error}",
// "StartupTask::Disable: {error}", "StartupTask::RequestEnableAsync: {error}" and the
// ".get()" forms for a wait that failed or ran out.
class StartupTask {
 public:
  virtual ~StartupTask() = default;
  virtual Result<StartupTaskState> state() = 0;
  virtual Result<void> disable() = 0;
  // Asks for launch at login (the system may ask the user) and answers the resulting state.
  virtual Result<StartupTaskState> request_enable() = 0;
};

// This user's: $XDG_CONFIG_HOME/autostart/<name>.desktop, running this executable.
LaunchAtLogin& system_launch_at_login(std::string_view name, std::string_view comment);
// The one of this sandbox: the entry ~/.config/autostart/$FLATPAK_ID.desktop (else
// `fallback_id`), two minutes for an answer.
StartupTask& system_startup_task(std::string_view fallback_id);

}  // namespace tirvane_lib::platform
