#pragma once
// The lintel window's commands: its size and place, the drag, hiding it, quitting, the hit
// rectangle, and the switches of the full-screen guard and the hotkeys.
// Commands quit_app, hide_window, resize_window, set_window_position, start_dragging,
// set_hit_rect, fullscreen_app_active, set_fullscreen_hide_enabled, set_hotkey_enabled,
// set_usage_meter_hotkey_enabled, paste_after_delay; no events of its own; no start step.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lintel/fullscreen_guard.h"
#include "lintel/global_hotkey.h"
#include "lintel/mouse_hook.h"
#include "platform/keyboard.h"
#include "shell/app.h"
#include "shell/command.h"
#include "shell/ipc.h"

namespace tirvane_lib::commands {

void resize_window(const shell::AppHandle& app, std::uint32_t width, std::uint32_t height);
void set_window_position(const shell::AppHandle& app, const std::string& position);
void start_dragging(const shell::AppHandle& app);
void hide_window(const shell::AppHandle& app);
void quit_app(const shell::AppHandle& app);

// When a paste `delay_ms` from `now` falls due: saturated at the clock's end instead of
// wrapping into the past, which would paste at once.
std::chrono::steady_clock::time_point paste_deadline(std::chrono::steady_clock::time_point now,
                                                     std::uint64_t delay_ms);
// Command `paste_after_delay`: Ctrl+V after the delay, on a timer of the runtime; `reply` is
// answered with null once the keys are sent. With `scheme` the keys go only into a window of
// the app that opens its links, where that can be told: a reply must not land elsewhere.
void paste_after_delay(const shell::AppHandle& app, platform::KeyInjector& keyboard,
                       platform::FocusedApp& focus, std::uint64_t delay_ms,
                       std::optional<std::string> scheme, std::shared_ptr<shell::Reply> reply);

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
    // Answered once the keys are sent, by the timer that holds the reply.
    shell::Command{"paste_after_delay", shell::Mode::Task,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [&](std::uint64_t delay_ms, std::optional<std::string> scheme) {
                           paste_after_delay(r.app, platform::system_keyboard(),
                                             platform::system_focused_app(), delay_ms,
                                             std::move(scheme), shell::take_reply(r));
                         },
                         shell::arg<std::uint64_t>("delayMs"),
                         shell::arg<std::optional<std::string>>("scheme"));
                   }},
};

}  // namespace tirvane_lib::commands
