#pragma once
#include <cstdint>
#include <functional>

#include "shell/app.h"
#include "util/result.h"

namespace tirvane_lib {

namespace shell {
class GtkShell;
}

// Test seam: called on the main thread once the windows exist and setup has run.
struct RunHooks {
  std::function<void(shell::GtkShell&, const shell::AppHandle&)> on_started;
};

// The whole life of the process; returns its exit code.
int run(int argc, char** argv, const RunHooks& hooks = {});

// What the setup step starts on the system, apart from the window operations; tests put fakes
// in their place.
struct SetupSteps {
  std::function<void(const shell::AppHandle&, std::uint64_t lintel)> fullscreen_guard;
  std::function<Result<void>(const shell::AppHandle&)> mouse_hook;
  std::function<Result<void>(const shell::AppHandle&)> global_hotkey;
  // Restores a lost launch-at-login entry; never fails.
  std::function<void(const shell::AppHandle&)> launch_at_login_repair;
  // Starts the one-shot thread of the legacy clean-up.
  std::function<Result<void>()> legacy_cleanup;
  std::function<void(const shell::AppHandle&)> activity_server;
  std::function<void(const shell::AppHandle&)> codex_usage;
  // Built last; a failure stops start-up.
  std::function<Result<void>(const shell::AppHandle&)> tray;

  // The real ones, on the X server.
  static SetupSteps on_x11();
};

// The setup step, run once the windows exist.
Result<void> setup_app(const shell::AppHandle& app);
Result<void> setup_app_with(const shell::AppHandle& app, const SetupSteps& steps);

}  // namespace tirvane_lib
