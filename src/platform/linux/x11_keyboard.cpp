// Ctrl+V through the X server's test extension, as if typed on the keyboard.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <mutex>

#include "platform/keyboard.h"

namespace tirvane_lib::platform {
namespace {

class XTestKeyboard final : public KeyInjector {
 public:
  void press_paste() override {
    std::lock_guard lock(mutex_);
    // A connection of its own: Xlib connections are not shared across threads here.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    if (control != 0 && v != 0) {
      XTestFakeKeyEvent(display, control, True, CurrentTime);
      XTestFakeKeyEvent(display, v, True, CurrentTime);
      XTestFakeKeyEvent(display, v, False, CurrentTime);
      XTestFakeKeyEvent(display, control, False, CurrentTime);
      XSync(display, False);
    }
    XCloseDisplay(display);
  }

 private:
  std::mutex mutex_;
};

}  // namespace

KeyInjector& system_keyboard() {
  static XTestKeyboard keyboard;
  return keyboard;
}

}  // namespace tirvane_lib::platform
