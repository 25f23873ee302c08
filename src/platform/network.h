#pragma once
// The link the computer reaches the internet over, as its connection manager describes it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tirvane_lib::platform {

enum class Connectivity { None, LocalAccess, ConstrainedInternetAccess, InternetAccess };

// IANA interface types the kind rule knows.
inline constexpr std::uint32_t kIanaEthernet = 6;
inline constexpr std::uint32_t kIanaWifi = 71;
inline constexpr std::uint32_t kIanaCellular = 243;
inline constexpr std::uint32_t kIanaCellularCdma = 244;

struct ProfileSnapshot {
  std::optional<Connectivity> level;  // nullopt: could not be read
  std::optional<std::string> name;
  bool is_wlan = false;
  std::optional<std::uint32_t> iana_type;
  friend bool operator==(const ProfileSnapshot&, const ProfileSnapshot&) = default;
};

class ProfileSource {
 public:
  virtual ~ProfileSource() = default;
  // The profile that carries internet traffic; nullopt when there is none.
  virtual std::optional<ProfileSnapshot> internet_profile() = 0;
};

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

ProfileSource& system_network();

}  // namespace tirvane_lib::platform
