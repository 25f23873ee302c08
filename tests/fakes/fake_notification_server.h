#pragma once
// A desktop notification server of our own on a private bus: it owns
// org.freedesktop.Notifications, gives each Notify a new id, records what it was asked to show,
// and closes a notification on request with NotificationClosed. Served on a thread of its own.
#include <gio/gio.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tirvane_lib::fakes {

class FakeNotificationServer {
 public:
  struct Shown {
    std::uint32_t id;
    std::string app_name, summary, body;
  };

  explicit FakeNotificationServer(std::string address) : address_(std::move(address)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_cv_.wait(lock, [this] { return ready_; });
  }
  ~FakeNotificationServer() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  FakeNotificationServer(const FakeNotificationServer&) = delete;
  FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

  bool owned() const { return owned_; }
  std::vector<Shown> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  // As when the user dismisses it.
  void close(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    if (bus_)
      g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/Notifications",
                                    "org.freedesktop.Notifications", "NotificationClosed",
                                    g_variant_new("(uu)", id, 2u), nullptr);
  }

 private:
  static constexpr const char* kXml =
      "<node><interface name='org.freedesktop.Notifications'>"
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
      "</interface></node>";

  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
    auto* server = static_cast<FakeNotificationServer*>(self);
    const std::string_view name(method);
    if (name == "Notify") {
      const char *app = nullptr, *summary = nullptr, *body = nullptr;
      std::uint32_t replaces = 0;
      g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, nullptr, &summary, &body,
                    nullptr, nullptr, nullptr);
      std::uint32_t id;
      {
        std::lock_guard lock(server->mutex_);
        id = replaces ? replaces : ++server->next_id_;
        server->shown_.push_back({id, app, summary, body});
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (name == "GetCapabilities") {
      const char* caps[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  void serve() {
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    if (bus && info) {
      g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0],
                                        &vtable, this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 0u), nullptr,
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      owned_ = reply != nullptr;
      if (reply) g_variant_unref(reply);
    }
    {
      std::lock_guard lock(mutex_);
      bus_ = bus;
      ready_ = true;
    }
    ready_cv_.notify_all();
    g_main_loop_run(loop_);
    {
      std::lock_guard lock(mutex_);
      bus_ = nullptr;
    }
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (info) g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context_);
  }

  std::string address_;
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  bool owned_ = false;
  GDBusConnection* bus_ = nullptr;
  std::uint32_t next_id_ = 0;
  std::vector<Shown> shown_;
};

}  // namespace tirvane_lib::fakes
