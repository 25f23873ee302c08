/*
 * Reads and sets the panel's brightness, held as one level for mains and one for battery. Both
 * commands let the current power source pick the level, and both report a panel that can't be
 * opened or queried as unsupported.
 */
#include "commands/brightness.h"

#include <algorithm>

namespace tirvane_lib::commands {
namespace {
constexpr const char* kNoSupport = "no brightness support";
}

bool on_ac_power(platform::PowerSource& power) {
  const auto status = power.status();
  return status && status->ac_line != platform::kAcOffline;
}

Result<std::uint32_t> get_brightness(platform::PanelOpener& panel, platform::PowerSource& power) {
  const auto device = panel.open();
  if (!device) return fail(kNoSupport);
  const auto record = device->query();
  if (!record) return fail(kNoSupport);
  const std::uint8_t level = on_ac_power(power) ? record->ac : record->dc;
  return std::min<std::uint32_t>(level, 100);
}

Result<void> set_brightness(platform::PanelOpener& panel, platform::PowerSource& power,
                            std::uint32_t level) {
  // Limited before narrowing: 300 becomes 100, where a bare cast would wrap it to 44.
  const auto target = static_cast<std::uint8_t>(std::min<std::uint32_t>(level, 100));
  const auto device = panel.open();
  if (!device) return fail(kNoSupport);
  // The record carries both levels, so the other is copied over: on mains, 80/40 set to 60 sends
  // 60/40.
  const auto current = device->query();
  if (!current) return fail(kNoSupport);
  const platform::BrightnessRecord next =
      on_ac_power(power) ? platform::BrightnessRecord{platform::kPolicyAc, target, current->dc}
                         : platform::BrightnessRecord{platform::kPolicyDc, current->ac, target};
  if (!device->set(next)) return fail("set brightness failed");
  return {};
}

}  // namespace tirvane_lib::commands
