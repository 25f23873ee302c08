/*
 * Reports and switches launch at login through the startup task when packaged, or else through the
 * desktop entry. For the entry, autostart_set also saves the choice in a flag file, which
 * repair_launch_at_login reads to tell a lost entry from one that was never wanted. The flag is
 * only a memory of the choice: autostart_is_enabled asks the system itself.
 */
#include "commands/autostart.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "shell/packaging.h"
#include "log/log.h"
#include "util/atomic_file.h"

namespace tirvane_lib::commands {
namespace {

constexpr std::string_view kTarget = "tirvane_lib::commands::autostart";

// The desktop's own words for where the user switched it off.
constexpr std::string_view kDisabledByUser =
    "Launch at login was turned off in your desktop's settings for background apps. Only you "
    "can turn it back on there -- Tirvane isn't allowed to.";

std::string_view trim(std::string_view s) {
  constexpr std::string_view blank = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(blank);
  // All-blank text stops here, so the search for the last character below always finds one.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blank) - first + 1);
}

}  // namespace

std::optional<std::filesystem::path> launch_at_login_flag_path(const shell::AppHandle& app) {
  if (!app || app->paths().roaming_data.empty()) return std::nullopt;
  return app->paths().roaming_data / "launch-at-login.flag";
}

Result<bool> autostart_is_enabled(const LaunchAtLoginSystem& system) {
  if (system.packaged) {
    auto state = system.task.state();
    if (!state) return fail(state.error());
    return *state == platform::StartupTaskState::Enabled ||
           *state == platform::StartupTaskState::EnabledByPolicy;
  }
  auto state = system.entry.state();
  if (!state) return fail(state.error());
  // An absent entry and one that is switched off both read as false; only the repair tells them
  // apart.
  return *state == platform::EntryState::Enabled;
}

Result<void> autostart_set(const LaunchAtLoginSystem& system,
                           const std::optional<std::filesystem::path>& flag, bool enabled) {
  if (system.packaged) {
    if (!enabled) return system.task.disable();
    auto state = system.task.request_enable();
    if (!state) return fail(state.error());
    // A request that went through can still leave the task off, so success depends on the state it
    // returns. Each refusal gets its own text because the user can undo one but not a policy.
    switch (*state) {
      case platform::StartupTaskState::Enabled:
      case platform::StartupTaskState::EnabledByPolicy:
        return {};
      case platform::StartupTaskState::DisabledByUser:
        return fail(std::string(kDisabledByUser));
      case platform::StartupTaskState::DisabledByPolicy:
        return fail("Launch at login is disabled by a policy on this PC.");
      default:
        return fail("Couldn't enable launch at login.");
    }
  }
  // The entry changes before the flag is written. If the change fails, the flag keeps its old
  // value and doesn't record a choice that never took effect.
  if (auto changed = enabled ? system.entry.enable() : system.entry.disable(); !changed) {
    return changed;
  }
  if (!flag) return {};
  std::error_code ignored;
  // The error can be ignored: without the folder, the write below fails and is logged.
  std::filesystem::create_directories(flag->parent_path(), ignored);
  if (auto written = write_file_atomically(*flag, enabled ? "1" : "0"); !written) {
    logging::warn(kTarget, "autostart: could not remember the choice: {}", written.error());
  }
  return {};
}

void repair_launch_at_login(const LaunchAtLoginSystem& system,
                            const std::optional<std::filesystem::path>& flag) {
  if (system.packaged || !flag) return;
  std::ifstream in(*flag, std::ios::binary);
  // No flag file means no recorded choice, so there is nothing to restore.
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  // Surrounding blanks are allowed, so "1" followed by a line break still counts as on.
  if (!in || trim(text.str()) != "1") return;
  auto state = system.entry.state();
  if (!state) {
    logging::warn(kTarget, "autostart: could not read the autostart entry: {}", state.error());
    return;
  }
  // Only a missing entry is repaired: one the user switched off is their choice.
  if (*state != platform::EntryState::Absent) return;
  if (auto restored = system.entry.enable(); !restored) {
    logging::warn(kTarget, "autostart: could not restore the autostart entry: {}", restored.error());
    return;
  }
  logging::info(kTarget, "autostart: Launch at login was on but its autostart entry was missing; restored");
}

LaunchAtLoginSystem system_launch_at_login() {
  // Both backends are fetched whatever the installation; the packaged field decides which one the
  // functions above use.
  const auto& id = app::identity();
  return {shell::is_packaged(), platform::system_launch_at_login(id.name, id.description),
          platform::system_startup_task(id.identifier)};
}

void repair_launch_at_login(const shell::AppHandle& app) {
  repair_launch_at_login(system_launch_at_login(), launch_at_login_flag_path(app));
}

}  // namespace tirvane_lib::commands
