#pragma once
// The browser windows on the X server, for the site word of a browser's media session.
#include <memory>

#include "platform/media.h"

namespace tirvane_lib::platform {

// On the X server of $DISPLAY; none when it cannot be reached.
std::shared_ptr<BrowserWindows> make_x11_browser_windows();

}  // namespace tirvane_lib::platform
