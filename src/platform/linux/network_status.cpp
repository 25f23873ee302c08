// NetworkManager over D-Bus, with the route table as the fallback where it does not run.
#include <charconv>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/linux/dbus.h"
#include "platform/linux/sysfs.h"
#include "platform/linux/network_status.h"
#include "util/text.h"

namespace tirvane_lib::platform {
namespace {

namespace fs = std::filesystem;
constexpr int kBusTimeoutMs = 1000;
constexpr const char* kNm = "org.freedesktop.NetworkManager";

// Splits a line at runs of blanks and tabs, so leading, trailing and doubled separators give no
// empty fields: " eth0\t0003 " gives "eth0" and "0003". The views point into the caller's text and
// must not outlive it.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  while (true) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    // For the last field find_first_of gives npos; the min turns that into the remaining length,
    // so remove_prefix stays in range.
    const auto end = std::min(line.find_first_of(" \t"), line.size());
    out.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
  return out;
}

using util::for_each_line;

std::optional<std::uint32_t> iana_type_of(const fs::path& dir) {
  std::error_code ec;
  const std::string uevent = linux_fs::read_attr(dir / "uevent").value_or("");
  // Wi-Fi and mobile interfaces are looked for before the hardware type, because a Wi-Fi interface
  // commonly reports type 1 as well and would otherwise pass for Ethernet.
  if (fs::exists(dir / "wireless", ec) || uevent.find("DEVTYPE=wlan") != std::string::npos)
    return kIanaWifi;
  if (uevent.find("DEVTYPE=wwan") != std::string::npos) return kIanaCellular;
  if (linux_fs::read_u64(dir / "type").value_or(0) == 1) return kIanaEthernet;  // ARPHRD_ETHER
  return std::nullopt;
}

// A connection kept for the life of the source; remade when the bus went away.
class NetworkManagerSource {
 public:
  explicit NetworkManagerSource(std::string address) : address_(std::move(address)) {}
  ~NetworkManagerSource() {
    if (bus_) g_object_unref(bus_);
  }

  // nullopt: NetworkManager cannot be asked; a snapshot or "no profile" otherwise.
  std::optional<std::optional<ProfileSnapshot>> read() {
    // Held for the whole reading, so that no other caller can replace bus_ between two property
    // calls. Those calls block, for up to kBusTimeoutMs apiece, and other readers wait that long
    // too.
    std::lock_guard lock(mutex_);
    if (!connect()) return std::nullopt;
    GVariant* primary = property("/org/freedesktop/NetworkManager", kNm, "PrimaryConnection");
    if (!primary) return std::nullopt;
    const std::string path = g_variant_get_string(primary, nullptr);
    g_variant_unref(primary);
    // "/" stands for no primary connection. The outer optional is filled and the inner one empty,
    // which internet_profile() takes as a final answer and does not follow with the route table.
    if (path == "/" || path.empty()) return std::optional<ProfileSnapshot>{};

    ProfileSnapshot snap;
    const auto connectivity = u32("/org/freedesktop/NetworkManager", kNm, "Connectivity");
    const auto state = u32("/org/freedesktop/NetworkManager", kNm, "State");
    if (connectivity) {
      switch (*connectivity) {
        case 1:
          snap.level = Connectivity::None;
          break;
        case 2:
          snap.level = Connectivity::ConstrainedInternetAccess;
          break;
        case 3:
          snap.level = Connectivity::LocalAccess;
          break;
        case 4:
          snap.level = Connectivity::InternetAccess;
          break;
        // With State 70 the level is InternetAccess; with another State, or one that could not be
        // read, it is None, since an empty optional never equals 70.
        default:
          // Checks switched off: NetworkManager's own advice is to trust a global connection.
          snap.level = state == 70u ? Connectivity::InternetAccess : Connectivity::None;
      }
    }
    const char* active = "org.freedesktop.NetworkManager.Connection.Active";
    if (GVariant* id = property(path, active, "Id")) {
      std::string name = g_variant_get_string(id, nullptr);
      if (!name.empty()) snap.name = std::move(name);
      g_variant_unref(id);
    }
    if (GVariant* type = property(path, active, "Type")) {
      snap.is_wlan = std::string_view(g_variant_get_string(type, nullptr)) == "802-11-wireless";
      g_variant_unref(type);
    }
    if (GVariant* devices = property(path, active, "Devices")) {
      // The first device alone decides the type when a connection spans several.
      if (g_variant_n_children(devices) > 0) {
        GVariant* first = g_variant_get_child_value(devices, 0);
        const std::string device = g_variant_get_string(first, nullptr);
        g_variant_unref(first);
        // An unreadable type becomes 0, which falls to the default and leaves iana_type as it was.
        switch (u32(device, "org.freedesktop.NetworkManager.Device", "DeviceType").value_or(0)) {
          case 1:
            snap.iana_type = kIanaEthernet;
            break;
          case 2:
            snap.iana_type = kIanaWifi;
            break;
          case 8:
            snap.iana_type = kIanaCellular;
            break;
          default:
            break;
        }
      }
      g_variant_unref(devices);
    }
    return std::optional<ProfileSnapshot>{std::move(snap)};
  }

 private:
  bool connect() {
    // Checked at the start of each reading. If opening fails, bus_ is null and the next reading
    // tries again.
    if (bus_ && !g_dbus_connection_is_closed(bus_)) return true;
    if (bus_) g_clear_object(&bus_);
    bus_ = linux_dbus::open_bus(address_);
    return bus_ != nullptr;
  }

  // The property's value (caller unrefs), or null.
  GVariant* property(const std::string& path, const char* iface, const char* name) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kNm, path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", iface, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kBusTimeoutMs, nullptr, &error);
    g_clear_error(&error);
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    // The unpacked value carries its own reference, so it outlives the reply released below.
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  std::optional<std::uint32_t> u32(const std::string& path, const char* iface, const char* name) {
    GVariant* v = property(path, iface, name);
    if (!v) return std::nullopt;
    std::optional<std::uint32_t> out;
    // A property of another type counts as unreadable, because g_variant_get_uint32 may only be
    // called on a uint32.
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(v);
    g_variant_unref(v);
    return out;
  }

  std::string address_;
  std::mutex mutex_;
  GDBusConnection* bus_ = nullptr;
};

class LinuxNetworkSource final : public ProfileSource {
 public:
  explicit LinuxNetworkSource(NetworkSettings settings)
      : settings_(std::move(settings)), nm_(settings_.bus_address) {}

  std::optional<ProfileSnapshot> internet_profile() override {
    if (settings_.bus_address != "none") {
      // Only an empty outer optional, meaning no answer from NetworkManager, goes on to the route
      // table.
      if (auto answer = nm_.read()) return *answer;
    }
    return route_table_profile(settings_);
  }

 private:
  // Must stay declared above nm_: members are initialised in this order, and nm_ is built from
  // settings_.bus_address once the constructor's argument has been moved from.
  NetworkSettings settings_;
  NetworkManagerSource nm_;
};

}  // namespace

std::optional<std::string> default_route_interface(std::string_view ipv4, std::string_view ipv6) {
  std::optional<std::string> found;
  // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
  for_each_line(ipv4, [&](std::string_view line) {
    const auto f = fields(line);
    // The callback cannot end the loop, so lines after the first match are skipped here. The size
    // check makes f[7] valid.
    if (found || f.size() < 8 || f[0] == "Iface") return;
    unsigned flags = 0;
    // The flags are hexadecimal, and bit 0 means the route is up: "0003" passes, "0002" does not.
    // Text that cannot be parsed leaves 0 and the route is passed over.
    std::from_chars(f[3].data(), f[3].data() + f[3].size(), flags, 16);
    if (f[1] == "00000000" && f[7] == "00000000" && (flags & 1u) && f[0] != "lo")
      found = std::string(f[0]);
  });
  if (found) return found;
  // dest prefix src prefix nexthop metric refcnt use flags iface
  for_each_line(ipv6, [&](std::string_view line) {
    const auto f = fields(line);
    if (found || f.size() < 10) return;
    // The prefix length must be zero too, as in the IPv4 test. Loopback is left out because the
    // kernel can list an unreachable default route on lo.
    if (f[0] == std::string(32, '0') && f[1] == "00" && f[9] != "lo") found = std::string(f[9]);
  });
  return found;
}

std::optional<ProfileSnapshot> route_table_profile(const NetworkSettings& settings) {
  const auto v4 = linux_fs::read_attr(settings.proc_root / "net" / "route", 256 * 1024);
  const auto v6 = linux_fs::read_attr(settings.proc_root / "net" / "ipv6_route", 256 * 1024);
  // A table that cannot be read counts as empty, so a system with only one of the two still gets
  // an answer.
  const auto iface = default_route_interface(v4.value_or(""), v6.value_or(""));
  if (!iface) return std::nullopt;
  ProfileSnapshot snap;
  // Inferred from the route alone; nothing is probed.
  snap.level = Connectivity::InternetAccess;
  snap.iana_type = iana_type_of(settings.sys_root / "class" / "net" / *iface);
  // An unknown type is an empty optional, which compares unequal and gives false.
  snap.is_wlan = snap.iana_type == kIanaWifi;
  return snap;
}

std::unique_ptr<ProfileSource> make_network_source(NetworkSettings settings) {
  return std::make_unique<LinuxNetworkSource>(std::move(settings));
}

ProfileSource& system_network() {
  // Built on the first call and kept until the program exits, so the reference stays valid.
  // Building it opens no connection; the first reading does.
  static const auto source = make_network_source();
  return *source;
}

}  // namespace tirvane_lib::platform
