#pragma once
// An XCB connection of our own, apart from GDK's, so a thread can wait on it undisturbed.
// XCB hands errors back with each reply, so no process-wide error handler is involved.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace tirvane_lib::platform::x11 {

class Connection {
 public:
  // Opens $DISPLAY.
  static Result<std::unique_ptr<Connection>> open();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  xcb_connection_t* get() const { return conn_; }
  xcb_window_t root() const { return root_; }
  int fd() const { return xcb_get_file_descriptor(conn_); }
  xcb_atom_t atom(std::string_view name);

  // 32-bit items of a property (CARDINAL, WINDOW, ATOM); empty when absent or unreadable.
  std::vector<std::uint32_t> property32(xcb_window_t window, xcb_atom_t property,
                                        xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY);

 private:
  Connection(xcb_connection_t* conn, xcb_window_t root) : conn_(conn), root_(root) {}
  xcb_connection_t* conn_;
  xcb_window_t root_;
};

// A reply of XCB, freed with free().
template <class T>
using Reply = std::unique_ptr<T, decltype([](T* p) { std::free(p); })>;

// Waits until `fd` is readable or `wake_fd` (when not negative) is, for at most `timeout_ms`
// (negative: without limit). True when `fd` is readable.
bool wait_readable(int fd, int wake_fd, int timeout_ms);

}  // namespace tirvane_lib::platform::x11
