#pragma once
// The panel's side of the tray on the session bus: a StatusNotifierWatcher that records which
// items register.
#include <gio/gio.h>

#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_bus_service.h"

namespace tirvane_lib::fakes {

class FakeStatusNotifierWatcher {
 public:
  struct Item {
    std::string sender, path;
  };

  FakeStatusNotifierWatcher()
      : service_(session_bus(), kInterface, {{kPath, kXml}},
                 [this](const auto& call) { return answer(call); }) {
    service_.set(kPath, "IsStatusNotifierHostRegistered", g_variant_new_boolean(TRUE));
    service_.set(kPath, "ProtocolVersion", g_variant_new_int32(0));
    service_.set(kPath, "RegisteredStatusNotifierItems", g_variant_new_strv(nullptr, 0));
    service_.start();
  }

  bool owned() const { return service_.owned(); }
  std::vector<Item> items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }

 private:
  static constexpr const char* kPath = "/StatusNotifierWatcher";
  static constexpr const char* kInterface = "org.kde.StatusNotifierWatcher";
  static constexpr const char* kXml =
      "<interface name='org.kde.StatusNotifierWatcher'>"
      "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
      "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
      "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
      "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
      "<property name='ProtocolVersion' type='i' access='read'/>"
      "</interface>";

  static std::string session_bus() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    std::string out = address ? address : "";
    g_free(address);
    return out;
  }

  // RegisterStatusNotifierHost is left to the table, which answers it empty.
  bool answer(const FakeBusService::Incoming& call) {
    if (call.method != "RegisterStatusNotifierItem") return false;
    const char* service = nullptr;
    g_variant_get(call.params, "(&s)", &service);
    // An item names itself by its path (its sender is the bus name) or by a bus name.
    const bool is_path = service[0] == '/';
    {
      std::lock_guard lock(mutex_);
      items_.push_back({is_path ? std::string(call.sender) : service,
                        is_path ? service : "/StatusNotifierItem"});
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
      for (const auto& item : items_)
        g_variant_builder_add(&list, "s", (item.sender + item.path).c_str());
      service_.set(kPath, "RegisteredStatusNotifierItems", g_variant_builder_end(&list));
    }
    service_.emit(nullptr, kPath, kInterface, "StatusNotifierItemRegistered",
                  g_variant_new("(s)", service));
    g_dbus_method_invocation_return_value(call.invocation, nullptr);
    return true;
  }

  mutable std::mutex mutex_;
  std::vector<Item> items_;
  FakeBusService service_;  // last: it stops serving before the rest goes
};

}  // namespace tirvane_lib::fakes
