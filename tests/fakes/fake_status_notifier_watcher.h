#pragma once
// The panel's side of the tray on a private session bus: a StatusNotifierWatcher that records
// which items register, served on a thread of its own.
#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tirvane_lib::fakes {

class FakeStatusNotifierWatcher {
 public:
  struct Item {
    std::string sender, path;
  };

  FakeStatusNotifierWatcher() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return ready_; });
  }
  ~FakeStatusNotifierWatcher() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
  FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

  bool owned() const { return owned_; }
  std::vector<Item> items() const {
    std::lock_guard lock(mutex_);
    return items_;
  }

 private:
  static constexpr const char* kXml =
      "<node><interface name='org.kde.StatusNotifierWatcher'>"
      "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
      "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
      "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
      "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
      "<property name='ProtocolVersion' type='i' access='read'/>"
      "</interface></node>";

  static void on_call(GDBusConnection* bus, const char* sender, const char*, const char*,
                      const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto* watcher = static_cast<FakeStatusNotifierWatcher*>(self);
    if (std::string_view(method) == "RegisterStatusNotifierItem") {
      const char* service = nullptr;
      g_variant_get(params, "(&s)", &service);
      // An item names itself by its path (its sender is the bus name) or by a bus name.
      const bool is_path = service[0] == '/';
      {
        std::lock_guard lock(watcher->mutex_);
        watcher->items_.push_back({is_path ? sender : service,
                                   is_path ? service : "/StatusNotifierItem"});
      }
      g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher",
                                    "org.kde.StatusNotifierWatcher",
                                    "StatusNotifierItemRegistered",
                                    g_variant_new("(s)", service), nullptr);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_get(GDBusConnection*, const char*, const char*, const char*,
                          const char* property, GError**, gpointer self) {
    auto* watcher = static_cast<FakeStatusNotifierWatcher*>(self);
    const std::string_view name = property;
    if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (name == "ProtocolVersion") return g_variant_new_int32(0);
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    std::lock_guard lock(watcher->mutex_);
    for (const auto& item : watcher->items_) {
      g_variant_builder_add(&list, "s", (item.sender + item.path).c_str());
    }
    return g_variant_builder_end(&list);
  }

  void serve() {
    g_main_context_push_thread_default(context_);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* bus =
        address ? g_dbus_connection_new_for_address_sync(
                      address,
                      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                      nullptr, nullptr, nullptr)
                : nullptr;
    g_free(address);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
    if (bus && info) {
      g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0],
                                        &vtable, this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u), nullptr,
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      owned_ = reply != nullptr;
      if (reply) g_variant_unref(reply);
    }
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    cv_.notify_all();
    g_main_loop_run(loop_);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (info) g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context_);
  }

  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_ = false;
  bool owned_ = false;
  std::vector<Item> items_;
};

}  // namespace tirvane_lib::fakes
