#pragma once
// A window as the program sees it: geometry in physical pixels, monitors, input and changes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/webview.h"
#include "util/result.h"

namespace tirvane_lib::shell {

// Physical pixels of the virtual screen, whose origin is the primary monitor's top-left corner.
struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};
// A rectangle of physical pixels; empty when w or h is not positive.
struct Area {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Area&, const Area&) = default;
};
struct Monitor {
  Point position;
  Size size;
  double scale = 1.0;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The event a window's pages hear when a drag of files enters it (no payload).
inline constexpr std::string_view kFileDragEnterEvent = "window://file-drag-enter";

// A drag of files from another program over a window, phase by phase. Paths are the file
// system's bytes, in the order the dragging program gave them.
struct FileDrop {
  enum class Phase { Enter, Over, Drop, Leave };
  Phase phase = Phase::Enter;
  std::vector<std::string> paths;  // on Drop
  Point position;                  // relative to the window, physical pixels
};

// What the system did to a window behind the program's back (see show_desktop_fix).
enum class WindowChange { Iconified, Unmapped };

// A top-level window of the program. Every call belongs on the main thread.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual void show() = 0;
  // Maps the window without raising or focusing it.
  virtual void show_unraised() { show(); }
  virtual void hide() = 0;
  virtual bool is_visible() const = 0;
  virtual void focus() = 0;
  // Restores an iconified window in place.
  virtual void unminimize() {}
  // Centres the window on its monitor.
  virtual void center() {}
  // Closes the window: it is gone from the application when this returns, and destroyed once
  // the main loop's current job is over (which may be a call from its own page).
  virtual void close() {}
  // Hands the pointer to the window manager for a move, as on a title bar.
  virtual void start_dragging() = 0;

  virtual double scale_factor() const { return 1.0; }
  virtual Result<Point> outer_position() const { return fail("the window has no position"); }
  virtual Result<Size> outer_size() const { return fail("the window has no size"); }
  virtual Result<void> set_position(Point) { return fail("the window cannot be moved"); }
  // Logical pixels; the shell applies the scale.
  virtual Result<void> set_size(std::uint32_t, std::uint32_t) {
    return fail("the window cannot be resized");
  }
  // Lets pointer events through to the windows beneath (an empty input shape).
  virtual Result<void> set_ignore_cursor_events(bool) {
    return fail("the window cannot pass the pointer through");
  }
  // The part of the window that takes the pointer, relative to the window, whether it ignores
  // cursor events or not: the window hears the pointer arrive there whatever moved it.
  virtual void set_pointer_area(Area) {}
  // Called on the main thread with the pointer's position when it enters, leaves or moves
  // within the pointer area.
  virtual void on_pointer(std::function<void(Point)>) {}
  // Where the page draws, relative to the window, with rounded bottom corners of that radius.
  // Without a compositing manager a transparent window's undrawn pixels show black, so there
  // the window is cut to this shape.
  virtual void set_drawn_area(Area, std::int32_t /*bottom_radius*/) {}
  virtual Result<void> set_always_on_top(bool) { return fail("the window cannot stay on top"); }
  // On every workspace, left out of the taskbar and the pager.
  virtual Result<void> set_sticky() { return fail("the window cannot be made sticky"); }
  virtual Result<Monitor> primary_monitor() const { return fail("no monitor is known"); }
  // The monitor that holds most of the window.
  virtual Result<Monitor> current_monitor() const { return fail("no monitor is known"); }
  // The pointer's position on the virtual screen.
  virtual Result<Point> cursor_position() const { return fail("the pointer is not known"); }
  // The X window id, once the window is realised.
  virtual Result<std::uint64_t> native_handle() const {
    return fail("window handle was not available");
  }
  // Runs `fn` with the window's web view, before this returns; fails when it has none.
  virtual Result<void> with_webview(const std::function<void(WebView&)>&) {
    return fail("the window has no web view");
  }
  // Called on the main thread whenever the window's position changes (not for size changes).
  virtual void on_moved(std::function<void(Point)>) {}
  // Called on the main thread when the window is iconified or unmapped.
  virtual void on_changed(std::function<void(WindowChange)>) {}
  // Called on the main thread for each phase of a file drag over the window. The window takes
  // such drags itself, so the page never navigates to a dropped file.
  virtual void on_file_drop(std::function<void(const FileDrop&)>) {}
};

}  // namespace tirvane_lib::shell
