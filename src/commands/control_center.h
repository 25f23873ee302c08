#pragma once
// The control centre, the settings window: built on first use (never two at once), shown once
// its page says it is ready or after a grace period, placed on the primary monitor, brought
// back when asked again, and closed on request.
// Commands open_control_center, control_center_ready, close_control_center; no events of its
// own; no start step (a second launch and the tray open it through open_control_center).
#include <array>
#include <atomic>
#include <chrono>
#include <string_view>

#include "shell/app.h"
#include "shell/command.h"
#include "shell/window.h"
#include "util/result.h"

namespace tirvane_lib::commands {

inline constexpr std::chrono::milliseconds kReadyGrace{2000};
// Logical pixels.
inline constexpr double kFallbackWidth = 680, kFallbackHeight = 500;
inline constexpr double kBottomMargin = 8, kMaxTop = 215;

// True from the request that builds a control centre until the window exists (or failed).
inline std::atomic<bool> control_center_creating{false};

// A point of the desktop in logical pixels; its origin is the primary monitor's top-left corner.
struct LogicalPoint {
  double x = 0, y = 0;
  friend bool operator==(const LogicalPoint&, const LogicalPoint&) = default;
};

// Centred on `primary`, at most 215 below its top and 8 above its bottom, never above its top.
// `outer_size` is the window's in physical pixels at `window_scale`; when it is unknown or
// empty the window counts as 680 × 500.
LogicalPoint control_center_position(const shell::Monitor& primary,
                                     const Result<shell::Size>& outer_size, double window_scale);

// Shows the control centre, or starts building one that shows itself once its page is ready
// or `grace` has passed. Main thread.
void open_control_center(const shell::AppHandle& app,
                         std::chrono::milliseconds grace = kReadyGrace);
// From the page of window `sender`: places and shows the control centre unless it is shown.
// Fails when `sender` is no window's. Main thread.
Result<void> control_center_ready(const shell::AppHandle& app, std::string_view sender);
// Destroys the control centre, if there is one. Main thread.
void close_control_center(const shell::AppHandle& app);
// Moves `window` to control_center_position (centred instead without the lintel's monitor),
// shows it and gives it the focus. Main thread.
void place_control_center(const shell::AppHandle& app, shell::Window& window);

inline constexpr std::array kControlCenterCommands{
    shell::Command{
        "open_control_center", shell::Mode::Inline,
        [](shell::Request& r) { return shell::call(r, [&] { open_control_center(r.app); }); }},
    shell::Command{"control_center_ready", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(r, [&] { return control_center_ready(r.app, r.window); });
                   }},
    shell::Command{
        "close_control_center", shell::Mode::Inline,
        [](shell::Request& r) { return shell::call(r, [&] { close_control_center(r.app); }); }},
};

}  // namespace tirvane_lib::commands
