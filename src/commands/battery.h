#pragma once
// The battery display's reading: charge, power source and time left.
// Commands get_battery_info; no events; no start step.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/power.h"
#include "shell/command.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::commands {

struct BatteryInfo {
  std::uint8_t percent = 0;
  bool is_charging = false;
  bool is_plugged_in = false;
  std::optional<std::int32_t> time_remaining_min;
  std::string power_source;
  friend bool operator==(const BatteryInfo&, const BatteryInfo&) = default;
};
void to_json(Json& json, const BatteryInfo& info);

// The one reading of a power status, shared with the computer's own entry in the device list.
BatteryInfo battery_info_from(const platform::PowerStatus& status);

Result<BatteryInfo> get_battery_info(platform::PowerSource& source);

inline constexpr std::array kBatteryCommands{
    shell::Command{"get_battery_info", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(
                         r, [] { return get_battery_info(platform::system_power_source()); });
                   }},
};

}  // namespace tirvane_lib::commands
