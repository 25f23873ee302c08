#pragma once
// Rate-limit windows of the coding assistants for the usage meter: Claude Code's from its
// status-line payload, Codex's from its session files.
// No commands; event "llm-usage-update"; start step "codex-usage".
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::commands {

struct UsageWindow {
  double used_percentage = 0;
  std::optional<std::int64_t> resets_at;
  friend bool operator==(const UsageWindow&, const UsageWindow&) = default;
};

struct LlmUsageUpdate {
  std::string provider;
  std::optional<UsageWindow> session;
  std::optional<UsageWindow> weekly;
  // When the reading was taken, Unix seconds, where that is not the moment it is sent (Codex).
  std::optional<std::int64_t> observed_at;
  friend bool operator==(const LlmUsageUpdate&, const LlmUsageUpdate&) = default;
};
Json to_json(const LlmUsageUpdate& update);
void emit_llm_usage(const shell::AppHandle& app, const LlmUsageUpdate& update);

// The status line's rate limits: absent `rate_limits` gives an update without a provider.
struct StatusLineReading {
  bool has_rate_limits = false;
  LlmUsageUpdate update;  // provider "claude" when has_rate_limits
};
Result<StatusLineReading> read_statusline_payload(std::string_view body);
// `first` is the run-once of the first good payload's info line (the process's by default).
void handle_claude_statusline(const shell::AppHandle& app, std::string_view body);
void handle_claude_statusline(const shell::AppHandle& app, std::string_view body,
                              std::once_flag& first);

struct CodexRateLimitWindow {
  double used_percent = 0;
  std::optional<std::int64_t> resets_in_seconds;
  std::optional<std::int64_t> resets_at;
  std::optional<double> window_minutes;
};
struct CodexRateLimits {
  std::optional<CodexRateLimitWindow> primary;
  std::optional<CodexRateLimitWindow> secondary;
  // The line's own time, else its file's modification time: Unix seconds.
  std::optional<std::int64_t> observed_at;
};
// The main limit's id; lines about another limit are passed over.
inline constexpr std::string_view kCodexMainLimit = "codex";

// An RFC 3339 time as Unix seconds.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

// Whole Unix seconds now; tests put a fixed time in its place.
using UnixClock = std::function<std::int64_t()>;
std::int64_t unix_now();

UsageWindow usage_window_from_codex(const CodexRateLimitWindow& window,
                                    const UnixClock& now = unix_now);

// The reading of one line of a session file, if it is a token count with a window.
std::optional<CodexRateLimits> codex_line_rate_limits(std::string_view line);

// The update for a reading: each window placed by its length where the line gives one (a day
// or less is the session window), by its slot otherwise; a reset given as an offset counts
// from the time the reading was taken.
LlmUsageUpdate codex_update(const CodexRateLimits& limits, const UnixClock& now = unix_now);

// The newest reading among the 8 newest "rollout-*.jsonl" files below `sessions`, each
// searched backwards through its last 256 KiB. `open_file` sees every file opened (a seam).
std::optional<CodexRateLimits> read_codex_rate_limits(
    const std::filesystem::path& sessions,
    const std::function<void(const std::filesystem::path&)>& open_file = {});

struct CodexWatchConfig {
  std::optional<std::filesystem::path> codex_home;  // default: $CODEX_HOME, else ~/.codex
  std::chrono::milliseconds period{5000};
  const std::atomic<bool>* enabled = nullptr;  // default: usage_meter_enabled
  UnixClock now = unix_now;
};

// The setup step's task: a pass every 5 s while the usage meter is on.
void watch_codex_usage(const shell::AppHandle& app, CodexWatchConfig config = {});

}  // namespace tirvane_lib::commands
