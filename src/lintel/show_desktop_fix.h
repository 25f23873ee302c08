#pragma once
// Keeps the lintel on screen when the user shows the desktop. X11 offers no veto before a window
// is hidden, so the lintel is kept above, on every workspace and out of the taskbar and pager,
// and a hide that neither the user nor the full-screen guard asked for is undone.
#include <cstdint>

#include "shell/app.h"
#include "shell/window.h"

namespace tirvane_lib::show_desktop_fix {

// Whether a hide of the lintel must be undone.
bool should_undo(shell::WindowChange change, bool user_hidden, bool guard_hidden);

// Connects the policy to `window` (its native handle `handle` names it in the log).
void install(shell::Window& window, std::uint64_t handle);

}  // namespace tirvane_lib::show_desktop_fix
