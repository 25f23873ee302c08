/*
 * Works out where the lintel sits along the top edge and moves it there at start and after a drag.
 * Each move stamps the time and starts a timer; when that fires, settle returns if a newer move
 * came, and otherwise reads the window's place, snaps x and emits the event. The geometry
 * functions need no window: they multiply logical sizes by the scale to match the monitor's width.
 */
#include "lintel/window_manager.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "app/definition.h"
#include "log/log.h"
#include "shell/main_loop.h"

namespace tirvane_lib::window_manager {

using shell::to_i32_round;
using shell::to_u32_sat;

// Width 1920 at scale 1.25 gives a bar of 1025 and x = 895 / 2 = 447. The subtraction is done in
// 64 signed bits, so a bar wider than the monitor gives a negative number instead of wrapping.
Placement initial_placement(std::uint32_t monitor_width, double scale) {
  const std::uint32_t bar = to_u32_sat(std::trunc(kBarWidth * scale));
  const std::int64_t x = (std::int64_t{monitor_width} - bar) / 2;
  return {bar, x < 0 ? 0
                     : static_cast<std::int32_t>(
                           std::min<std::int64_t>(x, std::numeric_limits<std::int32_t>::max()))};
}

std::int32_t position_x(std::string_view position, std::uint32_t monitor_width,
                        std::uint32_t bar_width) {
  const std::int64_t room = std::int64_t{monitor_width} - bar_width;
  if (position == "top-left") return 0;
  // Wider than the monitor: negative, so the window's right edge meets the monitor's.
  if (position == "top-right")
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        room, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  return room < 0 ? 0 : static_cast<std::int32_t>(room / 2);
}

// The left edge, the bar centred on each quarter line, and the right edge: for w = 1920 at scale 1
// these are 0, 70, 550, 1030 and 1100.
std::array<double, 5> snap_points(double w, double scale) {
  const double b = kBarWidth * scale;
  return {0.0, 0.25 * w - 0.5 * b, 0.5 * (w - b), 0.75 * w - 0.5 * b, w - b};
}

// On that monitor x = 500 is 50 from 550 and snaps to it, while x = 250 is 180 from its nearest
// point, 70, and stays. A tie goes to the earlier point.
std::int32_t snap_target(std::int32_t x, double monitor_width, double scale) {
  const auto points = snap_points(monitor_width, scale);
  double best = points[0];
  for (double p : points) {
    if (std::abs(x - p) < std::abs(x - best)) best = p;
  }
  return std::abs(x - best) < kSnapRadius * scale ? to_i32_round(best) : x;
}

std::int64_t system_now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

Snapper::Snapper(shell::AppHandle app, Clock clock, Timer timer)
    : app_(std::move(app)), clock_(std::move(clock)), timer_(std::move(timer)) {}

Snapper::Snapper(shell::AppHandle app)
    : Snapper(
          app, system_now_ms,
          [&io = app->runtime().io()](std::chrono::milliseconds delay, std::function<void()> fn) {
            auto timer = std::make_shared<boost::asio::steady_timer>(io, delay);
            // The handler holds its own timer; otherwise the timer would be destroyed on return
            // and the wait cancelled.
            timer->async_wait([timer, fn = std::move(fn)](const boost::system::error_code& error) {
              // Window calls belong to the main thread.
              if (!error) shell::post_to_main(fn);
            });
          }) {}

// Earlier checks are not cancelled. With moves at 0 and 100 ms, the check at 180 sees a move 80 ms
// old and returns; the one at 280 sees 180 ms and settles.
void Snapper::on_moved() {
  last_move_ms_.store(clock_());
  timer_(kSnapDelay, [this, alive = std::weak_ptr(alive_)] {
    if (alive.lock()) settle();
  });
}

void Snapper::settle() {
  // Signed, so a clock that stepped back also ends this check.
  if (clock_() - last_move_ms_.load() < kSettledMs) return;
  auto app = app_.lock();
  if (!app) return;
  auto window = app->window(app::kLintel);
  if (!window) return;
  auto position = window->outer_position();
  if (!position) return;
  auto monitor = window->primary_monitor();
  if (!monitor) return;
  const std::int32_t target =
      snap_target(position->x, static_cast<double>(monitor->size.width), monitor->scale);
  // If this raises another move, its check finds x already on the target and does not move the
  // window again.
  if (target != position->x) (void)window->set_position({target, 0});
  app->emit("lintel-moved", Json());
}

Result<void> place_at_start(shell::Window& window) {
  auto monitor = window.primary_monitor();
  if (!monitor) return {};
  logging::info("tirvane_lib", "Monitor: {}x{} @ {}x scale", monitor->size.width,
                monitor->size.height, shell::shortest(monitor->scale));
  const Placement placement = initial_placement(monitor->size.width, monitor->scale);
  if (auto moved = window.set_position({placement.x, 0}); !moved) return moved;
  logging::info("tirvane_lib", "Window positioned at x={}", placement.x);
  return {};
}

// The app holds the snapper and the window's handler only observes it, so moves after the app is
// gone do nothing.
void watch_moves(const shell::AppHandle& app, shell::Window& window) {
  auto snapper = std::make_shared<Snapper>(app);
  app->manage(snapper);
  window.on_moved([weak = std::weak_ptr(snapper)](shell::Point) {
    if (auto snapper = weak.lock()) snapper->on_moved();
  });
}

}  // namespace tirvane_lib::window_manager
