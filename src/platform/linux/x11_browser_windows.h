#pragma once
// The browser windows on the X server: their titles, for the site word of a browser's media
// session, and bringing one forward, for a web messaging site's notification.
#include <memory>

#include "platform/media.h"
#include "platform/notifications.h"

namespace tirvane_lib::platform {

// On the X server of $DISPLAY; none when it cannot be reached.
std::shared_ptr<BrowserWindows> make_x11_browser_windows();
std::unique_ptr<BrowserWindowRaiser> make_x11_browser_raiser();

}  // namespace tirvane_lib::platform
