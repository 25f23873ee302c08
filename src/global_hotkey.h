#pragma once
// Global hotkeys: Ctrl+Alt+N toggles the lintel for the program's whole life, Ctrl+Alt+U opens
// the usage meter while the user has it switched on.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "shell/app.h"
#include "util/result.h"

namespace tirvane_lib {

// Whether the usage meter is switched on; false at start. Written only by
// set_usage_meter_hotkey_enabled; read by the Codex usage watcher at the start of each pass.
extern std::atomic<bool> usage_meter_enabled;

namespace global_hotkey {

extern std::atomic<bool> hotkey_enabled;              // true at start
extern std::atomic<bool> usage_meter_hotkey_enabled;  // false at start

enum class Hotkey { ToggleLintel, UsageMeter };  // Ctrl+Alt+N, Ctrl+Alt+U

// The system side: exclusive grabs of a combination, and the presses of grabbed ones.
class KeyGrabber {
 public:
  virtual ~KeyGrabber() = default;
  // False when another program holds the combination (or the key has no keycode).
  virtual bool grab(Hotkey key) = 0;
  virtual void ungrab(Hotkey key) = 0;
};

// What the thread "global-hotkey" does, apart from waiting.
class Hotkeys {
 public:
  using Emit = std::function<void(std::string_view event)>;
  Hotkeys(KeyGrabber& grabber, Emit emit) : grabber_(grabber), emit_(std::move(emit)) {}

  // Grabs Ctrl+Alt+N, then brings Ctrl+Alt+U in line with its switch. A failed N leaves U
  // working.
  void begin();
  // Ctrl+Alt+U grabbed exactly while its switch is on; a request for the state already held
  // does nothing.
  void sync();
  void pressed(Hotkey key);
  // Releases what is grabbed.
  void end();

  bool usage_meter_grabbed() const { return u_grabbed_; }

 private:
  KeyGrabber& grabber_;
  Emit emit_;
  bool n_grabbed_ = false;
  bool u_grabbed_ = false;
};

// The source of presses and wake-ups the thread waits on.
class HotkeySource : public KeyGrabber {
 public:
  // Blocks until a press (returns it), a wake-up (returns no value, `ended` false) or the end
  // of the connection (`ended` true).
  virtual std::optional<Hotkey> wait(bool& ended) = 0;
  // Any thread: makes `wait` return.
  virtual void wake() = 0;
};

// The setup step's part: the thread "global-hotkey" over `source`. The source exists before
// the thread, so a switch set before the thread runs reaches it. A source that could not be
// opened is logged as the hotkeys not registered, and the switches still work.
Result<void> start(const shell::AppHandle& app, Result<std::shared_ptr<HotkeySource>> source);

// Commands.
void set_hotkey_enabled(bool enabled);
void set_usage_meter_hotkey_enabled(bool enabled);

}  // namespace global_hotkey
}  // namespace tirvane_lib
