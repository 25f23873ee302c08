/*
 * Turns X11 pointer motion into positions relative to the primary monitor, handed out one per
 * call. open_pointer_source reads the monitor's origin once, tries to select raw motion, and
 * passes both results to the source along with the connection, which the source then owns. Raw
 * events serve only as a wake-up: the position comes from a pointer query made afterwards. Without
 * them, next() queries at intervals and answers only when the position has changed. The last
 * answer and its time carry over between calls without a lock, so next() must not run on two
 * threads at once.
 */
#include "platform/linux/x11_pointer.h"

#include <xcb/randr.h>
#include <xcb/xinput.h>

#include <chrono>
#include <thread>

#include "log/log.h"
#include "platform/linux/x11_connection.h"

namespace tirvane_lib::platform::x11 {
namespace {

constexpr int kPollIntervalMs = 16;

class X11PointerSource final : public PointerSource {
 public:
  X11PointerSource(std::unique_ptr<Connection> conn, Point origin, bool raw, std::uint8_t xi_opcode)
      : conn_(std::move(conn)), origin_(origin), raw_(raw), xi_opcode_(xi_opcode) {}

  std::optional<Point> next(std::chrono::milliseconds hold) override {
    // Counted from the previous answer, not from this call: with a hold of 100 ms and an answer 30
    // ms ago, 70 ms remain.
    const auto until = answered_ + hold;
    for (;;) {
      if (xcb_connection_has_error(conn_->get())) return std::nullopt;
      if (!raw_) {
        std::this_thread::sleep_until(until);
        wait_readable(conn_->fd(), -1, kPollIntervalMs);
        auto p = query();
        if (p && *p != last_) return answer(*p);
        continue;
      }
      // The queue has to be checked before waiting on the socket: xcb may have read events into
      // memory while it fetched a query's reply, and the socket would not become readable for
      // those again.
      if (!drain()) {
        // Nothing queued: sleep until the server writes.
        wait_readable(conn_->fd(), -1, -1);
        continue;
      }
      if (std::chrono::steady_clock::now() < until) {
        // Far from the lintel's edge: the moves of the hold wait in the socket and cost one
        // wake-up and one query at its end.
        std::this_thread::sleep_until(until);
        // The result does not matter, as motion is already known; emptying the queue before the
        // query keeps these moves from causing a second answer.
        drain();
      }
      // A failed query goes back to the top, where a broken connection ends the source.
      if (auto p = query()) return answer(*p);
    }
  }

 private:
  // Reads what is queued; whether it held raw motion.
  bool drain() {
    bool moved = false;
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(conn_->get())}) {
      // The top bit marks events that a client sent with SendEvent; the mask drops it.
      if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
        const auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event.get());
        // Generic event numbers are private to each extension, so the opcode must match too.
        moved |= ge->extension == xi_opcode_ && ge->event_type == XCB_INPUT_RAW_MOTION;
      }
    }
    return moved;
  }

  Point answer(Point p) {
    answered_ = std::chrono::steady_clock::now();
    return last_ = p;
  }

  std::optional<Point> query() {
    Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(
        conn_->get(), xcb_query_pointer(conn_->get(), conn_->root()), nullptr));
    if (!reply) return std::nullopt;
    return Point{reply->root_x - origin_.x, reply->root_y - origin_.y};
  }

  std::unique_ptr<Connection> conn_;
  Point origin_;
  bool raw_;
  std::uint8_t xi_opcode_;
  // Lies off any real screen, so the first polled position counts as a change.
  Point last_{INT32_MIN, INT32_MIN};
  std::chrono::steady_clock::time_point answered_;
};

// Raw motion reaches every client that selects it on the root window only from XInput 2.1 on.
bool select_raw_motion(Connection& conn, std::uint8_t& opcode) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn.get(), &xcb_input_id);
  if (!ext || !ext->present) return false;
  Reply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
      conn.get(), xcb_input_xi_query_version(conn.get(), 2, 2), nullptr));
  if (!version || version->major_version < 2 ||
      (version->major_version == 2 && version->minor_version < 1)) {
    return false;
  }
  // The request reads one 32-bit mask word directly behind the header, so `bits` must stay right
  // after `head`.
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
  Reply<xcb_generic_error_t> error(xcb_request_check(
      conn.get(), xcb_input_xi_select_events_checked(conn.get(), conn.root(), 1, &mask.head)));
  opcode = ext->major_opcode;
  return !error;
}

Point primary_origin(Connection& conn) {
  Reply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
      conn.get(), xcb_randr_get_monitors(conn.get(), conn.root(), 1), nullptr));
  if (!reply) return {};
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
       xcb_randr_monitor_info_next(&it)) {
    if (it.data->primary) return {it.data->x, it.data->y};
  }
  return {};
}

}  // namespace

Result<std::unique_ptr<PointerSource>> open_pointer_source() {
  auto conn = Connection::open();
  if (!conn) return fail(conn.error());
  const Point origin = primary_origin(**conn);
  std::uint8_t opcode = 0;
  const bool raw = select_raw_motion(**conn, opcode);
  if (!raw) {
    logging::warn("tirvane_lib::mouse_hook",
                  "XInput 2.1 raw motion is not available; polling the pointer instead");
  }
  return std::make_unique<X11PointerSource>(std::move(*conn), origin, raw, opcode);
}

}  // namespace tirvane_lib::platform::x11
