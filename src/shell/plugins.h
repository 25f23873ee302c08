#pragma once
// The shell's own commands, named "plugin:<plugin>|<command>".
#include "shell/ipc.h"

namespace tirvane_lib::shell {

// Answers `request` (a "plugin:" name) when the permission table grants it to the calling
// window, else refuses it with "Command {name} not allowed by ACL". Event-loop thread.
void route_plugin(Request&& request);

}  // namespace tirvane_lib::shell
