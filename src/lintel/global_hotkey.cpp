/*
 * Turns key presses from a HotkeySource into two app events. `start` publishes the source, then
 * runs a thread that grabs the keys, loops on `wait` and releases them once the source ends; an
 * answer without a key makes it compare the usage meter's switch with what is grabbed. The setters
 * store atomics and at most wake that thread, so grabbing and releasing stay on it.
 */
#include "lintel/global_hotkey.h"

#include <mutex>

#include "log/log.h"
#include "shell/thread.h"

namespace tirvane_lib {

std::atomic<bool> usage_meter_enabled{false};

namespace global_hotkey {

std::atomic<bool> hotkey_enabled{true};
std::atomic<bool> usage_meter_hotkey_enabled{false};

namespace {

constexpr std::string_view kTarget = "tirvane_lib::global_hotkey";

std::mutex g_source_mutex;
std::shared_ptr<HotkeySource> g_source;  // set before the thread starts

}  // namespace

void Hotkeys::begin() {
  n_grabbed_ = grabber_.grab(Hotkey::ToggleLintel);
  if (n_grabbed_) {
    logging::info(kTarget, "Global hotkey Ctrl+Alt+N registered");
  } else {
    logging::error(kTarget, "Failed to register global hotkey Ctrl+Alt+N");
  }
  sync();
}

void Hotkeys::sync() {
  const bool wanted = usage_meter_hotkey_enabled.load();
  if (wanted == u_grabbed_) return;
  if (!wanted) {
    grabber_.ungrab(Hotkey::UsageMeter);
    u_grabbed_ = false;
    logging::info(kTarget, "Global hotkey Ctrl+Alt+U unregistered");
  } else if (grabber_.grab(Hotkey::UsageMeter)) {
    // Set only after a successful grab. A refused one leaves it false, so the next sync tries
    // again and `end` does not release a key that was not obtained.
    u_grabbed_ = true;
    logging::info(kTarget, "Global hotkey Ctrl+Alt+U registered");
  } else {
    logging::warn(kTarget,
                  "Failed to register global hotkey Ctrl+Alt+U (already in use by another app?)");
  }
}

void Hotkeys::pressed(Hotkey key) {
  // Switching this hotkey off leaves the key grabbed and only drops the event. The test below
  // likewise drops a Ctrl+Alt+U press that is handled after its switch went off.
  if (key == Hotkey::ToggleLintel && hotkey_enabled.load()) emit_("toggle-lintel");
  if (key == Hotkey::UsageMeter && usage_meter_hotkey_enabled.load()) emit_("toggle-usage-meter");
}

void Hotkeys::end() {
  if (n_grabbed_) grabber_.ungrab(Hotkey::ToggleLintel);
  if (u_grabbed_) grabber_.ungrab(Hotkey::UsageMeter);
  n_grabbed_ = u_grabbed_ = false;
}

Result<void> start(const shell::AppHandle& app, Result<std::shared_ptr<HotkeySource>> opened) {
  if (!opened) {
    logging::error(kTarget, "Failed to register global hotkey Ctrl+Alt+N");
    // Returned as success, so missing hotkeys do not reach the start step's failure handling.
    return {};
  }
  std::shared_ptr<HotkeySource> source = std::move(*opened);
  {
    std::lock_guard lock(g_source_mutex);
    g_source = source;
  }
  auto spawned = spawn_named("global-hotkey", [weak = std::weak_ptr(app), source] {
    Hotkeys hotkeys(*source, [&weak](std::string_view event) {
      if (auto app = weak.lock()) app->emit(event, Json());
    });
    hotkeys.begin();
    for (bool ended = false; !ended;) {
      if (auto key = source->wait(ended)) {
        hotkeys.pressed(*key);
      } else {
        hotkeys.sync();
      }
    }
    hotkeys.end();
  });
  if (!spawned) return fail("failed to spawn global-hotkey thread: " + spawned.error());
  return {};
}

void set_hotkey_enabled(bool enabled) {
  logging::debug(kTarget, "Global hotkey enabled: {}", enabled);
  hotkey_enabled.store(enabled);
}

void set_usage_meter_hotkey_enabled(bool enabled) {
  logging::debug(kTarget, "Usage Meter hotkey enabled: {}", enabled);
  usage_meter_hotkey_enabled.store(enabled);
  {
    // The switch is stored before the wake, so the sync that follows reads the new value. The lock
    // covers the pointer, which `start` may be setting at the same time.
    std::lock_guard lock(g_source_mutex);
    if (g_source) g_source->wake();
  }
  usage_meter_enabled.store(enabled);
}

}  // namespace global_hotkey
}  // namespace tirvane_lib
