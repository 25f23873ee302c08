#pragma once
// The X11 backend of the foreground probe.
#include <cstdint>
#include <memory>

#include "platform/foreground.h"
#include "util/result.h"

namespace tirvane_lib::platform::x11 {

// The active window as the window manager announces it (EWMH), its state, type, owner and frame,
// and the RandR monitors, read on a connection of our own. `lintel` is the lintel's window id.
Result<std::unique_ptr<ForegroundProbe>> open_foreground_probe(std::uint64_t lintel);

}  // namespace tirvane_lib::platform::x11
