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

ProfileSource& system_network();

}  // namespace tirvane_lib::platform
