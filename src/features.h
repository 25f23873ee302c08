#pragma once
// The one list of the program's features: the command table joined from every family's rows.
#include "shell/ipc.h"

namespace tirvane_lib {

// Takes the request and answers it exactly once when its name is one of the program's
// commands, and returns true; returns false and leaves the request untouched otherwise.
// Event-loop thread.
bool invoke_handler(shell::Request& request);

}  // namespace tirvane_lib
