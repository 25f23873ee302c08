#pragma once
// Whether and over what kind of link the computer is online, for the network alert.
// Commands get_network_status; no events; no start step.
#include <optional>
#include <string>

#include "platform/network.h"
#include "shell/command.h"
#include "util/json.h"

namespace tirvane_lib::commands {

struct NetworkStatus {
  bool online = false;
  std::string kind = "none";  // "wifi", "ethernet", "cellular", "other" or "none"
  std::optional<std::string> name;
  friend bool operator==(const NetworkStatus&, const NetworkStatus&) = default;
};
void to_json(Json& json, const NetworkStatus& status);

std::string network_kind(std::optional<std::uint32_t> iana_type, bool is_wlan);
NetworkStatus network_status_from(const std::optional<platform::ProfileSnapshot>& profile);

// Never fails: a fault inside is logged and answers the default record.
NetworkStatus get_network_status(platform::ProfileSource& source);

inline constexpr std::array kNetworkCommands{
    shell::Command{"get_network_status", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r, [] { return get_network_status(platform::system_network()); });
                   }},
};

}  // namespace tirvane_lib::commands
