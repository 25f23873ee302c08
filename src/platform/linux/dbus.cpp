#include "platform/linux/dbus.h"

namespace tirvane_lib::platform::linux_dbus {

GDBusConnection* open_bus(const std::string& address) {
  GError* error = nullptr;
  gchar* system = nullptr;
  if (address.empty()) {
    system = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    g_clear_error(&error);
    if (!system) return nullptr;
  }
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      system ? system : address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_clear_error(&error);
  g_free(system);
  return bus;
}

}  // namespace tirvane_lib::platform::linux_dbus
