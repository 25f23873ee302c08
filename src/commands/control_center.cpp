#include "commands/control_center.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/definition.h"
#include "log/log.h"
#include "shell/main_loop.h"
#include "shell/scale.h"
#include "shell/webview_hardening.h"
#include "util/asio.h"

namespace tirvane_lib::commands {
namespace {

// The window commands' module.
constexpr std::string_view kTarget = "tirvane_lib::commands::window";

// Once `grace` has passed, shows `built` if its page has not asked for that yet and it is still
// the control centre (it may have been closed, and another opened with a grace of its own).
void show_after_grace(const shell::AppHandle& app, const std::shared_ptr<shell::Window>& built,
                      std::chrono::milliseconds grace) {
  auto timer = std::make_shared<boost::asio::steady_timer>(app->runtime().io(), grace);
  timer->async_wait([timer, app, weak = std::weak_ptr(built)](boost::system::error_code error) {
    if (error) return;
    shell::post_to_main([app, weak] {
      auto window = weak.lock();
      if (!window || app->window(app::kControlCenter) != window || window->is_visible()) return;
      logging::warn(kTarget, "control center never signalled ready; showing it anyway");
      place_control_center(app, *window);
    });
  });
}

// Windows are built on the main thread, so the building is posted there rather than run as a
// task that would have to wait for it.
void create_control_center(const shell::AppHandle& app, std::chrono::milliseconds grace) {
  Result<std::shared_ptr<shell::Window>> built =
      fail("the window `control-center` is missing from the application definition");
  if (const app::WindowDef* def = app::window_def(app::kControlCenter)) {
    built = app->create_window(*def);
  }
  if (built) shell::harden_webview(**built);
  control_center_creating.store(false);
  if (!built) {
    logging::warn(kTarget, "couldn't create the control center window: {}", built.error());
    return;
  }
  show_after_grace(app, *built, grace);
}

}  // namespace

LogicalPoint control_center_position(const shell::Monitor& primary,
                                     const Result<shell::Size>& outer_size, double window_scale) {
  const double s = primary.scale;
  const double ws = std::isfinite(window_scale) && window_scale > 0 ? window_scale : s;
  double w = 0, h = 0;
  if (outer_size) {
    w = outer_size->width / ws;
    h = outer_size->height / ws;
  }
  if (!(w > 0) || !(h > 0)) {
    w = kFallbackWidth;
    h = kFallbackHeight;
  }
  return {std::max((primary.size.width / s - w) * 0.5, 0.0),
          std::min(std::max(primary.size.height / s - h - kBottomMargin, 0.0), kMaxTop)};
}

void open_control_center(const shell::AppHandle& app, std::chrono::milliseconds grace) {
  if (auto window = app->window(app::kControlCenter)) {
    window->unminimize();
    window->show();
    window->focus();
    return;
  }
  if (control_center_creating.exchange(true)) return;
  shell::post_to_main([app, grace] { create_control_center(app, grace); });
}

Result<void> control_center_ready(const shell::AppHandle& app, std::string_view sender) {
  auto window = app->window(sender);
  if (!window) return fail("the command did not come from a window's web view");
  if (window->label() == app::kControlCenter && !window->is_visible()) {
    place_control_center(app, *window);
  }
  return {};
}

void close_control_center(const shell::AppHandle& app) {
  // Already on the main thread, where closing is done at once: waiting for it would never end.
  if (auto window = app->window(app::kControlCenter)) window->close();
}

void place_control_center(const shell::AppHandle& app, shell::Window& window) {
  auto lintel = app->window(app::kLintel);
  Result<shell::Monitor> primary =
      lintel ? lintel->primary_monitor() : fail("there is no lintel window");
  if (!primary) {
    window.center();
  } else {
    const double scale = window.scale_factor();
    const LogicalPoint at = control_center_position(*primary, window.outer_size(), scale);
    const double to_physical = std::isfinite(scale) && scale > 0 ? scale : primary->scale;
    (void)window.set_position(
        {shell::to_i32_round(at.x * to_physical), shell::to_i32_round(at.y * to_physical)});
  }
  window.show();
  window.focus();
}

}  // namespace tirvane_lib::commands
