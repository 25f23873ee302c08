#pragma once
// The Flatpak backend of launch at login: the sandbox's Background portal.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/autostart.h"

namespace tirvane_lib::platform {

// The sandbox's Background portal on the bus at `bus_address` (empty: the session bus). The
// portal cannot be asked for its state, so that is read from the autostart entry it writes,
// `portal_entry` (the package manifest lets the program read it). `answer_timeout` bounds the
// wait for the portal's answer, which may wait for the user.
std::unique_ptr<StartupTask> background_portal(std::string bus_address,
                                               std::filesystem::path portal_entry,
                                               std::chrono::milliseconds answer_timeout);

}  // namespace tirvane_lib::platform
