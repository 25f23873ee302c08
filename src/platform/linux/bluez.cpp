// BlueZ over D-Bus: each paired org.bluez.Device1 is one device node, and a watch follows their
// connections from the object manager's signals on a main context of the watching thread.
#include "platform/linux/bluez.h"

#include <gio/gio.h>

#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string_view>
#include <type_traits>

#include "platform/linux/dbus.h"

namespace tirvane_lib::platform {
namespace {

constexpr const char* kBluez = "org.bluez";
constexpr std::string_view kDevice = "org.bluez.Device1";
constexpr std::string_view kBattery = "org.bluez.Battery1";
constexpr std::string_view kAdapter = "org.bluez.Adapter1";
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";
constexpr int kCallTimeoutMs = 2000;
constexpr guint kRetryMs = 2000;

// What a device object says of itself, or what one signal changed of it.
struct DeviceProps {
  std::optional<std::string> alias, name, address;
  std::optional<bool> paired, bonded, connected;
  std::optional<std::uint8_t> battery;
};

template <class T>
std::optional<T> lookup(GVariant* dict, const char* key) {
  const GVariantType* type = std::is_same_v<T, std::string> ? G_VARIANT_TYPE_STRING
                             : std::is_same_v<T, bool>      ? G_VARIANT_TYPE_BOOLEAN
                                                            : G_VARIANT_TYPE_BYTE;
  GVariant* value = g_variant_lookup_value(dict, key, type);
  if (!value) return std::nullopt;
  std::optional<T> out;
  if constexpr (std::is_same_v<T, std::string>) {
    out = g_variant_get_string(value, nullptr);
  } else if constexpr (std::is_same_v<T, bool>) {
    out = g_variant_get_boolean(value) != FALSE;
  } else {
    out = g_variant_get_byte(value);
  }
  g_variant_unref(value);
  return out;
}

// Adds what `props` (a{sv}) of interface `iface` says to `into`.
void read_props(DeviceProps& into, std::string_view iface, GVariant* props) {
  if (iface == kDevice) {
    if (auto v = lookup<std::string>(props, "Alias")) into.alias = std::move(v);
    if (auto v = lookup<std::string>(props, "Name")) into.name = std::move(v);
    if (auto v = lookup<std::string>(props, "Address")) into.address = std::move(v);
    if (auto v = lookup<bool>(props, "Paired")) into.paired = v;
    if (auto v = lookup<bool>(props, "Bonded")) into.bonded = v;
    if (auto v = lookup<bool>(props, "Connected")) into.connected = v;
  } else if (iface == kBattery) {
    if (auto v = lookup<std::uint8_t>(props, "Percentage")) into.battery = v;
  }
}

// Every interface of an a{sa{sv}}; false when none is a device's.
bool read_interfaces(DeviceProps& into, GVariant* interfaces) {
  bool device = false;
  GVariantIter iter;
  const char* iface = nullptr;
  GVariant* props = nullptr;
  g_variant_iter_init(&iter, interfaces);
  while (g_variant_iter_next(&iter, "{&s@a{sv}}", &iface, &props)) {
    device = device || iface == kDevice;
    read_props(into, iface, props);
    g_variant_unref(props);
  }
  return device;
}

void overlay(DeviceProps& into, DeviceProps changes) {
  const auto take = [](auto& slot, auto& value) {
    if (value) slot = std::move(value);
  };
  take(into.alias, changes.alias);
  take(into.name, changes.name);
  take(into.address, changes.address);
  take(into.paired, changes.paired);
  take(into.bonded, changes.bonded);
  take(into.connected, changes.connected);
  take(into.battery, changes.battery);
}

bool is_paired(const DeviceProps& p) {
  return p.paired.value_or(false) || p.bonded.value_or(false);
}

// BlueZ's alias is the user's name for the device, else its own, else its address.
std::string display_name(const DeviceProps& p) { return p.alias.value_or(p.name.value_or("")); }

// The device objects of the object manager, by path; nullopt when BlueZ did not answer.
std::optional<std::map<std::string, DeviceProps>> managed_devices(GDBusConnection* bus) {
  GError* error = nullptr;
  // Never started for us: a status reading must not switch Bluetooth on.
  GVariant* reply =
      g_dbus_connection_call_sync(bus, kBluez, "/", kObjectManager, "GetManagedObjects", nullptr,
                                  G_VARIANT_TYPE("(a{oa{sa{sv}}})"),
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
  g_clear_error(&error);
  if (!reply) return std::nullopt;
  std::map<std::string, DeviceProps> devices;
  GVariant* objects = g_variant_get_child_value(reply, 0);
  GVariantIter iter;
  const char* path = nullptr;
  GVariant* interfaces = nullptr;
  g_variant_iter_init(&iter, objects);
  while (g_variant_iter_next(&iter, "{&o@a{sa{sv}}}", &path, &interfaces)) {
    DeviceProps props;
    if (read_interfaces(props, interfaces)) devices.emplace(path, std::move(props));
    g_variant_unref(interfaces);
  }
  g_variant_unref(objects);
  g_variant_unref(reply);
  return devices;
}

std::string bare_address(std::string_view address) {
  std::string out;
  for (const char c : address) {
    if (c != ':') out += char(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

class BluezNodes final : public NodeSource {
 public:
  explicit BluezNodes(std::string address) : address_(std::move(address)) {}
  ~BluezNodes() override {
    if (bus_) g_object_unref(bus_);
  }

  std::vector<RawNode> present_nodes() override {
    std::lock_guard lock(mutex_);
    if (bus_ && g_dbus_connection_is_closed(bus_)) g_clear_object(&bus_);
    if (!bus_) bus_ = linux_dbus::open_bus(address_);
    if (!bus_) return {};
    const auto devices = managed_devices(bus_);
    if (!devices) return {};
    // BlueZ keeps a dual-mode device as one object, so there are no separate LE nodes; the map
    // gives the paths in order, which the object manager's answer does not.
    std::vector<RawNode> nodes;
    for (const auto& [path, p] : *devices) {
      if (!is_paired(p)) continue;
      RawNode node{.instance_id = path, .name = display_name(p), .primary = true};
      if (p.battery) node.battery_a = RawNode::Bytes{*p.battery};
      if (p.connected) node.connection = RawNode::Bytes{std::uint8_t(*p.connected)};
      if (p.address) node.address = bare_address(*p.address);
      nodes.push_back(std::move(node));
    }
    return nodes;
  }

 private:
  std::string address_;
  std::mutex mutex_;
  GDBusConnection* bus_ = nullptr;
};

// One watcher over every paired device. Signals are subscribed to before GetManagedObjects, so
// that no change falls between the two. Those that arrive before its answer are already in it
// and are dispatched after it: they are folded into the enumeration, which ends once they are
// through, and only then are the devices reported.
class BluezWatch final : public WatchSource {
 public:
  explicit BluezWatch(std::string address)
      : address_(std::move(address)), context_(g_main_context_new()) {}

  ~BluezWatch() override {
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (bus_) {
      for (const guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
      g_object_unref(bus_);
    }
    g_main_context_unref(context_);
  }

  std::vector<Result<void>> start(WatchSink& sink) override {
    sink_ = &sink;
    auto bus = linux_dbus::connect_bus(address_, G_BUS_TYPE_SYSTEM);
    if (!bus) return {fail("cannot reach the system bus: " + bus.error())};
    bus_ = *bus;
    // Callbacks run on the context that is the thread's default when they are registered.
    g_main_context_push_thread_default(context_);
    for (const char* member : {"InterfacesAdded", "InterfacesRemoved"}) {
      subscriptions_.push_back(
          g_dbus_connection_signal_subscribe(bus_, kBluez, kObjectManager, member, nullptr, nullptr,
                                             G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr));
    }
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        bus_, kBluez, "org.freedesktop.DBus.Properties", "PropertiesChanged", nullptr,
        kDevice.data(), G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr));
    // Bluetooth may start after us, and restart while we run.
    watch_id_ = g_bus_watch_name_on_connection(bus_, kBluez, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               on_appeared, on_vanished, this, nullptr);
    g_main_context_pop_thread_default(context_);
    return {Result<void>{}};
  }

  bool wait(std::chrono::milliseconds period) override {
    bool due = false;
    GSource* timer = g_timeout_source_new(guint(period.count()));
    g_source_set_callback(
        timer,
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &due, nullptr);
    g_source_attach(timer, context_);
    while (!due && !stopped_) g_main_context_iteration(context_, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    return !stopped_;
  }

  void stop() override {
    stopped_ = true;
    g_main_context_wakeup(context_);
  }

 private:
  struct Tracked {
    DeviceProps props;
    bool announced = false;  // reported as added, not yet as removed
  };

  static void on_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    auto* watch = static_cast<BluezWatch*>(self);
    watch->owned_ = true;
    watch->enumerate();
  }

  static void on_vanished(GDBusConnection*, const gchar*, gpointer self) {
    auto* watch = static_cast<BluezWatch*>(self);
    watch->owned_ = false;
    watch->enumerated_ = false;
    // Its objects went with it; what it shows when it is back is its first enumeration again,
    // so a restart announces nothing.
    for (const auto& [path, device] : watch->devices_) {
      if (device.announced) watch->sink_->removed(path);
    }
    watch->devices_.clear();
    watch->sink_->enumeration_restarted(0);
  }

  void enumerate() {
    auto devices = managed_devices(bus_);
    if (!devices)
      return later(kRetryMs, [](BluezWatch& w) {
        if (w.owned_ && !w.enumerated_) w.enumerate();
      });
    devices_.clear();
    for (auto& [path, props] : *devices) devices_[path].props = std::move(props);
    // The signals that came before the answer are queued at the default priority: they go
    // first.
    later(0, [](BluezWatch& w) {
      if (w.owned_ && !w.enumerated_) w.complete_enumeration();
    });
  }

  void complete_enumeration() {
    enumerated_ = true;
    for (auto& [path, device] : devices_) {
      device.announced = is_paired(device.props);
      if (device.announced)
        sink_->added(0, path, display_name(device.props), device.props.connected);
    }
    sink_->enumeration_completed(0);
  }

  // Runs `then` on the watch's context after `ms` (0: once nothing more urgent is pending).
  void later(guint ms, void (*then)(BluezWatch&)) {
    struct Call {
      BluezWatch* watch;
      void (*then)(BluezWatch&);
    };
    GSource* source = ms ? g_timeout_source_new(ms) : g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_LOW);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          auto* call = static_cast<Call*>(data);
          call->then(*call->watch);
          return G_SOURCE_REMOVE;
        },
        new Call{this, then}, [](gpointer data) { delete static_cast<Call*>(data); });
    g_source_attach(source, context_);
    g_source_unref(source);
  }

  static void on_signal(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                        const gchar* member, GVariant* params, gpointer self) {
    auto* watch = static_cast<BluezWatch*>(self);
    const std::string_view name = member;
    if (name == "InterfacesAdded" && g_variant_is_of_type(params, G_VARIANT_TYPE("(oa{sa{sv}})"))) {
      const char* object = nullptr;
      GVariant* interfaces = nullptr;
      g_variant_get(params, "(&o@a{sa{sv}})", &object, &interfaces);
      DeviceProps changes;
      const bool device = read_interfaces(changes, interfaces);
      g_variant_unref(interfaces);
      if (device || watch->devices_.contains(object)) watch->apply(object, std::move(changes));
    } else if (name == "InterfacesRemoved" &&
               g_variant_is_of_type(params, G_VARIANT_TYPE("(oas)"))) {
      const char* object = nullptr;
      GVariantIter* interfaces = nullptr;
      g_variant_get(params, "(&oas)", &object, &interfaces);
      const char* iface = nullptr;
      while (g_variant_iter_next(interfaces, "&s", &iface)) {
        if (iface == kDevice) watch->forget(object);
        // An adapter may go without a word about its devices.
        if (iface == kAdapter) watch->forget_under(std::string(object) + "/");
      }
      g_variant_iter_free(interfaces);
    } else if (name == "PropertiesChanged" &&
               g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) {
      const char* iface = nullptr;
      GVariant* changed = nullptr;
      g_variant_get(params, "(&s@a{sv}as)", &iface, &changed, nullptr);
      DeviceProps changes;
      read_props(changes, iface, changed);
      g_variant_unref(changed);
      // A device we never saw added is not one we can tell paired or not.
      if (iface == kDevice && watch->devices_.contains(path))
        watch->apply(path, std::move(changes));
    }
  }

  void apply(const std::string& path, DeviceProps changes) {
    Tracked& device = devices_[path];
    const std::optional<bool> connected = changes.connected;
    overlay(device.props, std::move(changes));
    if (!enumerated_) return;
    const bool paired = is_paired(device.props);
    if (paired && !device.announced) {
      device.announced = true;
      sink_->added(0, path, display_name(device.props), device.props.connected);
    } else if (!paired && device.announced) {
      device.announced = false;
      sink_->removed(path);
    } else if (paired && connected) {
      sink_->updated(0, path, connected);
    }
  }

  void forget(const std::string& path) {
    const auto found = devices_.find(path);
    if (found == devices_.end()) return;
    if (found->second.announced) sink_->removed(path);
    devices_.erase(found);
  }

  void forget_under(const std::string& prefix) {
    std::vector<std::string> paths;
    for (const auto& [path, device] : devices_) {
      if (path.starts_with(prefix)) paths.push_back(path);
    }
    for (const auto& path : paths) forget(path);
  }

  std::string address_;
  GMainContext* context_;
  GDBusConnection* bus_ = nullptr;
  WatchSink* sink_ = nullptr;
  std::vector<guint> subscriptions_;
  guint watch_id_ = 0;
  std::atomic<bool> stopped_{false};
  bool owned_ = false;
  bool enumerated_ = false;  // the devices have been reported since BlueZ last appeared
  std::map<std::string, Tracked> devices_;
};

}  // namespace

std::unique_ptr<NodeSource> make_bluez_nodes(std::string bus_address) {
  return std::make_unique<BluezNodes>(std::move(bus_address));
}

std::unique_ptr<WatchSource> make_bluez_watch(std::string bus_address) {
  return std::make_unique<BluezWatch>(std::move(bus_address));
}

NodeSource& system_bluetooth_nodes() {
  static const auto nodes = make_bluez_nodes();
  return *nodes;
}

}  // namespace tirvane_lib::platform
