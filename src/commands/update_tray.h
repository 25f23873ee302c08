#pragma once
// The tray icon and its update prompt. Commands: set_update_tray. Events: "tray-update-clicked"
// (to `main` only). Start step: "tray" (build_tray).
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tray.h"
#include "shell/app.h"
#include "shell/command.h"
#include "util/result.h"

namespace tirvane_lib::commands {

// The version without its leading lower-case "v"s (an upper-case "V" stays).
std::string_view strip_leading_v(std::string_view version);

// The menu and tooltip for an offered version, or for none.
std::vector<platform::TrayItem> tray_menu(const std::optional<std::string>& version);
std::string tray_tooltip(bool update_available);

// What a menu item does: "show", "hide", "restart", "quit", "update"; anything else nothing.
void on_tray_menu_event(const shell::AppHandle& app, std::string_view id);

// Makes the tray icon "main" with its four items and keeps it in the application's state.
using TrayFactory =
    std::function<Result<std::unique_ptr<platform::TrayIcon>>(platform::TraySpec spec)>;
Result<void> build_tray(const shell::AppHandle& app, const TrayFactory& make);
Result<void> build_tray(const shell::AppHandle& app);  // the desktop's tray

// Rebuilds the menu and tooltip; "tray not ready" before the tray exists. Event-loop thread.
Result<void> set_update_tray(const shell::AppHandle& app, const std::optional<std::string>& version);

inline constexpr std::array kUpdateTrayCommands{
    shell::Command{"set_update_tray", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [&](const std::optional<std::string>& version) {
                           return set_update_tray(r.app, version);
                         },
                         shell::arg<std::optional<std::string>>("version"));
                   }},
};

}  // namespace tirvane_lib::commands
