/*
 * Turns the platform's internet profile into the status record for the front end, falling back to
 * the default offline record when there is no profile or reading it fails.
 */
#include "commands/network.h"

#include <exception>

#include "commands/guarded.h"
#include "log/log.h"

namespace tirvane_lib::commands {

void to_json(Json& json, const NetworkStatus& s) {
  json = Json{{"online", s.online}, {"kind", s.kind}, {"name", s.name ? Json(*s.name) : Json()}};
}

std::string network_kind(std::optional<std::uint32_t> iana, bool is_wlan) {
  using namespace platform;
  // A missing type equals none of these constants, so is_wlan decides; a known type wins over
  // is_wlan.
  if (iana == kIanaCellular || iana == kIanaCellularCdma) return "cellular";
  if (iana == kIanaEthernet) return "ethernet";
  if (iana == kIanaWifi) return "wifi";
  return is_wlan ? "wifi" : "other";
}

NetworkStatus network_status_from(const std::optional<platform::ProfileSnapshot>& profile) {
  if (!profile) return {};
  NetworkStatus status;
  // A profile with less than internet access is offline but still reports its kind and name.
  status.online = profile->level == platform::Connectivity::InternetAccess;
  if (profile->name && !profile->name->empty()) status.name = profile->name;
  status.kind = network_kind(profile->iana_type, profile->is_wlan);
  return status;
}

NetworkStatus get_network_status(platform::ProfileSource& source) {
  return guarded(
             "tirvane_lib::commands::network", "get_network_status",
             [&] { return network_status_from(source.internet_profile()); }, std::nullopt)
      .value_or(NetworkStatus{});
}

}  // namespace tirvane_lib::commands
