#pragma once
// The program's life: start-up, the setup step and the end (or restart in place).
#include <cstdint>
#include <functional>
#include <vector>

#include "features.h"
#include "shell/app.h"
#include "util/result.h"

namespace tirvane_lib {

namespace shell {
class GtkShell;
}

// Test seams, on the main thread: once the windows exist, before the setup step and after it.
struct RunHooks {
  std::function<void(const shell::AppHandle&)> before_setup;
  std::function<void(shell::GtkShell&, const shell::AppHandle&)> on_started;
};

// The whole life of the process; returns its exit code.
int run(int argc, char** argv, const RunHooks& hooks = {});

// The setup step, run once the windows exist: places and hardens the lintel, then runs `steps`
// in order, each failure handled by its class.
Result<void> setup_app(const shell::AppHandle& app);
Result<void> setup_app_with(const shell::AppHandle& app, const std::vector<StartStep>& steps);

}  // namespace tirvane_lib
