#include "platform/linux/dbus.h"

namespace tirvane_lib::platform::linux_dbus {

GDBusConnection* open_bus(const std::string& address, std::string* why) {
  GError* error = nullptr;
  const auto failed = [&]() -> GDBusConnection* {
    if (why) *why = error ? error->message : "no bus address";
    g_clear_error(&error);
    return nullptr;
  };
  gchar* system = nullptr;
  if (address.empty()) {
    system = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!system) return failed();
  }
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      system ? system : address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(system);
  if (!bus) return failed();
  return bus;
}

}  // namespace tirvane_lib::platform::linux_dbus
