#pragma once
// The X11 backend of the pointer source.
#include <memory>

#include "platform/pointer.h"
#include "util/result.h"

namespace tirvane_lib::platform::x11 {

// Pointer motion anywhere on the screen: XInput 2 raw motion on the root window, each followed
// by a pointer query (one for each burst, and one for all the moves of a hold); where the
// server lacks XInput 2.1, a query every 16 ms instead. Positions
// are relative to the primary monitor's top-left corner (by RandR; the root origin when no
// monitor is primary).
Result<std::unique_ptr<PointerSource>> open_pointer_source();

}  // namespace tirvane_lib::platform::x11
