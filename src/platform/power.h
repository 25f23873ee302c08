#pragma once
// The computer's power source and system battery, in the shape the battery and brightness rules
// read.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "util/result.h"

namespace tirvane_lib::platform {

inline constexpr std::uint8_t kAcOffline = 0;
inline constexpr std::uint8_t kAcOnline = 1;
inline constexpr std::uint8_t kUnknownByte = 255;
inline constexpr std::uint32_t kUnknownSeconds = 0xFFFFFFFF;

// Battery flag bits.
inline constexpr std::uint8_t kBatteryHigh = 1;
inline constexpr std::uint8_t kBatteryLow = 2;
inline constexpr std::uint8_t kBatteryCritical = 4;
inline constexpr std::uint8_t kBatteryCharging = 8;
inline constexpr std::uint8_t kNoSystemBattery = 128;

struct PowerStatus {
  std::uint8_t ac_line = kUnknownByte;              // kAcOffline, kAcOnline or kUnknownByte
  std::uint8_t battery_flag = kUnknownByte;         // bits above; kUnknownByte: status unknown
  std::uint8_t life_percent = kUnknownByte;         // 0 to 100, or kUnknownByte
  std::uint32_t life_seconds = kUnknownSeconds;     // run time left on battery
  std::uint32_t to_full_seconds = kUnknownSeconds;  // time until charged
  friend bool operator==(const PowerStatus&, const PowerStatus&) = default;
};

class PowerSource {
 public:
  virtual ~PowerSource() = default;
  virtual Result<PowerStatus> status() = 0;
};

// The process's power source, shared by the battery and brightness commands.
PowerSource& system_power_source();

}  // namespace tirvane_lib::platform
