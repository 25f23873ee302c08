#pragma once
// The full-screen guard: hides the lintel while a full-screen application is in front on the
// lintel's monitor, and shows it again when that application is gone.
// Start step "fullscreen-guard"; its switches are commands of the window family.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foreground.h"
#include "shell/app.h"
#include "shell/window.h"
#include "util/result.h"

namespace tirvane_lib::fullscreen_guard {

// Shared with the show-desktop fix, the tray and `hide_window`.
extern std::atomic<bool> user_hidden;
extern std::atomic<bool> guard_hidden;
extern std::atomic<bool> fullscreen_active;
extern std::atomic<bool> fullscreen_hide_enabled;

using platform::ForegroundInfo;
using platform::ForegroundProbe;
using platform::Rect;

// The test of the guard, in its fixed order; the first step that decides ends it.
bool is_fullscreen_in_front(const ForegroundInfo& info);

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

// The setup step's part: the thread "fullscreen-guard" over `probe`. It ticks when the probe
// tells of a change (or `poke` is called), and once more 300 ms after a first sighting. A probe
// that could not be opened or a thread that cannot start is logged here and returned.
Result<void> start(const shell::AppHandle& app, Result<std::unique_ptr<ForegroundProbe>> probe);

// After `user_hidden` changed: the guard looks again at once.
void poke();

// Commands.
bool fullscreen_app_active();
void set_fullscreen_hide_enabled(bool enabled);

}  // namespace tirvane_lib::fullscreen_guard
