#pragma once
// Claude Code's settings file: where it is, reading it without ever overwriting a broken or
// foreign file, and the program's two entries in it (the activity hooks and the status-line
// wrapper), with the clean-up of earlier installations and the uninstall mode.
// Commands set_claude_hooks, set_claude_statusline, get_claude_config_dir; no events; start
// step "legacy-cleanup".
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::commands {

std::optional<std::filesystem::path> claude_config_dir();   // $CLAUDE_CONFIG_DIR, else ~/.claude
std::optional<std::filesystem::path> default_claude_dir();  // ~/.claude
Result<std::filesystem::path> require_claude_config_dir();  // "Cannot resolve home directory"
// The folder as text with trailing "/" removed. Linux paths are case-sensitive and "\" is an
// ordinary byte of a name, so neither is folded.
std::string normalize_dir_for_compare(const std::filesystem::path& dir);
// Whether two configured folders are one: canonical forms when both resolve, else the texts.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Absent when there is no file; the object, its members in the file's order and its numbers in
// their own text, so that writing it back changes only what was edited; or the error text.
// Never changes the file.
Result<std::optional<Json>> read_claude_settings(const std::filesystem::path& path);

inline constexpr std::array<std::string_view, 11> kActivityHookEvents = {
    "PreToolUse",        "PostToolUse",      "PostToolUseFailure", "Stop",
    "PermissionRequest", "UserPromptSubmit", "Notification",       "SubagentStart",
    "SubagentStop",      "PreCompact",       "PostCompact"};
// What earlier versions installed; still recognised as ours.
inline constexpr std::string_view kLegacyActivityHookCommand =
    "curl -s -X POST http://127.0.0.1:7422/claude-activity -H \"Content-Type: application/json\" "
    "-d @- || true";
// Today's hook: the same call with a time limit, so a stuck listener cannot stall the assistant.
std::string activity_hook_command(std::uint16_t port = 7422);
bool is_own_activity_hook(const Json& entry, std::uint16_t port = 7422);

// A client older than the one that brought an event rejects the whole settings file for it
// (and so loses the user's permissions, environment and own hooks): such events are left out.
using ClientVersion = std::array<int, 3>;
struct HookEventSince {
  std::string_view event;
  ClientVersion version;
};
inline constexpr std::array<HookEventSince, 1> kHookEventsSince = {{{"PostCompact", {2, 1, 76}}}};
// "2.1.76 (Claude Code)" and the like; none when no version leads the text.
std::optional<ClientVersion> parse_client_version(std::string_view text);
// `claude --version` on PATH, within a few seconds; none when it cannot be read.
std::optional<ClientVersion> installed_client_version();
// The events a client of that version knows; the whole list when the version is unknown.
std::vector<std::string_view> hook_events_for(const std::optional<ClientVersion>& version);

// Enabling installs `events` (all by default) and takes the own entry out of the others.
Result<void> install_claude_hooks(const std::filesystem::path& folder, bool enable,
                                  std::uint16_t port = 7422,
                                  const std::vector<std::string_view>& events = {
                                      kActivityHookEvents.begin(), kActivityHookEvents.end()});

inline constexpr std::string_view kStatusLineScript = "tirvane-statusline.sh";
inline constexpr std::string_view kLegacyStatusLineScript = "tirvane-statusline.ps1";
inline constexpr std::string_view kStatusLineSidecar = "tirvane-statusline-original.sh";
inline constexpr std::string_view kStatusLineBackup = ".tirvane-statusline-backup.json";
std::string statusline_script_text(std::uint16_t port = 7422);
// "sh '<folder>/tirvane-statusline.sh'", quoted for the shell that runs it.
std::string statusline_command(const std::filesystem::path& folder);
Result<void> write_statusline_script(const std::filesystem::path& folder,
                                     const std::optional<std::string>& previous_command,
                                     std::uint16_t port = 7422);
Result<void> install_statusline_wrapper(const std::filesystem::path& folder, bool enable,
                                        std::uint16_t port = 7422);

// The commands.
Result<void> set_claude_hooks(bool enabled);
Result<void> set_claude_statusline(bool enabled);
Json get_claude_config_dir();

// Switches both features off in the default folder when Claude Code reads another one and an
// earlier installation was left there.
void cleanup_legacy_install();

// The uninstall mode: both features off, the legacy clean-up, each step's line appended to
// "uninstall-cleanup.log" in `log_dir`. `now` gives whole Unix seconds.
void uninstall_cleanup(const std::filesystem::path& log_dir,
                       const std::function<std::int64_t()>& now);
// One "[seconds] message" line; every failure is swallowed.
void append_uninstall_log(const std::filesystem::path& log_dir, std::int64_t seconds,
                          std::string_view message);

inline constexpr std::array kClaudeSettingsCommands{
    shell::Command{"set_claude_hooks", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(r, set_claude_hooks, shell::arg<bool>("enabled"));
                   }},
    shell::Command{"set_claude_statusline", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(r, set_claude_statusline, shell::arg<bool>("enabled"));
                   }},
    shell::Command{"get_claude_config_dir", shell::Mode::Inline,
                   [](shell::Request& r) { return shell::call(r, get_claude_config_dir); }},
};

}  // namespace tirvane_lib::commands
