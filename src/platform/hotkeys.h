#pragma once
// The two global key combinations: exclusive grabs, and the presses of grabbed ones.
#include <optional>

namespace tirvane_lib::platform {

enum class Hotkey { ToggleLintel, UsageMeter };  // Ctrl+Alt+N, Ctrl+Alt+U

class KeyGrabber {
 public:
  virtual ~KeyGrabber() = default;
  // False when another program holds the combination (or the key has no keycode).
  virtual bool grab(Hotkey key) = 0;
  virtual void ungrab(Hotkey key) = 0;
};

// The source of presses and wake-ups the thread "global-hotkey" waits on.
class HotkeySource : public KeyGrabber {
 public:
  // Blocks until a press (returns it), a wake-up (returns no value, `ended` false) or the end
  // of the connection (`ended` true).
  virtual std::optional<Hotkey> wait(bool& ended) = 0;
  // Any thread: makes `wait` return.
  virtual void wake() = 0;
};

}  // namespace tirvane_lib::platform
