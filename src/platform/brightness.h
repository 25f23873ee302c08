#pragma once
// The built-in panel's brightness, exchanged as the record {policy, on-mains %, on-battery %}.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tirvane_lib::platform {

inline constexpr std::uint8_t kPolicyAc = 1;
inline constexpr std::uint8_t kPolicyDc = 2;

struct BrightnessRecord {
  std::uint8_t policy = kPolicyAc;
  std::uint8_t ac = 0;
  std::uint8_t dc = 0;
  friend bool operator==(const BrightnessRecord&, const BrightnessRecord&) = default;
};

class PanelDevice {
 public:
  virtual ~PanelDevice() = default;
  virtual std::optional<BrightnessRecord> query() = 0;
  virtual bool set(const BrightnessRecord& record) = 0;
};

class PanelOpener {
 public:
  virtual ~PanelOpener() = default;
  // Null when the computer has no built-in panel whose brightness we can steer.
  virtual std::unique_ptr<PanelDevice> open() = 0;
};

PanelOpener& system_panel();
// The backlight class folder `system_panel()` reads, "/sys/class/backlight" unless set before
// its first use (a test program points it at a fixture folder of panels).
void set_system_backlight_root(std::filesystem::path root);

}  // namespace tirvane_lib::platform
