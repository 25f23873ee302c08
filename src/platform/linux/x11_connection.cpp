/*
 * Opens the XCB connection and wraps the request and reply pairs for atoms and 32-bit properties,
 * so that a failed request gives XCB_ATOM_NONE or an empty vector. wait_readable lets a thread
 * sleep on a connection and a wake-up descriptor at once.
 */
#include "platform/linux/x11_connection.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>

namespace tirvane_lib::platform::x11 {

Result<std::unique_ptr<Connection>> Connection::open() {
  int screen_number = 0;
  xcb_connection_t* conn = xcb_connect(nullptr, &screen_number);
  // xcb_connect does not return null: a failure is a connection object in an error state, which
  // must still be disconnected.
  if (xcb_connection_has_error(conn)) {
    xcb_disconnect(conn);
    return fail("cannot open the X display");
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  // The number comes from the display name: ":0.1" gives 1, so the iterator moves on once.
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(conn);
    return fail("the X display has no such screen");
  }
  return std::unique_ptr<Connection>(new Connection(conn, it.data->root));
}

Connection::~Connection() { xcb_disconnect(conn_); }

xcb_atom_t Connection::atom(std::string_view name) {
  // The 0 lets the server create a name it doesn't know yet, so XCB_ATOM_NONE means that the
  // request failed.
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<std::uint32_t> Connection::property32(xcb_window_t window, xcb_atom_t property,
                                                  xcb_atom_t type) {
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      conn_, xcb_get_property(conn_, 0, window, property, type, 0, 1024), nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 12 bytes are 3 items. The request above asks for at most 1024 items.
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return {data, data + count};
}

bool wait_readable(int fd, int wake_fd, int timeout_ms) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const nfds_t count = wake_fd < 0 ? 1 : 2;
  for (;;) {
    const int ready = poll(fds, count, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    // False covers a timeout, an error of poll and the case where only `wake_fd` is ready. A
    // hang-up counts as readable, so that the caller goes back to its connection and finds it
    // broken.
    return ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
  }
}

}  // namespace tirvane_lib::platform::x11
