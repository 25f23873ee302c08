// The default routes from procfs and the interface addresses from getifaddrs().
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/local_address.h"
#include "util/text.h"

namespace tirvane_lib::platform {
namespace {

std::string strategy_error(int error) {
  return std::string("An error occurred executing the underlying strategy error.\n") +
         std::strerror(error);
}

class LinuxLocalNetwork final : public LocalNetwork {
 public:
  Result<std::vector<std::string>> default_route_interfaces() override {
    std::ifstream in("/proc/net/route");
    // No IPv4 routing at all reads as an empty table.
    if (!in) {
      // errno still holds the reason of the failed open, so it is read before other calls can
      // change it.
      if (errno == ENOENT) return std::vector<std::string>{};
      return fail(strategy_error(errno));
    }
    std::stringstream text;
    // Read to the end of the stream, because procfs reports a size of 0 for its files.
    text << in.rdbuf();
    return parse_default_routes(text.str());
  }

  Result<std::vector<InterfaceAddress>> ipv4_addresses() override {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return fail(strategy_error(errno));
    std::vector<InterfaceAddress> out;
    for (const ifaddrs* it = list; it; it = it->ifa_next) {
      // An interface without an address has a null ifa_addr, and other families share the list.
      if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_name) continue;
      const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
      out.push_back({it->ifa_name, ntohl(in->sin_addr.s_addr)});
    }
    ::freeifaddrs(list);
    return out;
  }
};

}  // namespace

std::vector<std::string> parse_default_routes(std::string_view table) {
  std::vector<std::string> out;
  bool header = true;
  util::for_each_line(table, [&](std::string_view line) {
    if (std::exchange(header, false)) return;  // "Iface Destination Gateway ..."
    std::istringstream fields{std::string(line)};
    std::string iface, destination;
    // The line "eth0 00000000 0100A8C0" yields "eth0": an all-zero destination marks the default
    // route. Lines with fewer than two fields are skipped, and an interface with two such routes
    // is listed twice, in table order.
    if (fields >> iface >> destination && destination == "00000000") out.push_back(iface);
  });
  return out;
}

LocalNetwork& system_local_network() {
  static LinuxLocalNetwork network;
  return network;
}

}  // namespace tirvane_lib::platform
