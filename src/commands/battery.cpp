/*
 * Turns a power status into the fields of the battery display and their JSON. battery_info_from
 * does the interpreting and touches nothing but its argument; read_battery_info fetches the status
 * and logs. get_battery_info replaces a failure with a default BatteryInfo, so the caller sees 0
 * percent and an empty power_source, not an error.
 */
#include "commands/battery.h"

#include <exception>

#include "commands/guarded.h"
#include "log/log.h"

namespace tirvane_lib::commands {
namespace {

constexpr std::string_view kTarget = "tirvane_lib::commands::battery::windows_impl";

std::optional<std::int32_t> minutes(std::uint32_t seconds) {
  // Zero and the unknown marker both give no time. Other values round down: 119 seconds is 1
  // minute, 59 is 0.
  if (seconds == 0 || seconds == platform::kUnknownSeconds) return std::nullopt;
  return static_cast<std::int32_t>(seconds / 60);
}

}  // namespace

void to_json(Json& json, const BatteryInfo& info) {
  json = Json{{"percent", info.percent},
              {"is_charging", info.is_charging},
              {"is_plugged_in", info.is_plugged_in},
              {"time_remaining_min",
               info.time_remaining_min ? Json(*info.time_remaining_min) : Json(nullptr)},
              {"power_source", info.power_source}};
}

BatteryInfo battery_info_from(const platform::PowerStatus& s) {
  using namespace platform;
  const bool flag_known = s.battery_flag != kUnknownByte;
  // Status unknown together with "no system battery" is a desktop, which runs on mains.
  const bool no_battery = flag_known && (s.battery_flag & kNoSystemBattery);
  BatteryInfo info;
  info.percent = s.life_percent == kUnknownByte ? 0 : s.life_percent;
  // A missing battery implies mains only while the line is unknown; a line reported as offline
  // still counts as battery.
  info.is_plugged_in = s.ac_line == kAcOnline || (s.ac_line == kUnknownByte && no_battery);
  // An unknown flag (255) has every bit set; it says nothing about charging.
  info.is_charging =
      info.is_plugged_in && flag_known && (s.battery_flag & kBatteryCharging) && info.percent < 100;
  // Time to full applies while charging, time left while unplugged: 5400 seconds gives 90 minutes.
  // Plugged in but not charging, as at 100 percent, has no time.
  if (info.is_charging) {
    info.time_remaining_min = minutes(s.to_full_seconds);
  } else if (!info.is_plugged_in) {
    info.time_remaining_min = minutes(s.life_seconds);
  }
  info.power_source = info.is_plugged_in ? "ac" : "battery";
  return info;
}

namespace {
Result<BatteryInfo> read_battery_info(platform::PowerSource& source) {
  auto status = source.status();
  if (!status) {
    // Logged first, because the next line moves the text away.
    logging::error(kTarget, "GetSystemPowerStatus failed: {}", status.error());
    return fail(std::move(status.error()));
  }
  BatteryInfo info = battery_info_from(*status);
  logging::debug(kTarget, "Battery: {}% plugged={} charging={} remaining={}min", info.percent,
                 info.is_plugged_in, info.is_charging,
                 info.time_remaining_min ? std::to_string(*info.time_remaining_min) : "none");
  return info;
}
}  // namespace

Result<BatteryInfo> get_battery_info(platform::PowerSource& source) {
  return guarded(kTarget, "Battery info", [&] { return read_battery_info(source); })
      .value_or(BatteryInfo{});
}

}  // namespace tirvane_lib::commands
