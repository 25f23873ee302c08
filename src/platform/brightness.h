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

}  // namespace tirvane_lib::platform
