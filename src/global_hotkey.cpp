/*
 * Gives the usage-meter flag, atomic for cross-thread use, its storage.
 */
#include "global_hotkey.h"

namespace tirvane_lib {

std::atomic<bool> usage_meter_enabled{false};

}  // namespace tirvane_lib
