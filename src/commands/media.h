#pragma once
// What plays in the desktop's media sessions, and the buttons that steer it.
// Commands: get_media_info, media_play_pause, media_next, media_prev, media_seek,
// media_toggle_shuffle, media_set_repeat. No events, no start step.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media.h"
#include "shell/command.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::commands {

struct MediaInfo {
  std::string title;
  std::string artist;
  std::string album;
  std::optional<std::string> album_art_base64;
  bool is_playing = false;
  std::uint64_t position_ms = 0;
  std::uint64_t duration_ms = 0;
  std::string source_app;
  bool is_shuffled = false;
  std::string repeat_mode;  // "none", "one" or "all"; "" only in the empty record
  friend bool operator==(const MediaInfo&, const MediaInfo&) = default;
};
void to_json(Json& json, const MediaInfo& info);

// Substrings of a lower-cased app id that mark a browser, tested in this order.
inline constexpr std::array<std::string_view, 11> kBrowserMarkers{
    "chrome",  "msedge", "edge", "firefox", "brave",   "opera",
    "vivaldi", "arc",    "zen",  "_crx_",   "chromium"};

// The site word of a browser window's title: "ytmusic", "youtube", "apple music" or none.
std::optional<std::string> classify_browser_title(std::string_view title);

// The lower-cased app id, or the site word its browser windows agree on. `browser_titles` is
// asked only for a browser's id.
std::string resolve_source_app(std::string_view app_id, std::string_view media_title,
                               const std::function<std::vector<std::string>()>& browser_titles);

// The playback rate the position moves at: the rate when in (0, 4], else 1.
double rate_factor(std::optional<double> rate);

struct Timeline {
  std::uint64_t position_ms = 0;
  std::uint64_t duration_ms = 0;
  friend bool operator==(const Timeline&, const Timeline&) = default;
};
// Position and length in ms; while playing, moved on by the time since the last update.
Timeline compute_timeline(bool playing, const platform::TimelineSnap& snap, double rate_factor,
                          std::int64_t now_ticks);

// The current session when it plays, else the first that plays, else the current; null if none.
std::shared_ptr<platform::MediaSession> select_media_session(platform::MediaManager& manager);

std::string repeat_word(std::optional<platform::AutoRepeat> mode);
// Exactly "one" and "all" choose a repeat; anything else none.
platform::AutoRepeat repeat_from_word(std::string_view mode);
// Milliseconds as 100-ns ticks, saturating instead of wrapping.
std::int64_t ticks_from_ms(std::uint64_t ms);

struct MediaSettings {
  std::chrono::milliseconds answer_bound{1500};
  std::chrono::milliseconds transport_bound{3000};
  // Workers of earlier calls still waiting on a hung player; past this, calls answer at once.
  std::size_t max_workers = 4;
  std::size_t art_cap = 8 * 1024 * 1024;
};

// What the media commands stand on.
struct MediaBackend {
  std::shared_ptr<platform::MediaPlatform> media;
  std::shared_ptr<platform::BrowserWindows> windows;
  MediaSettings settings{};
  std::function<std::int64_t()> now_ticks = platform::filetime_now_ticks;
  std::shared_ptr<std::atomic<std::size_t>> workers = std::make_shared<std::atomic<std::size_t>>(0);
};

// One reading of the session in use; the body of each call's worker.
Result<MediaInfo> media_worker(platform::MediaPlatform& media, platform::BrowserWindows& windows,
                               std::size_t art_cap, const std::function<std::int64_t()>& now);

// The empty record when no answer comes within the bound.
Result<MediaInfo> get_media_info(const MediaBackend& backend);
// The empty record when no session is known to be there; nothing when one must be asked.
std::optional<MediaInfo> idle_media_info(const MediaBackend& backend);
Result<void> media_play_pause(const MediaBackend& backend);
Result<void> media_next(const MediaBackend& backend);
Result<void> media_prev(const MediaBackend& backend);
Result<void> media_seek(const MediaBackend& backend, std::uint64_t position_ms);
Result<void> media_toggle_shuffle(const MediaBackend& backend, bool active);
Result<void> media_set_repeat(const MediaBackend& backend, const std::string& mode);

// MPRIS players and the X server's browser windows.
const MediaBackend& system_media_backend();

// All of them wait on other programs, so none runs on the event loop.
inline constexpr std::array kMediaCommands{
    shell::Command{"get_media_info", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, [] { return get_media_info(system_media_backend()); });
                   }},
    shell::Command{"media_play_pause", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, [] { return media_play_pause(system_media_backend()); });
                   }},
    shell::Command{"media_next", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, [] { return media_next(system_media_backend()); });
                   }},
    shell::Command{"media_prev", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, [] { return media_prev(system_media_backend()); });
                   }},
    shell::Command{"media_seek", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r, [](std::uint64_t ms) { return media_seek(system_media_backend(), ms); },
                         shell::arg<std::uint64_t>("positionMs"));
                   }},
    shell::Command{
        "media_toggle_shuffle", shell::Mode::Blocking,
        [](shell::Request& r) {
          return shell::call(
              r, [](bool active) { return media_toggle_shuffle(system_media_backend(), active); },
              shell::arg<bool>("active"));
        }},
    shell::Command{"media_set_repeat", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [](const std::string& mode) {
                           return media_set_repeat(system_media_backend(), mode);
                         },
                         shell::arg<std::string>("mode"));
                   }},
};

}  // namespace tirvane_lib::commands
