#pragma once
// Our own connection to a message bus, so that a bus going away never takes the process with
// it (the shared system-bus connection of GLib exits the program when it closes).
#include <gio/gio.h>

#include <expected>
#include <string>

namespace tirvane_lib::platform::linux_dbus {

// `address` empty: the system bus. Null when it cannot be reached. The caller unrefs.
GDBusConnection* open_bus(const std::string& address);

// `address` empty: the bus of `kind`. Fails with the reason; the caller unrefs.
std::expected<GDBusConnection*, std::string> connect_bus(const std::string& address,
                                                         GBusType kind);

}  // namespace tirvane_lib::platform::linux_dbus
