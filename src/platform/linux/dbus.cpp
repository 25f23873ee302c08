#include "platform/linux/dbus.h"

namespace tirvane_lib::platform::linux_dbus {

GDBusConnection* open_bus(const std::string& address) {
  auto bus = connect_bus(address, G_BUS_TYPE_SYSTEM);
  return bus ? *bus : nullptr;
}

std::expected<GDBusConnection*, std::string> connect_bus(const std::string& address,
                                                         GBusType kind) {
  GError* error = nullptr;
  gchar* found = nullptr;
  if (address.empty()) {
    found = g_dbus_address_get_for_bus_sync(kind, nullptr, &error);
    if (!found) {
      std::string why = error ? error->message : "no bus address";
      g_clear_error(&error);
      return std::unexpected(std::move(why));
    }
  }
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      found ? found : address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(found);
  if (!bus) {
    std::string why = error ? error->message : "cannot connect to the bus";
    g_clear_error(&error);
    return std::unexpected(std::move(why));
  }
  return bus;
}

}  // namespace tirvane_lib::platform::linux_dbus
