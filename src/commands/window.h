#pragma once
// The lintel window's commands: its size and place, the drag, hiding it, quitting, the hit
// rectangle, and the switches of the full-screen guard and the hotkeys.
// Commands quit_app, hide_window, resize_window, set_window_position, start_dragging,
// set_hit_rect, fullscreen_app_active, set_fullscreen_hide_enabled, set_hotkey_enabled,
// set_usage_meter_hotkey_enabled; no events of its own; no start step.
#include <cstdint>
#include <string>

#include "lintel/fullscreen_guard.h"
#include "lintel/global_hotkey.h"
#include "lintel/mouse_hook.h"
#include "shell/app.h"
#include "shell/command.h"

namespace tirvane_lib::commands {

void resize_window(const shell::AppHandle& app, std::uint32_t width, std::uint32_t height);
void set_window_position(const shell::AppHandle& app, const std::string& position);
void start_dragging(const shell::AppHandle& app);
void hide_window(const shell::AppHandle& app);
void quit_app(const shell::AppHandle& app);

inline constexpr std::array kWindowCommands{
    shell::Command{"quit_app", shell::Mode::Inline,
                   [](shell::Request& r) { return shell::call(r, [&] { quit_app(r.app); }); }},
    shell::Command{"hide_window", shell::Mode::Inline,
                   [](shell::Request& r) { return shell::call(r, [&] { hide_window(r.app); }); }},
    shell::Command{"resize_window", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(
                         r, [&](std::uint32_t w, std::uint32_t h) { resize_window(r.app, w, h); },
                         shell::arg<std::uint32_t>("width"), shell::arg<std::uint32_t>("height"));
                   }},
    shell::Command{"set_window_position", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(
                         r, [&](const std::string& p) { set_window_position(r.app, p); },
                         shell::arg<std::string>("position"));
                   }},
    shell::Command{
        "start_dragging", shell::Mode::Inline,
        [](shell::Request& r) { return shell::call(r, [&] { start_dragging(r.app); }); }},
    shell::Command{"set_hit_rect", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [&](double x, double y, double w, double h) {
                           mouse_hook::set_hit_rect(r.app, x, y, w, h);
                         },
                         shell::arg<double>("x"), shell::arg<double>("y"), shell::arg<double>("w"),
                         shell::arg<double>("h"));
                   }},
    shell::Command{
        "fullscreen_app_active", shell::Mode::Inline,
        [](shell::Request& r) { return shell::call(r, fullscreen_guard::fullscreen_app_active); }},
    shell::Command{"set_fullscreen_hide_enabled", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(r, fullscreen_guard::set_fullscreen_hide_enabled,
                                        shell::arg<bool>("enabled"));
                   }},
    shell::Command{"set_hotkey_enabled", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(r, global_hotkey::set_hotkey_enabled,
                                        shell::arg<bool>("enabled"));
                   }},
    shell::Command{"set_usage_meter_hotkey_enabled", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(r, global_hotkey::set_usage_meter_hotkey_enabled,
                                        shell::arg<bool>("enabled"));
                   }},
};

}  // namespace tirvane_lib::commands
