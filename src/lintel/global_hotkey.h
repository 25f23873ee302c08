#pragma once
// Global hotkeys: Ctrl+Alt+N toggles the lintel for the program's whole life, Ctrl+Alt+U opens
// the usage meter while the user has it switched on.
// Start step "global-hotkey"; events "toggle-lintel", "toggle-usage-meter".
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/hotkeys.h"
#include "shell/app.h"
#include "util/result.h"

namespace tirvane_lib {

// Whether the usage meter is switched on; false at start. Written only by
// set_usage_meter_hotkey_enabled; read by the Codex usage watcher at the start of each pass.
extern std::atomic<bool> usage_meter_enabled;

namespace global_hotkey {

extern std::atomic<bool> hotkey_enabled;              // true at start
extern std::atomic<bool> usage_meter_hotkey_enabled;  // false at start

using platform::Hotkey;
using platform::HotkeySource;
using platform::KeyGrabber;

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

// The setup step's part: the thread "global-hotkey" over `source`. The source exists before
// the thread, so a switch set before the thread runs reaches it. A source that could not be
// opened is logged as the hotkeys not registered, and the switches still work.
Result<void> start(const shell::AppHandle& app, Result<std::shared_ptr<HotkeySource>> source);

// Commands.
void set_hotkey_enabled(bool enabled);
void set_usage_meter_hotkey_enabled(bool enabled);

}  // namespace global_hotkey
}  // namespace tirvane_lib
