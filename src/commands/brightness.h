#pragma once
// The built-in panel's brightness in percent.
// Commands get_brightness, set_brightness; no events; no start step.
#include <cstdint>

#include "platform/brightness.h"
#include "platform/power.h"
#include "shell/command.h"
#include "util/result.h"

namespace tirvane_lib::commands {

// Mains power when the power status says so or cannot say (255); battery when it cannot be read.
bool on_ac_power(platform::PowerSource& power);

Result<std::uint32_t> get_brightness(platform::PanelOpener& panel, platform::PowerSource& power);
Result<void> set_brightness(platform::PanelOpener& panel, platform::PowerSource& power,
                            std::uint32_t level);

inline constexpr std::array kBrightnessCommands{
    shell::Command{"get_brightness", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, [] {
                       return get_brightness(platform::system_panel(),
                                             platform::system_power_source());
                     });
                   }},
    shell::Command{"set_brightness", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [](std::uint32_t level) {
                           return set_brightness(platform::system_panel(),
                                                 platform::system_power_source(), level);
                         },
                         shell::arg<std::uint32_t>("level"));
                   }},
};

}  // namespace tirvane_lib::commands
