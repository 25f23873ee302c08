#pragma once
// The network status backend: NetworkManager, else the route table.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/network.h"

namespace tirvane_lib::platform {

struct NetworkSettings {
  // Where NetworkManager is asked: empty for the system bus, "none" to skip it.
  std::string bus_address;
  std::filesystem::path proc_root = "/proc";
  std::filesystem::path sys_root = "/sys";
};

// NetworkManager where it runs, else the default route and the type of its interface.
std::unique_ptr<ProfileSource> make_network_source(NetworkSettings settings = {});

// The route-table reading on its own (no name; online when a default route exists).
std::optional<ProfileSnapshot> route_table_profile(const NetworkSettings& settings);
// The interface of the first IPv4, else IPv6, default route in the two route tables.
std::optional<std::string> default_route_interface(std::string_view ipv4_table,
                                                   std::string_view ipv6_table);

}  // namespace tirvane_lib::platform
