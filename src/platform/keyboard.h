#pragma once
// Key presses sent to whatever window has the keyboard focus, and whose that window is.
#include <optional>
#include <string_view>

namespace tirvane_lib::platform {

class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  // Ctrl down, V down, V up, Ctrl up, in one go. Errors are not reported.
  virtual void press_paste() = 0;
};

// Through the X server's test extension.
KeyInjector& system_keyboard();

class FocusedApp {
 public:
  virtual ~FocusedApp() = default;
  // Whether the window with the keyboard focus belongs to the app that opens `scheme` links;
  // none when that cannot be told. Any thread.
  virtual std::optional<bool> belongs_to_handler_of(std::string_view scheme) = 0;
};

// The default handler from GIO, the window from the X server (its WM_CLASS and process).
FocusedApp& system_focused_app();

}  // namespace tirvane_lib::platform
