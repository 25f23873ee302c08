#pragma once
// The window in front as the full-screen guard needs to see it, and the monitors it is on.
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace tirvane_lib::platform {

struct Rect {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// What the system says about the window in front. Fields the probe could not read stay empty.
struct ForegroundInfo {
  bool present = false;  // some window is active
  bool is_lintel = false;
  bool visible = false;  // mapped and not minimised
  bool own_process = false;
  bool shell_surface = false;  // the desktop, a dock or panel
  std::optional<Rect> lintel_monitor;
  std::optional<Rect> window_monitor;
  bool fullscreen_state = false;  // the window asks to be full-screen
  bool has_title_bar = false;
  std::optional<Rect> rect;
};

// The monitor of `rect` among `monitors`: the one it overlaps most, none when it overlaps none.
std::optional<Rect> monitor_of(const Rect& rect, const std::vector<Rect>& monitors);

class ForegroundProbe {
 public:
  virtual ~ForegroundProbe() = default;
  virtual ForegroundInfo probe() = 0;
  // Returns once what `probe` reads may have changed, `wake` was called, or `limit` passed.
  // Without change notices that is the limit.
  virtual void wait(std::chrono::milliseconds limit) { std::this_thread::sleep_for(limit); }
  // Ends a `wait` of another thread early; callable from any thread.
  virtual void wake() {}
};

}  // namespace tirvane_lib::platform
