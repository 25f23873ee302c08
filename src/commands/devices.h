#pragma once
// The computer and its connected Bluetooth devices with their batteries, one entry per device
// however many nodes the system gives it.
// Commands get_connected_devices; event "device-connection" and start step "device-watcher" in
// device_watcher.h.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/bluetooth.h"
#include "platform/power.h"
#include "shell/command.h"
#include "util/json.h"

namespace tirvane_lib::commands {

struct ConnectedDevice {
  std::string id;
  std::string name;
  std::uint8_t battery = 0;
  bool battery_known = false;
  std::string device_type;
  bool charging = false;
  bool connected = true;
  friend bool operator==(const ConnectedDevice&, const ConnectedDevice&) = default;
};
void to_json(Json& json, const ConnectedDevice& device);

enum class ConnectionState { Connected, NotConnected, Unknown };

// One admitted node; the last two fields are filled when it is grouped.
struct DeviceNode {
  std::string instance_id;
  std::string name;           // as read, not trimmed
  std::int32_t battery = -1;  // 1 to 100, or -1
  ConnectionState connection = ConnectionState::Unknown;
  std::optional<std::string> address{};  // from the system, before the instance-ID rule
  std::optional<bool> primary{};
  std::string clean_name{};
  bool is_primary_node = false;
};

// Exactly twelve hexadecimal digits.
bool is_hex_mac(std::string_view text);
// The address in an upper-cased instance ID: after "DEV_", else the last "\" component's last
// "&" piece up to "_". Twelve zeros count as none.
std::optional<std::string> address_from_instance_id(std::string_view upper_id);
// The ID ends in a {8-4-4-4-12} hexadecimal GUID: a service, not a device.
bool is_guid_service_node(std::string_view instance_id);
// 1 to 100 from a 1, 2 or 4-byte little-endian value, else -1.
std::int32_t read_le_battery(const std::optional<platform::RawNode::Bytes>& value);

// The node as the list keeps it, or nullopt when it never names a user device.
std::optional<DeviceNode> admit_node(const platform::RawNode& raw);

// Ordering key of node `index` of a group, smallest first: a known battery, a primary node, not a
// base name (see the definition), a shorter clean name, an earlier node.
using RepresentativeKey = std::tuple<bool, bool, bool, std::size_t, std::size_t>;
RepresentativeKey representative_key(const std::vector<DeviceNode>& group, std::size_t index);

// The whole reading of a node list: admission, the second filter, grouping by address or name,
// the connected groups with their representative and highest battery, in first-seen order.
std::vector<ConnectedDevice> devices_from_nodes(const std::vector<platform::RawNode>& nodes);

// The last completed list, handed to a caller that comes while an enumeration runs.
struct DeviceListCache {
  std::atomic<bool> enumeration_in_progress{false};
  std::mutex mutex;
  std::vector<ConnectedDevice> list;
};
DeviceListCache& device_list_cache();

// Bluetooth devices only. One enumeration at a time: a concurrent caller gets the cache at once.
std::vector<ConnectedDevice> enumerate_bluetooth_devices(platform::NodeSource& nodes,
                                                         DeviceListCache& cache);

// "This PC", with the battery and charging rules of the battery display.
ConnectedDevice computer_entry(platform::PowerSource& power);

// The computer first, then the Bluetooth devices. Never fails.
std::vector<ConnectedDevice> get_connected_devices(platform::PowerSource& power,
                                                   platform::NodeSource& nodes,
                                                   DeviceListCache& cache);

inline constexpr std::array kDevicesCommands{
    shell::Command{"get_connected_devices", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, [] {
                       return get_connected_devices(platform::system_power_source(),
                                                    platform::system_bluetooth_nodes(),
                                                    device_list_cache());
                     });
                   }},
};

}  // namespace tirvane_lib::commands
