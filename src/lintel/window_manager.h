#pragma once
// The lintel window's geometry: the desktop's scale, its place at start, the positions the pages
// ask for, and the snap to one of five places along the top edge after a drag.
// Placed by the setup step itself; event "lintel-moved".
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "shell/app.h"
#include "shell/scale.h"
#include "shell/window.h"

namespace tirvane_lib::window_manager {

inline constexpr double kBarWidth = 820.0;  // logical pixels
inline constexpr std::chrono::milliseconds kSnapDelay{180};
inline constexpr std::int64_t kSettledMs = 170;
inline constexpr double kSnapRadius = 160.0;  // logical pixels

// The start-up placement: bar width trunc(820 · s) and the centred x (0 when it does not fit).
struct Placement {
  std::uint32_t bar_width;
  std::int32_t x;
  friend bool operator==(const Placement&, const Placement&) = default;
};
Placement initial_placement(std::uint32_t monitor_width, double scale);

// The x of `set_window_position`: "top-left", "top-right", anything else centres.
std::int32_t position_x(std::string_view position, std::uint32_t monitor_width,
                        std::uint32_t bar_width);

std::array<double, 5> snap_points(double monitor_width, double scale);
// Where a lintel dropped at `x` settles (itself when no point is near enough).
std::int32_t snap_target(std::int32_t x, double monitor_width, double scale);

using Clock = std::function<std::int64_t()>;  // milliseconds since the epoch
// Runs `fn` after `delay` on some thread other than the caller's.
using Timer = std::function<void(std::chrono::milliseconds delay, std::function<void()> fn)>;

std::int64_t system_now_ms();

// The move handler of the lintel: each Moved event stamps the time and schedules a settle check;
// only the check that finds no later move snaps the lintel and tells the pages.
class Snapper {
 public:
  Snapper(shell::AppHandle app, Clock clock, Timer timer);
  // The real clock, and the runtime's timers.
  explicit Snapper(shell::AppHandle app);

  // Main thread.
  void on_moved();
  // What the scheduled check does; any thread.
  void settle();

 private:
  std::weak_ptr<shell::App> app_;  // the app owns the snapper
  Clock clock_;
  Timer timer_;
  // Checks still scheduled when the snapper is gone do nothing; both live on the main thread.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::atomic<std::int64_t> last_move_ms_{0};
};

// The setup step's placement: top centre of the primary monitor. No monitor: nothing is placed.
// Fails when the window cannot be moved.
Result<void> place_at_start(shell::Window& window);

// Registers the move handler on `window`; the snapper lives as long as `app`.
void watch_moves(const shell::AppHandle& app, shell::Window& window);

}  // namespace tirvane_lib::window_manager
