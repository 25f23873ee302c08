#pragma once
// A service of our own on a private bus, standing in for a system service: it owns a bus name,
// serves its objects on a thread of its own, answers Properties.Get and GetAll from a table and
// records the other method calls it is sent. A double of one service gives it a handler that
// takes the calls it answers itself; the test changes the table between calls.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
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

// A client's connection to the message bus at `address`; null when there is none.
inline GDBusConnection* connect_to_bus(const std::string& address,
                                       GCancellable* cancellable = nullptr) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable, nullptr);
}

class FakeBusService {
 public:
  struct Call {
    std::string path, interface, method;
    std::string args;  // the parameters as GVariant text, e.g. ("backlight", "intel_backlight", 3)
  };
  // An object path and the introspection XML of the interfaces it answers besides Properties.
  struct Object {
    std::string path;
    std::string interfaces_xml;
  };
  // A method call as the serving thread gets it.
  struct Incoming {
    std::string_view sender, path, interface, method;
    GVariant* params;
    GDBusMethodInvocation* invocation;
  };
  // Answers a call itself, or returns false to leave it to the table. Runs on the serving thread.
  using Handler = std::function<bool(const Incoming&)>;

  static constexpr auto kTimeout = std::chrono::seconds(5);

  // Answers only from its table; started at once.
  FakeBusService(std::string address, std::string name, std::vector<std::string> paths,
                 std::string interfaces_xml = "")
      : FakeBusService(std::move(address), std::move(name), objects_at(paths, interfaces_xml)) {
    start();
  }
  // Started by start(), once the table holds what the service has from its first moment.
  FakeBusService(std::string address, std::string name, std::vector<Object> objects,
                 Handler handler = {})
      : address_(std::move(address)),
        name_(std::move(name)),
        objects_(std::move(objects)),
        handler_(std::move(handler)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    cancellable_ = g_cancellable_new();
  }
  ~FakeBusService() {
    if (thread_.joinable()) {
      // Through the context, so that a loop not yet running still hears it.
      g_main_context_invoke(
          context_,
          [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop_);
      thread_.join();
    }
    for (auto& [key, value] : props_) g_variant_unref(value);
    for (auto* invocation : held_) g_object_unref(invocation);
    g_object_unref(cancellable_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  FakeBusService(const FakeBusService&) = delete;
  FakeBusService& operator=(const FakeBusService&) = delete;

  // Connects, registers the objects and asks for the name; true once the service owns it.
  bool start() {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    if (!ready_cv_.wait_for(lock, 2 * kTimeout, [this] { return ready_; })) {
      g_cancellable_cancel(cancellable_);  // a bus that never answers the connection
      ready_cv_.wait(lock, [this] { return ready_; });
    }
    return owned_;
  }
  // True once the service owns its name.
  bool owned() const {
    std::lock_guard lock(mutex_);
    return owned_;
  }
  const std::string& name() const { return name_; }

  void set(const std::string& path, const std::string& property, GVariant* value) {
    g_variant_ref_sink(value);
    std::lock_guard lock(mutex_);
    auto& slot = props_[{path, property}];
    if (slot) g_variant_unref(slot);
    slot = value;
  }
  void unset(const std::string& path, const std::string& property) {
    std::lock_guard lock(mutex_);
    if (auto it = props_.find({path, property}); it != props_.end()) {
      g_variant_unref(it->second);
      props_.erase(it);
    }
  }
  // Tells the bus the property's value in the table changed, with PropertiesChanged.
  void announce(const std::string& path, const char* interface, const std::string& property) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
    {
      std::lock_guard lock(mutex_);
      if (auto it = props_.find({path, property}); it != props_.end())
        g_variant_builder_add(&changed, "{sv}", property.c_str(), it->second);
    }
    emit(nullptr, path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
         g_variant_new("(sa{sv}as)", interface, &changed, nullptr));
  }
  // A signal to `destination`, or to all when null; from any thread.
  void emit(const char* destination, const std::string& path, const char* interface,
            const char* signal, GVariant* args) {
    std::lock_guard lock(mutex_);
    if (bus_) {
      g_dbus_connection_emit_signal(bus_, destination, path.c_str(), interface, signal, args,
                                    nullptr);
    } else {
      g_variant_unref(g_variant_ref_sink(args));
    }
  }
  // Serves one more object, as one made by a call; from the handler, on the serving thread.
  void add_object(const Object& object) {
    GDBusNodeInfo* info = parse(object.interfaces_xml);
    if (!info) return;
    std::lock_guard lock(mutex_);
    infos_.push_back(info);
    if (bus_) register_object(bus_, object.path, info);
  }

  // Table calls other than Properties.Get and GetAll fail with this D-Bus error name, or succeed
  // when empty.
  void fail_methods_with(std::string error) {
    std::lock_guard lock(mutex_);
    method_error_ = std::move(error);
  }
  // Calls of these members ("GetAll", "Next", ...) are never answered.
  void hang(std::string member) {
    std::lock_guard lock(mutex_);
    hung_.insert(std::move(member));
  }
  // What the table answered besides Properties.Get and GetAll, in order.
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  static constexpr std::string_view kProperties = "org.freedesktop.DBus.Properties";
  static constexpr const char* kPropertiesXml =
      "<interface name='org.freedesktop.DBus.Properties'>"
      "<method name='Get'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='v' direction='out'/></method>"
      "<method name='GetAll'><arg type='s' direction='in'/>"
      "<arg type='a{sv}' direction='out'/></method>"
      "<method name='Set'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='v' direction='in'/></method>"
      "<signal name='PropertiesChanged'><arg type='s'/><arg type='a{sv}'/><arg type='as'/>"
      "</signal></interface>";

  static std::vector<Object> objects_at(const std::vector<std::string>& paths,
                                        const std::string& xml) {
    std::vector<Object> objects;
    for (const auto& path : paths) objects.push_back({path, xml});
    return objects;
  }
  static GDBusNodeInfo* parse(const std::string& interfaces_xml) {
    return g_dbus_node_info_new_for_xml(
        ("<node>" + std::string(kPropertiesXml) + interfaces_xml + "</node>").c_str(), nullptr);
  }
  void register_object(GDBusConnection* bus, const std::string& path, GDBusNodeInfo* info) {
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    for (GDBusInterfaceInfo** i = info->interfaces; *i; ++i)
      g_dbus_connection_register_object(bus, path.c_str(), *i, &vtable, this, nullptr, nullptr);
  }

  static void on_call(GDBusConnection*, const char* sender, const char* path, const char* iface,
                      const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto* service = static_cast<FakeBusService*>(self);
    {
      std::lock_guard lock(service->mutex_);
      if (service->hung_.count(method)) {
        service->held_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
        return;
      }
    }
    if (service->handler_ &&
        service->handler_({sender ? sender : "", path, iface, method, params, invocation})) {
      return;
    }
    service->answer_from_table(path, iface, method, params, invocation);
  }

  void answer_from_table(const char* path, std::string_view iface, std::string_view method,
                         GVariant* params, GDBusMethodInvocation* invocation) {
    std::lock_guard lock(mutex_);
    if (iface == kProperties && method == "GetAll") {
      GVariantBuilder all;
      g_variant_builder_init(&all, G_VARIANT_TYPE_VARDICT);
      for (const auto& [key, value] : props_)
        if (key.first == path) g_variant_builder_add(&all, "{sv}", key.second.c_str(), value);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sv})", &all));
      return;
    }
    if (iface == kProperties && method == "Get") {
      const char* name = nullptr;
      g_variant_get(params, "(&s&s)", nullptr, &name);
      const auto found = props_.find({path, name});
      if (found == props_.end()) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownProperty", name);
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", found->second));
      return;
    }
    gchar* text = g_variant_print(params, FALSE);
    calls_.push_back({path, std::string(iface), std::string(method), text});
    g_free(text);
    if (!method_error_.empty()) {
      g_dbus_method_invocation_return_dbus_error(invocation, method_error_.c_str(), "refused");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void serve() {
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = connect_to_bus(address_, cancellable_);
    bool owned = false;
    if (bus) {
      for (const auto& object : objects_) {
        GDBusNodeInfo* info = parse(object.interfaces_xml);
        if (!info) continue;
        infos_.push_back(info);
        register_object(bus, object.path, info);
      }
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", name_.c_str(), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
          std::chrono::milliseconds(kTimeout).count(), cancellable_, nullptr);
      owned = reply != nullptr;
      if (reply) g_variant_unref(reply);
    }
    {
      std::lock_guard lock(mutex_);
      bus_ = bus;
      owned_ = owned;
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
    for (auto* info : infos_) g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context_);
  }

  std::string address_, name_;
  std::vector<Object> objects_;
  Handler handler_;
  GMainContext* context_;
  GMainLoop* loop_;
  GCancellable* cancellable_;
  std::thread thread_;
  std::vector<GDBusNodeInfo*> infos_;  // the serving thread's
  mutable std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  bool owned_ = false;
  GDBusConnection* bus_ = nullptr;
  std::string method_error_;
  std::set<std::string> hung_;
  std::map<std::pair<std::string, std::string>, GVariant*> props_;
  std::vector<Call> calls_;
  std::vector<GDBusMethodInvocation*> held_;
};

}  // namespace tirvane_lib::fakes
