#pragma once
// The lintel window's commands: its size and place, the drag, hiding it, quitting, the hit
// rectangle, and the switches of the full-screen guard and the hotkeys.
#include <cstdint>
#include <string>

#include "shell/app.h"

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

}  // namespace tirvane_lib::commands
