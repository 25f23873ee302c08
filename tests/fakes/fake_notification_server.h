#pragma once
// A desktop notification server of our own on a private bus: it owns
// org.freedesktop.Notifications, gives each Notify a new id, records what it was asked to show,
// and closes a notification on request with NotificationClosed.
#include <gio/gio.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_bus_service.h"

namespace tirvane_lib::fakes {

class FakeNotificationServer {
 public:
  struct Shown {
    std::uint32_t id;
    std::string app_name, summary, body;
  };

  explicit FakeNotificationServer(std::string address)
      : service_(std::move(address), kInterface, {{kPath, kXml}},
                 [this](const auto& call) { return answer(call); }) {
    service_.start();
  }

  bool owned() const { return service_.owned(); }
  std::vector<Shown> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  // As when the user dismisses it.
  void close(std::uint32_t id) {
    service_.emit(nullptr, kPath, kInterface, "NotificationClosed", g_variant_new("(uu)", id, 2u));
  }

 private:
  static constexpr const char* kPath = "/org/freedesktop/Notifications";
  static constexpr const char* kInterface = "org.freedesktop.Notifications";
  static constexpr const char* kXml =
      "<interface name='org.freedesktop.Notifications'>"
      "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
      "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
      "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
      "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
      "<method name='GetServerInformation'><arg type='s' direction='out'/>"
      "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
      "<arg type='s' direction='out'/></method>"
      "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
      "</interface>";

  // CloseNotification is left to the table, which answers it empty.
  bool answer(const FakeBusService::Incoming& call) {
    if (call.method == "Notify") {
      const char *app = nullptr, *summary = nullptr, *body = nullptr;
      std::uint32_t replaces = 0;
      g_variant_get(call.params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, nullptr, &summary,
                    &body, nullptr, nullptr, nullptr);
      std::uint32_t id;
      {
        std::lock_guard lock(mutex_);
        id = replaces ? replaces : ++next_id_;
        shown_.push_back({id, app, summary, body});
      }
      g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(u)", id));
    } else if (call.method == "GetCapabilities") {
      const char* caps[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(^as)", caps));
    } else if (call.method == "GetServerInformation") {
      g_dbus_method_invocation_return_value(call.invocation,
                                            g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
    } else {
      return false;
    }
    return true;
  }

  mutable std::mutex mutex_;
  std::uint32_t next_id_ = 0;
  std::vector<Shown> shown_;
  FakeBusService service_;  // last: it stops serving before the rest goes
};

}  // namespace tirvane_lib::fakes
