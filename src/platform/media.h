#pragma once
// The desktop's media sessions (players that publish what they play and take transport
// requests), and the titles of the visible browser windows that name a web player's site.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace tirvane_lib::platform {

enum class PlaybackStatus { Closed, Opened, Changing, Stopped, Playing, Paused };
enum class AutoRepeat { None, Track, List };

struct MediaProps {
  std::optional<std::string> title, artist, album;  // nullopt: could not be read
};

struct PlaybackSnap {
  std::optional<PlaybackStatus> status;
  std::optional<bool> shuffle;
  std::optional<AutoRepeat> repeat;
  std::optional<double> rate;
};

// 100-ns ticks; `last_updated` counts from 1601-01-01 UTC.
struct TimelineSnap {
  std::optional<std::int64_t> start, end, position, last_updated;
};

// One player. Every read and request waits on the player for a bounded time only.
class MediaSession {
 public:
  virtual ~MediaSession() = default;
  virtual std::optional<PlaybackStatus> status() = 0;
  virtual std::optional<std::string> source_app_id() = 0;
  virtual Result<MediaProps> properties() = 0;
  virtual Result<PlaybackSnap> playback() = 0;
  virtual std::optional<TimelineSnap> timeline() = 0;
  // The artwork's bytes: nullopt when there is none, it is not an image, or it holds more than
  // `max_bytes`.
  virtual std::optional<std::string> thumbnail(std::size_t max_bytes) = 0;

  // Each answers whether the player took the request.
  virtual Result<bool> toggle_play_pause() = 0;
  virtual Result<bool> next() = 0;
  virtual Result<bool> previous() = 0;
  virtual Result<bool> seek_ticks(std::int64_t position) = 0;
  virtual Result<bool> set_shuffle(bool active) = 0;
  virtual Result<bool> set_repeat(AutoRepeat mode) = 0;
};

class MediaManager {
 public:
  virtual ~MediaManager() = default;
  // The session the desktop deems current; null when none or unreadable.
  virtual std::shared_ptr<MediaSession> current() = 0;
  // The sessions in order; null ends the walk.
  virtual std::shared_ptr<MediaSession> at(std::size_t index) = 0;
};

class MediaPlatform {
 public:
  virtual ~MediaPlatform() = default;
  // A view of the sessions as they are now; fails with the system's text.
  virtual Result<std::shared_ptr<MediaManager>> request_manager() = 0;
  // True when it is known, without asking anyone, that no session is there.
  virtual bool known_idle() { return false; }
};

class BrowserWindows {
 public:
  virtual ~BrowserWindows() = default;
  // Titles of the visible top-level browser windows, topmost first; empty ones left out.
  virtual std::vector<std::string> visible_browser_titles() = 0;
};

// Now, in 100-ns ticks since 1601-01-01 UTC.
std::int64_t filetime_now_ticks();

std::shared_ptr<MediaPlatform> system_media();
std::shared_ptr<BrowserWindows> system_browser_windows();

}  // namespace tirvane_lib::platform
