#pragma once
// Whether the focused window is an app's: the app as its desktop entry names it, the window as
// the X server names it, compared by their names without regard to case.
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace tirvane_lib::platform::linux_focus {

struct AppNames {
  std::string desktop_id;  // "com.discordapp.Discord.desktop"
  std::string wm_class;    // StartupWMClass, often empty
  std::string executable;  // of the Exec line, "/usr/bin/discord" or "discord"
};

struct WindowNames {
  std::string instance, wm_class;  // the two halves of WM_CLASS
  std::string process;             // the file name of its process's program, from _NET_WM_PID
};

// Any of the window's names equals one of the app's: its startup class, its desktop id (also
// its last dotted part, so "com.discordapp.Discord" is "discord") or its program's file name.
bool window_belongs_to(const WindowNames& window, const AppNames& app);

// The default handler of `scheme` links; none when there is no such app.
std::optional<AppNames> scheme_handler(std::string_view scheme);
// The top-level window with the keyboard focus on $DISPLAY; none when there is none or the
// display cannot be reached.
std::optional<WindowNames> focused_window();

}  // namespace tirvane_lib::platform::linux_focus
