#pragma once
// Our own connection to a message bus, so that a bus going away never takes the process with
// it (the shared system-bus connection of GLib exits the program when it closes).
#include <gio/gio.h>

#include <string>

namespace tirvane_lib::platform::linux_dbus {

// `address` empty: the system bus. Null when it cannot be reached, with the reason in `why` when
// given. The caller unrefs.
GDBusConnection* open_bus(const std::string& address, std::string* why = nullptr);

}  // namespace tirvane_lib::platform::linux_dbus
