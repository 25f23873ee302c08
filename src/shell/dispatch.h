#pragma once
// Where every request of a page enters the core.
#include "shell/ipc.h"

namespace tirvane_lib::shell {

// Takes the request when it names one of its commands (and then answers it exactly once);
// returns false and leaves the request untouched otherwise.
using CommandHandler = bool (*)(Request&);

// "plugin:" names go to the shell's plugin router, all others to `handler`; a name that
// neither knows is refused with "Command {name} not found". Event-loop thread.
void dispatch(Request request, CommandHandler handler);

}  // namespace tirvane_lib::shell
