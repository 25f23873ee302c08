#pragma once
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

// The setup step, run once the windows exist.
Result<void> setup_app(const shell::AppHandle& app);

}  // namespace tirvane_lib
