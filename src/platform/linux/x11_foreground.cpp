/*
 * Reports which window is active and how it lies on the monitors, and sleeps until that may have
 * changed. probe() finds the window through a property of the root, selects its events through
 * follow(), then reads its state and geometry. wait() drains the queued events and returns when
 * one bears on the result, when wake() has written to the eventfd, or when the limit has passed.
 * The active window's own events arrive only once a probe has followed it, so wait() relies on an
 * earlier probe().
 */
#include "platform/linux/x11_foreground.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/randr.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/linux/x11_connection.h"

namespace tirvane_lib::platform::x11 {
namespace {

class X11ForegroundProbe final : public ForegroundProbe {
 public:
  X11ForegroundProbe(std::unique_ptr<Connection> conn, xcb_window_t lintel)
      : conn_(std::move(conn)), lintel_(lintel) {
    active_ = conn_->atom("_NET_ACTIVE_WINDOW");
    state_ = conn_->atom("_NET_WM_STATE");
    hidden_ = conn_->atom("_NET_WM_STATE_HIDDEN");
    fullscreen_ = conn_->atom("_NET_WM_STATE_FULLSCREEN");
    type_ = conn_->atom("_NET_WM_WINDOW_TYPE");
    desktop_ = conn_->atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    dock_ = conn_->atom("_NET_WM_WINDOW_TYPE_DOCK");
    pid_ = conn_->atom("_NET_WM_PID");
    extents_ = conn_->atom("_NET_FRAME_EXTENTS");
    // On failure this stays negative: wait() then works without it and wake() does nothing.
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Our own connection's selections: the window manager's and the other clients' stay theirs.
    const std::uint32_t root_mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn_->get(), conn_->root(), XCB_CW_EVENT_MASK, &root_mask);
    const std::uint32_t lintel_mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_->get(), lintel_, XCB_CW_EVENT_MASK, &lintel_mask);
    xcb_randr_select_input(conn_->get(), conn_->root(), XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
    // None of these requests has a reply to wait for, so without the flush they could sit in XCB's
    // output buffer.
    xcb_flush(conn_->get());
  }
  ~X11ForegroundProbe() override {
    if (wake_ >= 0) ::close(wake_);
  }

  // Wakes for what the guard's test reads: which window is active, that window's state, type,
  // frame, size and mapping, the lintel's place, the monitors.
  void wait(std::chrono::milliseconds limit) override {
    // The deadline is fixed once, so events that don't matter can't stretch the wait: with a limit
    // of 500 ms and such an event after 200, the next poll gets about 300.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // This must come before the sleep. Reading replies in probe() may already have moved events
      // from the socket into XCB's queue, where poll can't see them.
      if (drain()) return;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      const bool readable = wait_readable(conn_->fd(), wake_, static_cast<int>(left.count()));
      std::uint64_t count = 0;
      // Reading sets the counter back to zero, so several calls of wake() before this point end
      // one wait, not several.
      if (wake_ >= 0 && ::read(wake_, &count, sizeof count) > 0) return;
      if (!readable && xcb_connection_has_error(conn_->get())) {
        // Returning at once would make a caller that loops over wait() spin.
        std::this_thread::sleep_until(deadline);  // a broken display: no notices will come
        return;
      }
    }
  }

  void wake() override {
    const std::uint64_t one = 1;
    // The eventfd keeps its count until it is read, so a wake() that comes before wait() is not
    // lost.
    if (wake_ >= 0) [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
  }

  ForegroundInfo probe() override {
    ForegroundInfo info;
    const auto active = conn_->property32(conn_->root(), active_, XCB_ATOM_WINDOW);
    // With no active window the result keeps its defaults, and the window followed so far stays
    // followed.
    if (active.empty() || active[0] == XCB_WINDOW_NONE) return info;
    const xcb_window_t window = active[0];
    // Events are selected before the reads below, so a change made in between is queued and ends
    // the next wait(). This also runs for the lintel, so that the window before it is let go.
    follow(window);
    info.present = true;
    info.is_lintel = window == lintel_;
    if (info.is_lintel) return info;

    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        conn_->get(), xcb_get_window_attributes(conn_->get(), window), nullptr));
    const auto states = conn_->property32(window, state_, XCB_ATOM_ATOM);
    const auto has = [&](xcb_atom_t a) { return std::ranges::find(states, a) != states.end(); };
    // The hidden state is checked as well, because a window manager may keep a minimised window
    // mapped.
    info.visible = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !has(hidden_);
    const auto pid = conn_->property32(window, pid_, XCB_ATOM_CARDINAL);
    // A window that doesn't state its process id counts as foreign.
    info.own_process = !pid.empty() && pid[0] == static_cast<std::uint32_t>(getpid());
    const auto types = conn_->property32(window, type_, XCB_ATOM_ATOM);
    info.shell_surface =
        std::ranges::any_of(types, [&](auto t) { return t == desktop_ || t == dock_; });
    info.fullscreen_state = has(fullscreen_);
    const auto extents = conn_->property32(window, extents_, XCB_ATOM_CARDINAL);
    // The order is left, right, top, bottom, so the third value is the height above the client
    // area: {1, 1, 30, 1} has a title bar, {0, 0, 0, 0} has none.
    info.has_title_bar = extents.size() == 4 && extents[2] > 0;

    const auto monitors = read_monitors();
    if (auto lintel = root_rect(lintel_)) {
      info.lintel_monitor = monitor_of(*lintel, monitors);
    }
    if (auto rect = root_rect(window)) {
      // The geometry covers the client area only, so the frame is added. With {1, 1, 30, 1}, a
      // client area from (101, 130) to (901, 730) becomes (100, 100) to (902, 731).
      if (extents.size() == 4) {
        rect->left -= extents[0];
        rect->right += extents[1];
        rect->top -= extents[2];
        rect->bottom += extents[3];
      }
      info.rect = rect;
      info.window_monitor = monitor_of(*rect, monitors);
    }
    return info;
  }

 private:
  // The active window's own notices; the one before it is let go.
  void follow(xcb_window_t window) {
    if (window == followed_) return;
    const std::uint32_t none = 0;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // The lintel keeps the mask set in the constructor; clearing it here would end the notices of
    // its moves.
    if (followed_ != XCB_WINDOW_NONE && followed_ != lintel_) {
      xcb_change_window_attributes(conn_->get(), followed_, XCB_CW_EVENT_MASK, &none);
    }
    if (window != lintel_) xcb_change_window_attributes(conn_->get(), window, XCB_CW_EVENT_MASK, &mask);
    followed_ = window;
    xcb_flush(conn_->get());
  }

  // Takes every queued event; true when one of them matters.
  bool drain() {
    bool matters = false;
    // The queue is emptied even after a match, so that a burst of events ends one wait and not
    // several.
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_->get())) {
      // The top bit marks an event sent by another client and is masked off. Type 0 is an error,
      // such as one for a followed window that has closed, and is dropped.
      const auto type = event->response_type & 0x7f;
      if (type == XCB_PROPERTY_NOTIFY) {
        // On the root only a change of the active window counts. On other windows it is state,
        // type or frame, so a new title does not end the wait.
        const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
        matters |= e->window == conn_->root()
                       ? e->atom == active_
                       : e->atom == state_ || e->atom == type_ || e->atom == extents_;
      } else if (type != 0) {
        // Configure, map, unmap, destroy and RandR's screen change: all about what is read.
        matters = true;
      }
      std::free(event);
    }
    return matters;
  }

  std::optional<Rect> root_rect(xcb_window_t window) {
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(conn_->get(), xcb_get_geometry(conn_->get(), window), nullptr));
    // The window may close between two requests; the caller then leaves the rectangle unset.
    if (!geometry) return std::nullopt;
    // A window's own geometry is relative to its parent, which is the frame if the window manager
    // added one, so its corner is translated to root coordinates.
    Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        conn_->get(), xcb_translate_coordinates(conn_->get(), window, conn_->root(), 0, 0),
        nullptr));
    if (!at) return std::nullopt;
    return Rect{at->dst_x, at->dst_y, std::int64_t{at->dst_x} + geometry->width,
                std::int64_t{at->dst_y} + geometry->height};
  }

  std::vector<Rect> read_monitors() {
    std::vector<Rect> result;
    // The 1 asks for active monitors only.
    Reply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
        conn_->get(), xcb_randr_get_monitors(conn_->get(), conn_->root(), 1), nullptr));
    if (reply) {
      for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
           xcb_randr_monitor_info_next(&it)) {
        result.push_back({it.data->x, it.data->y, std::int64_t{it.data->x} + it.data->width,
                          std::int64_t{it.data->y} + it.data->height});
      }
    }
    if (result.empty()) {
      // No RandR: the screen is one monitor.
      const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_->get())).data;
      result.push_back({0, 0, screen->width_in_pixels, screen->height_in_pixels});
    }
    return result;
  }

  std::unique_ptr<Connection> conn_;
  xcb_window_t lintel_;
  xcb_atom_t active_, state_, hidden_, fullscreen_, type_, desktop_, dock_, pid_, extents_;
  // The window whose events were selected last; none before the first probe that finds an active
  // window.
  xcb_window_t followed_ = XCB_WINDOW_NONE;
  int wake_ = -1;
};

}  // namespace

Result<std::unique_ptr<ForegroundProbe>> open_foreground_probe(std::uint64_t lintel) {
  auto conn = Connection::open();
  if (!conn) return fail(conn.error());
  return std::make_unique<X11ForegroundProbe>(std::move(*conn), static_cast<xcb_window_t>(lintel));
}

}  // namespace tirvane_lib::platform::x11
