/*
 * Joins the command rows of the feature families into one compile-time table, and lists the steps
 * that bring up the background parts and the tray. A request goes through invoke_handler, which
 * looks its name up and hands it to the shell with the matching row. start_steps only describes
 * the work: nothing runs until its caller invokes each step's function with the application and
 * the lintel's native handle. The order of the entries is part of the contract, with the tray at
 * the end.
 */
#include "features.h"

#include "app/definition.h"
#include "commands/app_icons.h"
#include "commands/audio.h"
#include "commands/autostart.h"
#include "commands/battery.h"
#include "commands/brightness.h"
#include "commands/calendar.h"
#include "commands/claude_activity.h"
#include "commands/claude_settings.h"
#include "commands/clipboard.h"
#include "commands/control_center.h"
#include "commands/device_watcher.h"
#include "commands/devices.h"
#include "commands/fetch.h"
#include "commands/filedrop.h"
#include "commands/filedrop_server.h"
#include "commands/github_device.h"
#include "commands/github_token.h"
#include "commands/google_calendar.h"
#include "commands/llm_usage.h"
#include "commands/media.h"
#include "commands/network.h"
#include "commands/notifications.h"
#include "commands/system.h"
#include "commands/update_tray.h"
#include "commands/window.h"
#include "lintel/fullscreen_guard.h"
#include "lintel/global_hotkey.h"
#include "lintel/mouse_hook.h"
#include "lintel/webview_watchdog.h"
#include "lintel/window_manager.h"
#include "platform/linux/bluez.h"
#include "platform/linux/x11_foreground.h"
#include "platform/linux/x11_hotkeys.h"
#include "platform/linux/x11_pointer.h"
#include "shell/command.h"
#include "shell/thread.h"

namespace tirvane_lib {
namespace {

// One line per family. A family whose commands are not there yet has no line: the shell then
// answers "not found". A name that two families define stops the build.
constexpr shell::CommandTable kCommands(shell::join(
    commands::kWindowCommands, commands::kControlCenterCommands, commands::kAudioCommands,
    commands::kBrightnessCommands, commands::kBatteryCommands, commands::kSystemCommands,
    commands::kNetworkCommands, commands::kDevicesCommands, commands::kFetchCommands,
    commands::kGithubTokenCommands, commands::kClaudeSettingsCommands, commands::kMediaCommands,
    commands::kUpdateTrayCommands, commands::kAutostartCommands, commands::kClipboardCommands,
    commands::kFileServerCommands, commands::kCalendarCommands,
    commands::kGoogleCalendarCommands, commands::kNotificationCommands,
    commands::kAppIconCommands,
    commands::kGithubDeviceCommands));

}  // namespace

bool invoke_handler(shell::Request& request) {
  // The lookup only reads the name; the request is moved from after a match, which is what leaves
  // it whole for the caller when this returns false.
  const shell::Command* command = kCommands.find(request.name);
  if (!command) return false;
  shell::run(*command, std::move(request));
  return true;
}

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  // The names are views and own no text; kCommands has static storage, so the rows they come from
  // last as long as the program.
  for (const auto& command : kCommands.commands()) names.push_back(command.name);
  return names;
}

// Each call builds a fresh list. A step reports trouble through its returned Result, and the
// OnFailure value beside it says what that does to start-up, so a step returning {}
// unconditionally never triggers its policy.
std::vector<StartStep> start_steps() {
  return {
      {"webview-watchdog", OnFailure::LogAndGoOn,
       [](const shell::AppHandle& app, std::uint64_t) {
         // Without the window there is nothing to watch, and the step fails with its own error
         // instead of dereferencing null.
         auto lintel = app->window(app::kLintel);
         return lintel ? webview_watchdog::install(*lintel, app) : fail("no lintel window");
       }},
      {"fullscreen-guard", OnFailure::LogAndGoOn,
       [](const shell::AppHandle& app, std::uint64_t lintel) {
         // The probe is handed over as a Result, opened or not; start logs a failed opening and
         // returns it. The native handle passed to the step is what the probe is opened for.
         return fullscreen_guard::start(app, platform::x11::open_foreground_probe(lintel));
       }},
      {"mouse-hook", OnFailure::Panic,
       [](const shell::AppHandle& app, std::uint64_t) {
         return mouse_hook::start(app, platform::x11::open_pointer_source());
       }},
      {"global-hotkey", OnFailure::Panic,
       [](const shell::AppHandle& app, std::uint64_t) {
         // A source that could not be opened is also passed on, and start logs that the hotkeys
         // are not registered. The Panic policy comes into play only if start itself returns an
         // error.
         return global_hotkey::start(app, platform::x11::open_hotkey_source());
       }},
      {"launch-at-login-repair", OnFailure::LogAndGoOn,
       [](const shell::AppHandle& app, std::uint64_t) -> Result<void> {
         // The repair reports nothing back, so this step always succeeds. The lambda spells out
         // its return type because a bare {} gives the compiler nothing to deduce from.
         commands::repair_launch_at_login(app);
         return {};
       }},
      // In this order: the legacy clean-up and the device watcher on threads of their own, then
      // the coding assistants' endpoint and Codex watcher as tasks of the runtime.
      {"legacy-cleanup", OnFailure::Panic,
       [](const shell::AppHandle&, std::uint64_t) {
         // Success means that the thread was started, not that the clean-up has finished or
         // worked; the prefix below goes before a spawn error in the panic text.
         return spawn_named("", commands::cleanup_legacy_install);
       },
       "failed to spawn the legacy clean-up thread: "},
      {"device-watcher", OnFailure::LogAndGoOn,
       [](const shell::AppHandle& app, std::uint64_t) {
         // A factory is passed, not a finished watch, so the watcher chooses when the BlueZ watch
         // is made.
         return commands::start_device_watcher(app, [] { return platform::make_bluez_watch(); });
       }},
      {"activity-server", OnFailure::LogAndGoOn,
       [](const shell::AppHandle& app, std::uint64_t) -> Result<void> {
         commands::ActivityServerConfig config;
         // The configuration keeps its default port unless an ActivityPort was put in the
         // application's state before this step runs.
         if (auto port = app->state<commands::ActivityPort>()) config.port = port->port;
         commands::start_activity_server(app, std::move(config));
         return {};
       }},
      {"codex-usage", OnFailure::LogAndGoOn,
       [](const shell::AppHandle& app, std::uint64_t) -> Result<void> {
         // The watcher reads usage_meter_enabled at the start of each pass, so starting it here
         // does not depend on the switch being on.
         commands::watch_codex_usage(app);
         return {};
       }},
      {"gcal-scheduler", OnFailure::LogAndGoOn,
       [](const shell::AppHandle& app, std::uint64_t) {
         return commands::start_gcal_scheduler(app);
       }},
      {"window-events", OnFailure::LogAndGoOn,
       [](const shell::AppHandle& app, std::uint64_t) -> Result<void> {
         // A missing lintel is passed over and the step still succeeds, unlike the webview
         // watchdog's step, which fails.
         if (auto lintel = app->window(app::kLintel)) window_manager::watch_moves(app, *lintel);
         return {};
       }},
      {"file-drop", OnFailure::LogAndGoOn,
       [](const shell::AppHandle& app, std::uint64_t) -> Result<void> {
         commands::start_file_drop(app);
         return {};
       }},
      // Last, so that no tray command reaches a lintel whose threads do not exist yet.
      {"tray", OnFailure::StopStartup,
       [](const shell::AppHandle& app, std::uint64_t) { return commands::build_tray(app); }},
  };
}

}  // namespace tirvane_lib
