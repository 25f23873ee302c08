#pragma once
// What the file share needs to find the computer's address on the local network.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace tirvane_lib::platform {

struct InterfaceAddress {
  std::string interface;
  std::uint32_t ipv4 = 0;  // host byte order
  friend bool operator==(const InterfaceAddress&, const InterfaceAddress&) = default;
};

class LocalNetwork {
 public:
  virtual ~LocalNetwork() = default;
  // Interfaces that carry an IPv4 route to 0.0.0.0, in routing-table order.
  virtual Result<std::vector<std::string>> default_route_interfaces() = 0;
  // Every IPv4 address of every interface, in the system's list order.
  virtual Result<std::vector<InterfaceAddress>> ipv4_addresses() = 0;
};

// The interface names of "/proc/net/route" lines whose destination is 0.0.0.0, in order.
std::vector<std::string> parse_default_routes(std::string_view route_table);

// /proc/net/route and getifaddrs().
LocalNetwork& system_local_network();

}  // namespace tirvane_lib::platform
