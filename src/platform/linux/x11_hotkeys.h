#pragma once
// The X11 backend of the hotkeys.
#include <memory>

#include "platform/hotkeys.h"
#include "util/result.h"

namespace tirvane_lib::platform::x11 {

// Key grabs on the root window of a connection of our own. Each combination is grabbed with
// every state of Caps Lock and Num Lock, so that neither breaks it.
Result<std::shared_ptr<HotkeySource>> open_hotkey_source();

}  // namespace tirvane_lib::platform::x11
