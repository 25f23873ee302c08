#include "lintel/show_desktop_fix.h"

#include "lintel/fullscreen_guard.h"
#include "log/log.h"
#include "shell/main_loop.h"

namespace tirvane_lib::show_desktop_fix {
namespace {
constexpr std::string_view kTarget = "tirvane_lib::show_desktop_fix";
}

bool should_undo(shell::WindowChange, bool user_hidden, bool guard_hidden) {
  return !user_hidden && !guard_hidden;
}

void install(shell::Window& window, std::uint64_t handle) {
  (void)window.set_always_on_top(true);
  (void)window.set_sticky();
  window.on_changed([&window](shell::WindowChange change) {
    if (!should_undo(change, fullscreen_guard::user_hidden.load(),
                     fullscreen_guard::guard_hidden.load())) {
      return;
    }
    logging::debug(kTarget, "show_desktop_fix: stripped SWP_HIDEWINDOW from WM_WINDOWPOSCHANGING");
    // After GDK has taken the unmap in: until then it would think the window still mapped.
    // A window manager that hid a mapped window for the desktop ignores a new map of it; asking
    // for the window to be active brings back this one window and leaves the desktop shown.
    shell::post_to_main([&window] {
      window.show_unraised();
      (void)window.set_always_on_top(true);
    });
  });
  logging::info(kTarget, "show_desktop_fix: subclass installed on HWND {}",
                fmt::format("HWND(0x{:x})", handle));
}

}  // namespace tirvane_lib::show_desktop_fix
