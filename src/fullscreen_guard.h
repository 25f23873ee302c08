#pragma once
// The full-screen guard: hides the lintel while a full-screen application is in front on the
// lintel's monitor, and shows it again when that application is gone.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shell/app.h"
#include "shell/window.h"
#include "util/result.h"

namespace tirvane_lib::fullscreen_guard {

// Shared with the show-desktop fix, the tray and `hide_window`.
extern std::atomic<bool> user_hidden;
extern std::atomic<bool> guard_hidden;
extern std::atomic<bool> fullscreen_active;
extern std::atomic<bool> fullscreen_hide_enabled;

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

// The test of the guard, in its fixed order; the first step that decides ends it.
bool is_fullscreen_in_front(const ForegroundInfo& info);

// The monitor of `rect` among `monitors`: the one it overlaps most, none when it overlaps none.
std::optional<Rect> monitor_of(const Rect& rect, const std::vector<Rect>& monitors);

class ForegroundProbe {
 public:
  virtual ~ForegroundProbe() = default;
  virtual ForegroundInfo probe() = 0;
};

// What one tick asks of the lintel window.
enum class Action { None, Hide, Show };

// The guard's state between ticks: the count of consecutive detections, saturating.
class Guard {
 public:
  // `detected` is the full-screen test's result (only asked for when it matters).
  template <class Detect>
  Action tick(Detect&& detect) {
    if (user_hidden.load()) return stop_hiding(false);
    const bool in_front = fullscreen_hide_enabled.load() && detect();
    if (!in_front) return stop_hiding(true);
    if (count_ < UINT32_MAX) ++count_;
    if (count_ >= 2 && !fullscreen_active.load()) {
      guard_hidden.store(true);
      fullscreen_active.store(true);
      return Action::Hide;
    }
    return Action::None;
  }
  std::uint32_t count() const { return count_; }

 private:
  Action stop_hiding(bool show);
  std::uint32_t count_ = 0;
};

// The setup step's part: the thread "fullscreen-guard" over `probe`, one tick every 300 ms. A
// probe that could not be opened or a thread that cannot start is logged here and returned.
Result<void> start(const shell::AppHandle& app, Result<std::unique_ptr<ForegroundProbe>> probe);

// Commands.
bool fullscreen_app_active();
void set_fullscreen_hide_enabled(bool enabled);

}  // namespace tirvane_lib::fullscreen_guard
