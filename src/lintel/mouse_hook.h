#pragma once
// The lintel's hit rectangle and hover state. The page reports which part of the window is the
// drawn lintel; the window takes the pointer only while the pointer is inside it, and the pages
// hear "lintel-enter" and "lintel-leave" at each crossing.
// Start step "mouse-hook"; events "lintel-enter", "lintel-leave".
//
// The main loop is the only owner of the hover state: the pointer thread only tells it where
// the pointer went, so a crossing reported by the pointer and a re-test after a new rectangle
// can never be applied out of order.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/pointer.h"
#include "shell/app.h"
#include "shell/window.h"
#include "util/result.h"

namespace tirvane_lib::mouse_hook {

// Physical pixels of the virtual screen; half-open, empty when w or h is not positive.
struct HitRect {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  // Edges in 64 bits: x + w cannot overflow.
  bool contains(shell::Point p) const;
  friend bool operator==(const HitRect&, const HitRect&) = default;
};

// How long moves from `p` may go unjudged: the time the fastest pointer needs to cross the
// edge of `rect`, capped; the window's own crossings of its pointer area tell of the rest.
std::chrono::milliseconds hold_for(const HitRect& rect, shell::Point p);

// A rectangle of logical pixels relative to the window, in screen pixels.
HitRect to_screen(double x, double y, double w, double h, double scale, shell::Point origin);

using platform::PointerSource;

class Hover {
 public:
  explicit Hover(shell::AppHandle app);

  // set_hit_rect, on the main thread: stores the rectangle and re-tests the pointer at once.
  void set_hit_rect(double x, double y, double w, double h);
  // The pointer moved, as the pointer thread or the window's own crossings tell; main thread.
  void pointer_moved(shell::Point p);

  bool inside() const { return inside_.load(); }
  // Whether a move to `p` would change the hover state; any thread.
  bool would_change(shell::Point p) const;
  // The hold for the next answer after `p`; any thread.
  std::chrono::milliseconds hold_after(shell::Point p) const;

  // Runs `source` until it ends, posting only moves that may cross the edge, and at most one
  // at a time; far from the edge, the source holds its answers. The calling thread is the
  // pointer thread.
  void follow(PointerSource& source);

 private:
  void apply(bool inside);

  std::weak_ptr<shell::App> app_;  // the app owns the hover state
  mutable std::mutex rect_mutex_;  // the rectangle as the pointer thread sees it
  HitRect rect_;
  std::atomic<bool> inside_{false};
  std::atomic<bool> move_pending_{false};
  std::atomic<std::int64_t> latest_{0};
};

// The setup step's part: the hover state, managed by `app`, its window click-through at first,
// and the thread "mouse-hook" over `source` (none, or one that could not be opened, which is
// logged: hover follows set_hit_rect only). Fails with the panic text when the thread cannot
// start.
Result<void> start(const shell::AppHandle& app, Result<std::unique_ptr<PointerSource>> source);

// Command `set_hit_rect`.
void set_hit_rect(const shell::AppHandle& app, double x, double y, double w, double h);

}  // namespace tirvane_lib::mouse_hook
