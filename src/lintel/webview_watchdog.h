#pragma once
// The web-view crash watchdog: when the process that renders the lintel's page crashes or is
// killed, the program starts afresh 1.5 seconds later, but at most three times in ten minutes,
// counted across restarts in "webview-restarts.txt" in the roaming folder.
// Start step "webview-watchdog"; no commands or events.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/webview.h"
#include "shell/window.h"
#include "util/result.h"

namespace tirvane_lib::webview_watchdog {

inline constexpr std::string_view kStampFile = "webview-restarts.txt";
inline constexpr std::int64_t kWindowMs = 600'000;  // a stamp is recent when now - t < this
inline constexpr std::size_t kLimit = 3;
inline constexpr std::chrono::milliseconds kRestartDelay{1500};

// The kinds of failure, as the log numbers them: 0 and 1 restart the program.
inline constexpr int kBrowserExited = 0;
inline constexpr int kRendererExited = 1;
inline constexpr int kRendererUnresponsive = 2;

// The kind that a web-process event stands for; none when the program ended the process itself.
std::optional<int> failure_kind(shell::WebProcessEvent event);

// The stamps of a record file, in its order: each line without its white space (a carriage
// return before the line feed included) that is a whole signed 64-bit decimal number, with an
// optional "+" or "-"; every other line is skipped.
std::vector<std::int64_t> parse_stamps(std::string_view text);
// The stamps t with 0 <= now - t < kWindowMs, in their order.
std::vector<std::int64_t> recent_stamps(std::span<const std::int64_t> stamps, std::int64_t now);
// The file's text: the stamps joined by line feeds, none at the end.
std::string stamps_text(std::span<const std::int64_t> stamps);

// Set when a restart is under way: one crash gives one restart, however many events it raises.
extern std::atomic<bool> restart_pending;

struct Options {
  std::function<std::int64_t()> now_ms;  // milliseconds since 1970; empty: the system clock
  std::chrono::milliseconds delay = kRestartDelay;
};

// Logs a failure of `kind`; for a kind that exited, records the restart and restarts the
// program after the delay, unless the limit is reached or a restart is already under way.
// Main thread.
void on_webview_process_failed(const shell::AppHandle& app, int kind, const Options& options = {});

// Watches the web view of `window` for as long as it lives. Logs and returns why it cannot.
Result<void> install(shell::Window& window, const shell::AppHandle& app);

}  // namespace tirvane_lib::webview_watchdog
