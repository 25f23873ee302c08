#pragma once
// The sysfs power_supply backend of the power status.
#include <filesystem>
#include <memory>

#include "platform/power.h"

namespace tirvane_lib::platform {

// Reads `<sys_root>/class/power_supply`. Only system batteries count: a mouse's or keyboard's
// battery (scope "Device") does not make a desktop a laptop. The reading is kept until a supply
// changes (the machine's own tree also hears the kernel's notices) and at most 30 s.
std::unique_ptr<PowerSource> make_sysfs_power_source(std::filesystem::path sys_root = "/sys");

// The same reading as a plain function of a power_supply folder.
PowerStatus read_power_supplies(const std::filesystem::path& class_dir);

}  // namespace tirvane_lib::platform
