#pragma once
// The lintel window's commands: its size and place, the drag, hiding it, quitting, the hit
// rectangle, and the switches of the full-screen guard and the hotkeys.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/keyboard.h"
#include "shell/app.h"
#include "shell/ipc.h"

namespace tirvane_lib::commands {

void resize_window(const shell::AppHandle& app, std::uint32_t width, std::uint32_t height);
void set_window_position(const shell::AppHandle& app, const std::string& position);
void start_dragging(const shell::AppHandle& app);
void hide_window(const shell::AppHandle& app);
void quit_app(const shell::AppHandle& app);
void set_hit_rect(const shell::AppHandle& app, double x, double y, double w, double h);

bool fullscreen_app_active();
void set_fullscreen_hide_enabled(bool enabled);
void set_hotkey_enabled(bool enabled);
void set_usage_meter_hotkey_enabled(bool enabled);

// When a paste `delay_ms` from `now` falls due: saturated at the clock's end instead of
// wrapping into the past, which would paste at once.
std::chrono::steady_clock::time_point paste_deadline(std::chrono::steady_clock::time_point now,
                                                     std::uint64_t delay_ms);
// Command `paste_after_delay`: Ctrl+V after the delay, on a timer of the runtime; `reply` is
// answered with null once the keys are sent.
void paste_after_delay(const shell::AppHandle& app, platform::KeyInjector& keyboard,
                       std::uint64_t delay_ms, std::shared_ptr<shell::Reply> reply);

}  // namespace tirvane_lib::commands
