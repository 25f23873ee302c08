/*
 * Boils the system's many Bluetooth nodes down to one entry per connected device and puts the
 * computer in front. Raw nodes pass admit_node and a second name filter, get a clean name and an
 * address or name key, and are grouped by that key; each connected group is then described by its
 * best node. Callers share a DeviceListCache, whose flag admits one enumeration at a time and
 * whose mutex guards the last list.
 */
#include "commands/devices.h"

#include <algorithm>
#include <map>
#include <span>

#include "commands/battery.h"
#include "commands/device_names.h"
#include "util/unicode.h"

namespace tirvane_lib::commands {
namespace {

constexpr std::size_t kLargestProperty = 4096;

// Searched for anywhere in a lower-cased name, so entries must be lower case, here and in the two
// tables below.
constexpr std::string_view kAdapterPhrases[] = {
    "bluetooth adapter", "bluetooth radio",   "bluetooth le",        "bluetooth usb",
    "bluetooth module",  "generic bluetooth", "microsoft bluetooth",
};
// Matched only at the start of the trimmed name; the space in "generic " keeps it from matching a
// longer word.
constexpr std::string_view kServicePrefixes[] = {
    "generic ",   "device information", "battery service", "human interface device service",
    "hands-free",
};
constexpr std::string_view kServiceNames[] = {
    "bluetooth peripheral device",
    "standard serial over bluetooth",
    "device identification",
};

bool contains_any(std::string_view text, std::span<const std::string_view> phrases) {
  return std::ranges::any_of(phrases,
                             [&](std::string_view p) { return text.find(p) != text.npos; });
}

// True for empty text, so callers check the length as well.
bool all_hex(std::string_view text) {
  return std::ranges::all_of(text, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// An empty or oversized property counts as absent.
const platform::RawNode::Bytes* usable(const std::optional<platform::RawNode::Bytes>& value) {
  if (!value || value->empty() || value->size() > kLargestProperty) return nullptr;
  return &*value;
}

// Gives nullopt for a malformed or all-zero address, which makes devices_from_nodes group the node
// by name instead.
std::optional<std::string> real_address(std::optional<std::string> address) {
  if (!address || !is_hex_mac(*address) || *address == "000000000000") return std::nullopt;
  return address;
}

// The second filter reads the name as it came, untrimmed.
bool names_a_service(const DeviceNode& node) {
  const std::string lower = util::lower_utf8(node.name);
  return contains_any(lower, kServiceNames) || lower.starts_with("rfcomm");
}

// `group` must not be empty. ID and name come from the node with the smallest key, but the battery
// is the highest of the whole group, so it may come from another node.
ConnectedDevice describe(const std::vector<DeviceNode>& group) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < group.size(); ++i) {
    if (representative_key(group, i) < representative_key(group, best)) best = i;
  }
  // Starting at 0 lets the -1 of unread levels lose, and 0 then means unknown. Readings end at
  // 100, so the cast to a byte loses nothing.
  std::int32_t battery = 0;
  for (const auto& node : group) battery = std::max(battery, node.battery);
  const DeviceNode& rep = group[best];
  return {
      .id = rep.instance_id,
      .name = rep.clean_name,
      .battery = static_cast<std::uint8_t>(battery),
      .battery_known = battery > 0,
      .device_type = std::string(classify_device_kind(rep.clean_name)),
      .charging = false,
      .connected = true,
  };
}

// One connected node is enough. A battery level stands in for the connection only where the state
// is unknown; a node that says it is not connected doesn't count through its battery.
bool is_connected_group(const std::vector<DeviceNode>& group) {
  return std::ranges::any_of(group, [](const DeviceNode& n) {
    return n.connection == ConnectionState::Connected ||
           (n.connection == ConnectionState::Unknown && n.battery > 0);
  });
}

}  // namespace

void to_json(Json& json, const ConnectedDevice& d) {
  json = Json{{"id", d.id},
              {"name", d.name},
              {"battery", d.battery},
              {"battery_known", d.battery_known},
              {"device_type", d.device_type},
              {"charging", d.charging},
              {"connected", d.connected}};
}

bool is_hex_mac(std::string_view text) { return text.size() == 12 && all_hex(text); }

std::optional<std::string> address_from_instance_id(std::string_view upper_id) {
  // "BTHENUM\DEV_A1B2C3D4E5F6\7" gives A1B2C3D4E5F6. Twelve zeros after "DEV_" end the search with
  // nullopt, while anything that isn't twelve hex digits falls through to the rule below.
  if (const auto dev = upper_id.find("DEV_"); dev != upper_id.npos) {
    const auto candidate = upper_id.substr(dev + 4, 12);
    if (is_hex_mac(candidate)) return real_address(std::string(candidate));
  }
  // A last component "7&1A2B&0&A1B2C3D4E5F6_C0" becomes "A1B2C3D4E5F6_C0" after the last "&", then
  // A1B2C3D4E5F6 once cut at "_". Without any of these separators the whole text is tested.
  std::string_view piece = upper_id;
  if (const auto slash = piece.rfind('\\'); slash != piece.npos) piece.remove_prefix(slash + 1);
  if (const auto amp = piece.rfind('&'); amp != piece.npos) piece.remove_prefix(amp + 1);
  piece = piece.substr(0, piece.find('_'));
  return real_address(std::string(piece));
}

bool is_guid_service_node(std::string_view id) {
  if (!id.ends_with('}')) return false;
  const auto open = id.rfind('{');
  if (open == id.npos) return false;
  // The ID ends in "}", so the last "{" lies before it and the length can't go below zero.
  std::string_view guid = id.substr(open + 1, id.size() - open - 2);
  constexpr std::size_t kParts[] = {8, 4, 4, 4, 12};
  for (std::size_t i = 0; i < std::size(kParts); ++i) {
    const auto dash = guid.find('-');
    const auto part = guid.substr(0, dash);
    if (part.size() != kParts[i] || !all_hex(part)) return false;
    const bool last = i + 1 == std::size(kParts);
    // A dash must follow each part but the last: too few parts fail early, and a sixth part fails
    // because a dash is still found at the fifth.
    if (last != (dash == guid.npos)) return false;
    if (!last) guid.remove_prefix(dash + 1);
  }
  return true;
}

std::int32_t read_le_battery(const std::optional<platform::RawNode::Bytes>& value) {
  const auto* bytes = usable(value);
  if (!bytes || (bytes->size() != 1 && bytes->size() != 2 && bytes->size() != 4)) return -1;
  std::uint32_t level = 0;
  // Goes from the last byte to the first, so the bytes 2D 00 give 45. A level of 0 is rejected
  // below like one above 100.
  for (std::size_t i = bytes->size(); i-- > 0;) level = (level << 8) | (*bytes)[i];
  return level >= 1 && level <= 100 ? std::int32_t(level) : -1;
}

std::optional<DeviceNode> admit_node(const platform::RawNode& raw) {
  if (!raw.ok) return std::nullopt;
  const std::string name = raw.name.value_or("");
  // The filters see the trimmed, lower-cased name, but the node keeps the name as it was read.
  const std::string test = util::lower_utf8(util::trim_unicode_space(name));
  if (test.empty() || contains_any(test, kAdapterPhrases)) return std::nullopt;
  if (is_guid_service_node(raw.instance_id)) return std::nullopt;
  if (std::ranges::any_of(kServicePrefixes,
                          [&](std::string_view p) { return test.starts_with(p); }))
    return std::nullopt;

  DeviceNode node{.instance_id = raw.instance_id, .name = name};
  node.battery = read_le_battery(raw.battery_a);
  // The second property is consulted only when the first holds no valid level.
  if (node.battery < 0) node.battery = read_le_battery(raw.battery_b);
  // Only the first byte counts. An absent property leaves the state Unknown, which
  // is_connected_group treats differently from NotConnected.
  if (const auto* connection = usable(raw.connection)) {
    node.connection =
        connection->front() != 0 ? ConnectionState::Connected : ConnectionState::NotConnected;
  }
  node.address = raw.address;
  node.primary = raw.primary;
  return node;
}

// Tuples compare field by field and false sorts before true, so each flag is worded as a drawback.
// The index comes last and makes keys unique, so the earlier node wins a tie.
RepresentativeKey representative_key(const std::vector<DeviceNode>& group, std::size_t index) {
  const DeviceNode& n = group[index];
  const std::string clean_lower = util::lower_utf8(n.clean_name);
  const bool longer_name_extends_it = std::ranges::any_of(group, [&](const DeviceNode& m) {
    return m.name.size() > n.clean_name.size() &&
           std::string_view(util::lower_utf8(m.name)).starts_with(clean_lower);
  });
  // True for a name with no suffix cut that no longer name in the group extends. With battery and
  // primary flags equal, "LE_Buds" is such a name and loses to "Buds Stereo", whose clean name
  // "Buds" its own full name extends.
  const bool base_name = !longer_name_extends_it && n.name == n.clean_name;
  return {n.battery <= 0, !n.is_primary_node, base_name, n.clean_name.size(), index};
}

std::vector<ConnectedDevice> devices_from_nodes(const std::vector<platform::RawNode>& raw_nodes) {
  // The map sorts by key, so first-seen order is kept separately.
  std::vector<std::string> order;
  std::map<std::string, std::vector<DeviceNode>> groups;
  for (const auto& raw : raw_nodes) {
    auto node = admit_node(raw);
    if (!node || names_a_service(*node)) continue;
    node->clean_name = strip_profile_suffix(node->name);
    const std::string upper_id = util::upper_utf8(node->instance_id);
    // An address given by the system is final: if it proves unusable, the ID is not searched and
    // the name becomes the key.
    const auto address =
        node->address ? real_address(node->address) : address_from_instance_id(upper_id);
    // The system's own answer wins; the ID's prefix decides only when there is none.
    node->is_primary_node = node->primary.value_or(upper_id.starts_with("BTHENUM\\DEV_") ||
                                                   upper_id.starts_with("BTHLE\\DEV_"));
    // The prefixes keep the two kinds of key apart, so a device whose name looks like an address
    // can't join that address's group.
    std::string key = address ? "mac:" + *address : "name:" + util::lower_utf8(node->clean_name);
    auto [slot, fresh] = groups.try_emplace(key);
    if (fresh) order.push_back(std::move(key));
    slot->second.push_back(std::move(*node));
  }

  std::vector<ConnectedDevice> devices;
  for (const auto& key : order) {
    const auto& group = groups.at(key);
    if (is_connected_group(group)) devices.push_back(describe(group));
  }
  return devices;
}

DeviceListCache& device_list_cache() {
  static DeviceListCache cache;
  return cache;
}

std::vector<ConnectedDevice> enumerate_bluetooth_devices(platform::NodeSource& nodes,
                                                         DeviceListCache& cache) {
  // `exchange` sets the flag and returns its old value in one step, so of several simultaneous
  // callers just one enumerates. The others get the last stored list, which is empty until a first
  // enumeration has finished.
  if (cache.enumeration_in_progress.exchange(true)) {
    std::lock_guard lock(cache.mutex);
    return cache.list;
  }
  // Cleared on every way out, so a failed enumeration never leaves later callers on the cache.
  struct Clear {
    std::atomic<bool>& flag;
    ~Clear() { flag.store(false); }
  } clear{cache.enumeration_in_progress};
  // Runs without the mutex, so concurrent callers can read the cache meanwhile. If it throws, the
  // old list stays.
  auto devices = devices_from_nodes(nodes.present_nodes());
  // Declared after `clear`, so the lock is released before the flag is cleared, and by then the
  // new list is in place.
  std::lock_guard lock(cache.mutex);
  cache.list = devices;
  return devices;
}

ConnectedDevice computer_entry(platform::PowerSource& power) {
  ConnectedDevice entry{.id = "laptop", .name = "This PC", .device_type = "laptop"};
  // Starts as a failure so that a throwing source ends like a failed reading: the entry with no
  // known battery.
  Result<platform::PowerStatus> status = fail("unread");
  try {
    status = power.status();
  } catch (...) {
  }
  if (!status) return entry;
  const BatteryInfo info = battery_info_from(*status);
  entry.battery = info.percent;
  entry.charging = info.is_charging;
  // A desktop, or a battery whose level the system does not know, has no level to show.
  const bool flag_known = status->battery_flag != platform::kUnknownByte;
  // The flag is tested for its bit only when known, since the unknown value is a marker and not a
  // set of bits.
  const bool no_battery = flag_known && (status->battery_flag & platform::kNoSystemBattery);
  entry.battery_known = !no_battery && status->life_percent != platform::kUnknownByte;
  return entry;
}

std::vector<ConnectedDevice> get_connected_devices(platform::PowerSource& power,
                                                   platform::NodeSource& nodes,
                                                   DeviceListCache& cache) {
  // Built before the `try`, so the entry is already in the list when an enumeration fails.
  std::vector<ConnectedDevice> out{computer_entry(power)};
  try {
    auto devices = enumerate_bluetooth_devices(nodes, cache);
    out.insert(out.end(), std::make_move_iterator(devices.begin()),
               std::make_move_iterator(devices.end()));
  } catch (...) {
    // A failed enumeration gives the computer's entry alone.
  }
  return out;
}

}  // namespace tirvane_lib::commands
