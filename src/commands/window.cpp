/*
 * Carries out the window commands on the lintel window, looked up afresh on each call, and sends a
 * delayed paste to the focused application. A missing window ends a window command quietly, while
 * failed size and position changes are only logged, since these functions return nothing. The
 * paste runs from a timer and answers its reply there, after the function has returned.
 */
#include "commands/window.h"

#include "app/definition.h"
#include "lintel/window_manager.h"
#include "log/log.h"
#include "util/asio.h"

namespace tirvane_lib::commands {
namespace {
constexpr std::string_view kTarget = "tirvane_lib::commands::window";
}

void resize_window(const shell::AppHandle& app, std::uint32_t width, std::uint32_t height) {
  logging::debug(kTarget, "resize_window: {}x{}", width, height);
  auto window = app->window(app::kLintel);
  if (!window) return;
  if (auto resized = window->set_size(width, height); !resized) {
    logging::error(kTarget, "resize_window failed: {}", resized.error());
  }
}

void set_window_position(const shell::AppHandle& app, const std::string& position) {
  logging::debug(kTarget, "set_window_position: {}", position);
  auto window = app->window(app::kLintel);
  if (!window) return;
  auto monitor = window->primary_monitor();
  if (!monitor) return;
  const double s = monitor->scale;
  auto size = window->outer_size();
  // Both branches end in the monitor's pixels: a 600-pixel window at scale 2 gives 2 * (600 / 2) =
  // 600, while the fallback width is unscaled and needs the factor.
  const std::uint32_t bar =
      shell::to_u32_sat(size ? s * (size->width / s) : s * window_manager::kBarWidth);
  const std::int32_t x = window_manager::position_x(position, monitor->size.width, bar);
  if (auto moved = window->set_position({x, 0}); !moved) {
    logging::error(kTarget, "set_window_position failed: {}", moved.error());
  }
}

void start_dragging(const shell::AppHandle& app) {
  logging::debug(kTarget, "start_dragging");
  if (auto window = app->window(app::kLintel)) window->start_dragging();
}

// While user_hidden is set, Guard::tick takes its stop_hiding(false) path before any full-screen
// test; the tray's "show" clears it.
void hide_window(const shell::AppHandle& app) {
  logging::info(kTarget, "hide_window called");
  // First, so that the guard and the show-desktop fix take the hide as the user's.
  fullscreen_guard::user_hidden.store(true);
  fullscreen_guard::poke();
  if (auto window = app->window(app::kLintel)) window->hide();
}

void quit_app(const shell::AppHandle& app) {
  logging::info(kTarget, "quit_app called");
  app->exit(0);
}

std::chrono::steady_clock::time_point paste_deadline(std::chrono::steady_clock::time_point now,
                                                     std::uint64_t delay_ms) {
  using Clock = std::chrono::steady_clock;
  const auto room =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
  // Compared as unsigned before the conversion to milliseconds, whose signed count could turn a
  // huge delay negative. With 9000 ms of room, a delay of 10000 gives the clock's end and 250
  // gives now + 250 ms.
  if (delay_ms >= std::uint64_t(room.count())) return Clock::time_point::max();
  return now + std::chrono::milliseconds(delay_ms);
}

void paste_after_delay(const shell::AppHandle& app, platform::KeyInjector& keyboard,
                       platform::FocusedApp& focus, std::uint64_t delay_ms,
                       std::optional<std::string> scheme, std::shared_ptr<shell::Reply> reply) {
  auto timer = std::make_shared<boost::asio::steady_timer>(app->runtime().io());
  timer->expires_at(paste_deadline(std::chrono::steady_clock::now(), delay_ms));
  // The handler holds the timer itself, because destroying it on return would cancel the wait. The
  // keyboard and focus objects are held by reference and must outlive the delay.
  timer->async_wait([timer, &keyboard, &focus, scheme = std::move(scheme),
                     reply = std::move(reply)](boost::system::error_code) {
    // Only a definite "no" withholds the keys; with no scheme, an empty one or an answer that
    // cannot be told, the paste goes ahead.
    if (scheme && !scheme->empty() && focus.belongs_to_handler_of(*scheme) == false) {
      logging::info(kTarget, "Paste left out: the window in front is not the {} app's", *scheme);
    } else {
      keyboard.press_paste();
    }
    // Resolved on both branches, so the caller is never left waiting, but null does not tell it
    // whether the keys were sent.
    reply->resolve(Json());
  });
}

}  // namespace tirvane_lib::commands
