/*
 * Decides whether a web-process failure restarts the program. The handler set by install maps each
 * event with failure_kind and passes a resulting kind to on_webview_process_failed, which reads
 * the stamp file, keeps the recent stamps, and either gives up at the limit or writes them back
 * with the present time and starts a delayed restart. The file carries the count from one run to
 * the next, so it is written before the restart; restart_pending covers the current run alone.
 */
#include "lintel/webview_watchdog.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "log/log.h"
#include "shell/thread.h"
#include "util/atomic_file.h"

namespace tirvane_lib::webview_watchdog {

std::atomic<bool> restart_pending{false};

namespace {

constexpr std::string_view kTarget = "tirvane_lib::webview_watchdog";

// Wall-clock time, because later runs of the program compare these stamps with their own time. A
// clock set before 1970 gives 0, since recent_stamps needs a value that is not negative.
std::int64_t system_now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

// In " 42\r" the first kept character is at 1 and the last at 2, so two characters are returned.
// Text of white space alone returns early, since substr would throw on npos.
std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::optional<std::int64_t> parse_i64(std::string_view text) {
  // from_chars takes a "-" but no "+"; after a "+" there must be a digit, not another sign.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // Without this check "+-5" would pass as -5.
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Empty text and overflow set the error; trailing characters, as in "12x", leave end short of
  // the text's end.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

// Restarts `app` after `delay`, off the main thread, which must never sleep.
void restart_after_delay(const shell::AppHandle& app, std::chrono::milliseconds delay) {
  // The thread's own copy of the handle keeps the app alive through the sleep.
  auto spawned = spawn_named("", [app, delay] {
    std::this_thread::sleep_for(delay);
    app->restart();
  });
  if (!spawned) {
    logging::error(kTarget,
                   "webview_watchdog: could not start the restart thread: {}; restarting now",
                   spawned.error());
    // The caller has already set restart_pending, so no later failure would try again if this one
    // gave up.
    app->restart();
  }
}

}  // namespace

std::optional<int> failure_kind(shell::WebProcessEvent event) {
  switch (event) {
    case shell::WebProcessEvent::Crashed:
    case shell::WebProcessEvent::ExceededMemoryLimit:
      return kRendererExited;
    case shell::WebProcessEvent::Unresponsive:
      return kRendererUnresponsive;
    case shell::WebProcessEvent::TerminatedByProgram:
      return std::nullopt;
  }
  return std::nullopt;
}

std::vector<std::int64_t> parse_stamps(std::string_view text) {
  std::vector<std::int64_t> stamps;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (auto stamp = parse_i64(trim(text.substr(0, end)))) stamps.push_back(*stamp);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return stamps;
}

// With now at 1,000,000 a stamp of 400,001 stays and 400,000 goes. Stamps ahead of now, as after
// the clock was set back, go too.
std::vector<std::int64_t> recent_stamps(std::span<const std::int64_t> stamps, std::int64_t now) {
  std::vector<std::int64_t> recent;
  for (std::int64_t t : stamps) {
    // Written so that no difference can overflow: now is never negative.
    if (t <= now && t > now - kWindowMs) recent.push_back(t);
  }
  return recent;
}

std::string stamps_text(std::span<const std::int64_t> stamps) {
  std::string text;
  for (std::int64_t t : stamps) {
    if (!text.empty()) text += '\n';
    text += std::to_string(t);
  }
  return text;
}

void on_webview_process_failed(const shell::AppHandle& app, int kind, const Options& options) {
  if (kind != kBrowserExited && kind != kRendererExited) {
    logging::info(kTarget,
                  "webview_watchdog: process failed (kind {}); the web view recovers on its own",
                  kind);
    return;
  }
  if (restart_pending.load()) {
    logging::info(kTarget,
                  "webview_watchdog: the web view failed (kind {}); a restart is already under way",
                  kind);
    return;
  }
  const std::filesystem::path& folder = app->paths().roaming_data;
  if (folder.empty()) return;
  const std::filesystem::path file = folder / kStampFile;
  const std::int64_t now = options.now_ms ? options.now_ms() : system_now_ms();
  const auto text = read_text(file);
  std::vector<std::int64_t> recent = recent_stamps(parse_stamps(text.value_or("")), now);
  // A refusal records nothing, so the window slides: after restarts at minutes 0, 2 and 5, a
  // failure at minute 9 is refused, but one at minute 10 finds two recent stamps and restarts.
  if (recent.size() >= kLimit) {
    logging::error(
        kTarget,
        "webview_watchdog: the web view failed (kind {}) but {} restarts already happened "
        "in the last 10 minutes; not restarting",
        kind, kLimit);
    return;
  }
  recent.push_back(now);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  // Whole or not at all: a torn file would forget the restarts and let a crash loop run on.
  (void)write_file_atomically(file, stamps_text(recent));
  logging::error(kTarget, "webview_watchdog: the web view failed (kind {}); restarting Tirvane",
                 kind);
  // Set before the delay begins, so that further events during it stop at the check above.
  restart_pending.store(true);
  restart_after_delay(app, options.delay);
}

Result<void> install(shell::Window& window, const shell::AppHandle& app) {
  // The weak pointer keeps the view's handler from holding the app alive.
  auto installed = window.with_webview([weak = std::weak_ptr(app)](shell::WebView& view) {
    view.on_process_event([weak](shell::WebProcessEvent event) {
      auto app = weak.lock();
      if (!app) return;
      if (auto kind = failure_kind(event)) on_webview_process_failed(app, *kind);
    });
  });
  if (!installed) {
    logging::warn(kTarget, "webview_watchdog: with_webview failed: {}", installed.error());
  }
  return installed;
}

}  // namespace tirvane_lib::webview_watchdog
