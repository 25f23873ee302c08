#pragma once
// The BlueZ backend of the Bluetooth devices: its paired devices over D-Bus.
#include <memory>
#include <string>

#include "platform/bluetooth.h"

namespace tirvane_lib::platform {

// BlueZ on the message bus at `bus_address`; empty: the system bus.
std::unique_ptr<NodeSource> make_bluez_nodes(std::string bus_address = {});
std::unique_ptr<WatchSource> make_bluez_watch(std::string bus_address = {});

}  // namespace tirvane_lib::platform
