#pragma once
#include <atomic>

namespace tirvane_lib {

// Whether the usage meter is switched on; false at start. Written only by
// set_usage_meter_hotkey_enabled; read by the Codex usage watcher at the start of each pass.
extern std::atomic<bool> usage_meter_enabled;

}  // namespace tirvane_lib
