#pragma once
// The sysfs backlight backend of the panel brightness.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/brightness.h"

namespace tirvane_lib::platform {

struct BacklightSettings {
  // The backlight class folder: one folder per panel, with `brightness` and `max_brightness`.
  std::filesystem::path root = "/sys/class/backlight";
  // Where the login manager's session brightness call goes: empty for the system bus, "none" to
  // write the sysfs file directly.
  std::string login_bus_address;
};

// sysfs backlight: one panel chosen by type (firmware, platform, raw) and then name. Both
// mains and battery bytes carry the panel's one level.
std::unique_ptr<PanelOpener> make_backlight_opener(BacklightSettings settings = {});

}  // namespace tirvane_lib::platform
