#pragma once
// A service of our own on a private bus, standing in for a system service: it owns a bus name,
// answers Properties.Get from a table and records the method calls it is sent. Served on a
// thread of its own; the test changes the table between calls.
#include <gio/gio.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tirvane_lib::fakes {

// A private message bus (dbus-daemon) for one test; none when dbus-daemon is not installed.
class PrivateBus {
 public:
  PrivateBus() {
    gchar* daemon = g_find_program_in_path("dbus-daemon");
    const bool found = daemon != nullptr;
    g_free(daemon);
    if (!found) return;
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    address_ = g_test_dbus_get_bus_address(bus_);
  }
  ~PrivateBus() {
    if (!bus_) return;
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool up() const { return !address_.empty(); }
  const std::string& address() const { return address_; }

 private:
  GTestDBus* bus_ = nullptr;
  std::string address_;
};

class FakeBusService {
 public:
  struct Call {
    std::string path, interface, method;
    std::string args;  // the parameters as GVariant text, e.g. ("backlight", "intel_backlight", 3)
  };

  // `interfaces`: introspection XML of what each path answers, besides Properties.Get.
  FakeBusService(std::string address, std::string name, std::vector<std::string> paths,
                 std::string interfaces_xml = "")
      : address_(std::move(address)),
        name_(std::move(name)),
        paths_(std::move(paths)),
        xml_(
            "<node><interface name='org.freedesktop.DBus.Properties'><method name='Get'>"
            "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='v' direction='out'/></method></interface>" +
            interfaces_xml + "</node>") {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_cv_.wait(lock, [this] { return ready_; });
  }
  ~FakeBusService() {
    g_main_loop_quit(loop_);
    thread_.join();
    for (auto& [key, value] : props_) g_variant_unref(value);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  FakeBusService(const FakeBusService&) = delete;
  FakeBusService& operator=(const FakeBusService&) = delete;

  // True once the service owns its name.
  bool owned() const { return owned_; }

  void set(const std::string& path, const std::string& property, GVariant* value) {
    std::lock_guard lock(mutex_);
    auto& slot = props_[{path, property}];
    if (slot) g_variant_unref(slot);
    slot = g_variant_ref_sink(value);
  }
  // Methods other than Properties.Get fail with this D-Bus error name, or succeed when empty.
  void fail_methods_with(std::string error) {
    std::lock_guard lock(mutex_);
    method_error_ = std::move(error);
  }
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  static void on_call(GDBusConnection*, const char*, const char* path, const char* iface,
                      const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto* service = static_cast<FakeBusService*>(self);
    std::lock_guard lock(service->mutex_);
    if (std::string_view(iface) == "org.freedesktop.DBus.Properties") {
      const char* name = nullptr;
      g_variant_get(params, "(&s&s)", nullptr, &name);
      const auto found = service->props_.find({path, name});
      if (found == service->props_.end()) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownProperty", name);
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", found->second));
      return;
    }
    gchar* text = g_variant_print(params, FALSE);
    service->calls_.push_back({path, iface, method, text});
    g_free(text);
    if (!service->method_error_.empty()) {
      g_dbus_method_invocation_return_dbus_error(invocation, service->method_error_.c_str(),
                                                 "refused");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void serve() {
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml_.c_str(), nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    if (bus && info) {
      for (const auto& path : paths_)
        for (GDBusInterfaceInfo** i = info->interfaces; *i; ++i)
          g_dbus_connection_register_object(bus, path.c_str(), *i, &vtable, this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", name_.c_str(), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, nullptr);
      owned_ = reply != nullptr;
      if (reply) g_variant_unref(reply);
    }
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    ready_cv_.notify_all();
    g_main_loop_run(loop_);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (info) g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context_);
  }

  std::string address_, name_;
  std::vector<std::string> paths_;
  std::string xml_;
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  bool owned_ = false;
  std::string method_error_;
  std::map<std::pair<std::string, std::string>, GVariant*> props_;
  std::vector<Call> calls_;
};

}  // namespace tirvane_lib::fakes
