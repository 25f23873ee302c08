#pragma once
// Key presses sent to whatever window has the keyboard focus.
namespace tirvane_lib::platform {

class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  // Ctrl down, V down, V up, Ctrl up, in one go. Errors are not reported.
  virtual void press_paste() = 0;
};

// Through the X server's test extension.
KeyInjector& system_keyboard();

}  // namespace tirvane_lib::platform
