/*
 * Tracks whether the pointer is over the drawn lintel and lets clicks pass through the window when
 * it is not. New rectangles and the window's own crossings go straight to pointer_moved on the
 * main thread, while `follow` runs on a thread of its own, drops moves that would change nothing
 * and posts the rest. A change of state goes through `apply`, which switches the window and emits
 * the event. The rectangle is shared under rect_mutex_; the flags and the latest position are
 * atomics.
 */
#include "lintel/mouse_hook.h"

#include <algorithm>

#include "app/definition.h"
#include "log/log.h"
#include "shell/main_loop.h"
#include "shell/scale.h"
#include "shell/thread.h"

namespace tirvane_lib::mouse_hook {
namespace {

constexpr std::string_view kTarget = "tirvane_lib::mouse_hook";
// A fast flick: about a 4K screen's width in half a second.
constexpr std::int64_t kFastestPxPerMs = 8;
constexpr std::chrono::milliseconds kLongestHold{250};

// One 64-bit value holds both coordinates, so a reader of latest_ cannot get x from one move and y
// from another. The cast to 32 unsigned bits keeps a negative y from sign-extending over x: (2,
// -1) packs as 0x00000002FFFFFFFF.
std::int64_t pack(shell::Point p) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.x))
                                       << 32 |
                                   static_cast<std::uint32_t>(p.y));
}
shell::Point unpack(std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(u >> 32)),
          static_cast<std::int32_t>(static_cast<std::uint32_t>(u))};
}

}  // namespace

bool HitRect::contains(shell::Point p) const {
  if (w <= 0 || h <= 0) return false;
  return p.x >= x && std::int64_t{p.x} < std::int64_t{x} + w && p.y >= y &&
         std::int64_t{p.y} < std::int64_t{y} + h;
}

std::chrono::milliseconds hold_for(const HitRect& rect, shell::Point p) {
  // An empty rectangle contains no point, so no move can cross its edge.
  if (rect.w <= 0 || rect.h <= 0) return kLongestHold;
  // Edges in 64 bits; the steps a move needs along one axis to cross one.
  const std::int64_t left = rect.x, top = rect.y, right = left + rect.w, bottom = top + rect.h;
  const std::int64_t x = p.x, y = p.y;
  std::int64_t steps = 0;
  if (rect.contains(p)) {
    // The nearest edge decides. In a 100x40 rectangle at 0,0 with the pointer at 10,20 the
    // distances are 11, 90, 21 and 20: 11 steps, a hold of 1 ms.
    steps = std::min({x - left + 1, right - x, y - top + 1, bottom - y});
  } else {
    const std::int64_t dx = x < left ? left - x : x >= right ? x - right + 1 : 0;
    const std::int64_t dy = y < top ? top - y : y >= bottom ? y - bottom + 1 : 0;
    // Entering needs both axes in range and a diagonal move advances on both at once, so the
    // longer distance governs. From 500,20 to that same rectangle dx is 401 and dy 0, which gives
    // 50 ms; from 2000 steps on, the cap holds.
    steps = std::max(dx, dy);
  }
  return std::min(std::chrono::milliseconds{steps / kFastestPxPerMs}, kLongestHold);
}

HitRect to_screen(double x, double y, double w, double h, double scale, shell::Point origin) {
  using shell::add_sat;
  using shell::to_i32_trunc;
  // At scale 1.5 with the origin at 1920,0, the rectangle 10,4 200x30 becomes 1935,6 300x45.
  return {add_sat(origin.x, to_i32_trunc(x * scale)), add_sat(origin.y, to_i32_trunc(y * scale)),
          to_i32_trunc(w * scale), to_i32_trunc(h * scale)};
}

Hover::Hover(shell::AppHandle app) : app_(std::move(app)) {}

void Hover::set_hit_rect(double x, double y, double w, double h) {
  auto app = app_.lock();
  if (!app) return;
  auto window = app->window(app::kLintel);
  if (!window) return;
  // The window hears the pointer cross this rectangle even where raw motion is silent.
  const HitRect area = to_screen(x, y, w, h, window->scale_factor(), {0, 0});
  window->set_pointer_area({area.x, area.y, area.w, area.h});
  auto origin = window->outer_position();
  if (!origin) return;
  const HitRect rect = to_screen(x, y, w, h, window->scale_factor(), *origin);
  logging::debug("tirvane_lib::commands::window", "set_hit_rect: screen=({},{} {}x{})", rect.x,
                 rect.y, rect.w, rect.h);
  {
    std::lock_guard lock(rect_mutex_);
    rect_ = rect;
  }
  // The rectangle may have changed under a resting pointer, which sends no move of its own. The
  // lock must be released by now, because pointer_moved takes the same non-recursive mutex.
  if (auto pointer = window->cursor_position()) pointer_moved(*pointer);
}

void Hover::pointer_moved(shell::Point p) {
  HitRect rect;
  {
    // Copied out so that `apply` calls the window and the app without holding the lock the pointer
    // thread needs.
    std::lock_guard lock(rect_mutex_);
    rect = rect_;
  }
  const bool now_inside = rect.contains(p);
  if (now_inside != inside_.load()) apply(now_inside);
}

bool Hover::would_change(shell::Point p) const {
  std::lock_guard lock(rect_mutex_);
  return rect_.contains(p) != inside_.load();
}

std::chrono::milliseconds Hover::hold_after(shell::Point p) const {
  std::lock_guard lock(rect_mutex_);
  return hold_for(rect_, p);
}

void Hover::apply(bool inside) {
  inside_.store(inside);
  auto app = app_.lock();
  if (!app) return;
  if (auto window = app->window(app::kLintel)) (void)window->set_ignore_cursor_events(!inside);
  app->emit(inside ? "lintel-enter" : "lintel-leave", Json());
}

void Hover::follow(PointerSource& source) {
  std::chrono::milliseconds hold{0};
  while (auto next = source.next(hold)) {
    const shell::Point p{next->x, next->y};
    // Stored even for a move that is not posted, so that a job already queued reads the newer
    // position.
    latest_.store(pack(p));
    hold = hold_after(p);
    if (!would_change(p) || move_pending_.exchange(true)) continue;
    // The main loop reads the latest position when it gets there, so a burst of moves costs
    // one wake-up.
    shell::post_to_main([this] {
      // Cleared before the position is read. With the two swapped, a move stored between them
      // would find the flag still set and skip its post, though its position had not been read.
      move_pending_.store(false);
      pointer_moved(unpack(latest_.load()));
    });
  }
}

Result<void> start(const shell::AppHandle& app, Result<std::unique_ptr<PointerSource>> opened) {
  if (!opened) logging::error(kTarget, "the pointer cannot be followed: {}", opened.error());
  auto source = opened ? std::move(*opened) : nullptr;
  auto hover = std::make_shared<Hover>(app);
  app->manage(hover);
  if (auto window = app->window(app::kLintel)) {
    (void)window->set_ignore_cursor_events(true);
    // Crossings of the window's own pointer area: moves that raw motion does not report
    // (warps, absolute XTest motion) still reach the one owner of the hover state.
    window->on_pointer([weak = std::weak_ptr(hover)](shell::Point p) {
      if (auto owner = weak.lock()) owner->pointer_moved(p);
    });
  }
  if (!source) return {};
  auto spawned = spawn_named("mouse-hook", [hover, source = std::shared_ptr(std::move(source))] {
    hover->follow(*source);
    logging::info(kTarget, "the pointer source has ended; hover follows set_hit_rect only");
  });
  if (!spawned) return fail("failed to spawn mouse-hook thread: " + spawned.error());
  return {};
}

void set_hit_rect(const shell::AppHandle& app, double x, double y, double w, double h) {
  if (auto hover = app->state<Hover>()) hover->set_hit_rect(x, y, w, h);
}

}  // namespace tirvane_lib::mouse_hook
