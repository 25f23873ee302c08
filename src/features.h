#pragma once
// The one list of the program's features: the command table joined from every family's rows,
// and the things the setup step starts, in its order, each with the backend it is given.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/ipc.h"
#include "util/result.h"

namespace tirvane_lib {

// Takes the request and answers it exactly once when its name is one of the program's
// commands, and returns true; returns false and leaves the request untouched otherwise.
// Event-loop thread.
bool invoke_handler(shell::Request& request);
// The names invoke_handler takes, in no particular order.
std::vector<std::string_view> command_names();

// What a start step's failure does to start-up.
enum class OnFailure {
  Panic,       // the program ends with the panic report
  LogAndGoOn,  // the step has logged it in its own words; start-up goes on without it
  StopStartup,  // the setup step fails with the error, and the shell stops start-up
};

struct StartStep {
  std::string_view name;
  OnFailure on_failure;
  // `lintel` is the lintel window's native handle.
  std::function<Result<void>(const shell::AppHandle& app, std::uint64_t lintel)> start;
  std::string_view panic_prefix = {};  // put before the error in the panic text
};

// Every started thing, in the setup step's order, on the X server and the session's services.
std::vector<StartStep> start_steps();

}  // namespace tirvane_lib
