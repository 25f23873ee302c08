/*
 * Reads what the desktop's media sessions are playing and passes button requests on to them. Work
 * that waits on a player goes through run_bounded, which puts it on a detached thread and stops
 * waiting after a set time, so a hung player cannot hold the caller. Readings run media_worker and
 * requests run steer's lambda; both choose their session with select_media_session. They share the
 * worker count in MediaBackend, so stuck readings also use up room for requests. A reading that
 * gets no answer becomes the empty record, while a request that gets none becomes an error.
 */
#include "commands/media.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "log/log.h"
#include "util/base64.h"
#include "util/unicode.h"

namespace tirvane_lib::commands {
namespace {

constexpr std::string_view kTarget = "tirvane_lib::commands::media::windows_impl";
constexpr std::int64_t kTicksPerMs = 10'000;
constexpr std::uint64_t kMaxElapsedMs = 43'200'000;  // twelve hours
// 1970-01-01 in ticks since 1601-01-01: a clock before it is taken as wrong.
constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;
// Also what a request reports when it was refused for too many workers, since run_bounded answers
// nullopt for both.
constexpr std::string_view kTimedOut = "media request timed out";
constexpr std::string_view kDeclined = "media app declined the request";

// a - b in ticks, 0 when below one tick; the true difference always fits 64 unsigned bits.
std::uint64_t span(std::int64_t a, std::int64_t b) {
  // Subtracting as unsigned avoids signed overflow when the operands lie far apart, such as a
  // large positive a and a negative b.
  return a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b) : 0;
}

// Whole milliseconds, rounded down: 25,000 ticks give 2.
std::uint64_t span_ms(std::int64_t a, std::int64_t b) { return span(a, b) / kTicksPerMs; }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// Truncates toward zero; negative or NaN gives 0, too large the largest value.
std::uint64_t to_u64(double value) {
  // Written as a negated test so that NaN, which fails every comparison, also ends here.
  if (!(value > 0)) return 0;
  // The bound is 2^64, the first double that no longer fits; casting it or anything larger would
  // be undefined behaviour.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// Runs `work` on a thread of its own and waits for its answer until `bound`. Nullopt when none
// came in time, or when too many workers of earlier calls still wait on their player. A late
// answer is dropped; the worker ends on its own, since every wait of the platform is bounded.
template <class T>
std::optional<T> run_bounded(const MediaBackend& backend, std::chrono::milliseconds bound,
                             std::function<T()> work) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
  };
  auto& workers = *backend.workers;
  // Counting before testing keeps two racing calls from both taking the last place. fetch_add
  // returns the old count, so with a limit of 4 the old values 0 to 3 pass and 4 is refused, after
  // which the count is put back.
  if (workers.fetch_add(1) >= backend.settings.max_workers) {
    workers.fetch_sub(1);
    return std::nullopt;
  }
  // Shared between caller and worker, because after a timeout the caller returns while the worker
  // still has to write its answer somewhere valid.
  auto slot = std::make_shared<Slot>();
  try {
    // The lambda owns all it touches and must not capture this function's locals by reference.
    // `work` must not throw: an exception leaving a thread ends the process, which is why the
    // callers' lambdas end in catch-all handlers.
    std::thread([slot, counter = backend.workers, work = std::move(work)] {
      T value = work();
      {
        std::lock_guard lock(slot->mutex);
        slot->value = std::move(value);
      }
      slot->ready.notify_all();
      // The place is freed when the work has ended, not when the caller gives up, so a hung worker
      // keeps counting against the limit.
      counter->fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    // No thread was started, so nothing else would lower the count.
    workers.fetch_sub(1);
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::unique_lock lock(slot->mutex);
  // The predicate covers an answer stored before the wait began as well as spurious wakeups.
  if (!slot->ready.wait_until(lock, deadline, [&] { return slot->value.has_value(); }))
    return std::nullopt;
  return std::move(slot->value);
}

// Having no session is an error here, because a request needs a target; media_worker treats the
// same case as an empty record.
Result<std::shared_ptr<platform::MediaSession>> current_media_session(
    platform::MediaPlatform& media) {
  auto manager = media.request_manager();
  if (!manager) return fail(manager.error());
  auto session = select_media_session(**manager);
  if (!session) return fail("no media session");
  return session;
}

using Request = std::function<Result<bool>(platform::MediaSession&)>;

// Sends one request to the session in use; a player that says no is a failure, not success.
Result<void> steer(const MediaBackend& backend, Request request) {
  // The answer has three layers: the optional is empty without a timely answer, the Result carries
  // an error, and the bool is the player's yes or no. A timeout does not cancel the request, so
  // the player may still act on it later.
  auto answer = run_bounded<Result<bool>>(
      backend, backend.settings.transport_bound,
      [media = backend.media, request = std::move(request)]() -> Result<bool> {
        try {
          auto session = current_media_session(*media);
          if (!session) return fail(session.error());
          return request(**session);
        } catch (const std::exception& e) {
          return fail(std::string("media request failed: ") + e.what());
        } catch (...) {
          return fail("media request failed");
        }
      });
  if (!answer) return fail(std::string(kTimedOut));
  if (!*answer) return fail(std::move(answer->error()));
  if (!**answer) return fail(std::string(kDeclined));
  return {};
}

}  // namespace

void to_json(Json& json, const MediaInfo& info) {
  json = Json{{"title", info.title},
              {"artist", info.artist},
              {"album", info.album},
              {"album_art_base64", info.album_art_base64 ? Json(*info.album_art_base64) : Json()},
              {"is_playing", info.is_playing},
              {"position_ms", info.position_ms},
              {"duration_ms", info.duration_ms},
              {"source_app", info.source_app},
              {"is_shuffled", info.is_shuffled},
              {"repeat_mode", info.repeat_mode}};
}

std::optional<std::string> classify_browser_title(std::string_view title) {
  const std::string lower = util::lower_utf8(title);
  // Must come before the "- youtube" test: "Song - YouTube Music" contains both and would
  // otherwise be taken for "youtube".
  if (lower.find("youtube music") != std::string::npos) return "ytmusic";
  if (lower.find("- youtube") != std::string::npos) return "youtube";
  if (lower.find("apple music") != std::string::npos) return "apple music";
  return std::nullopt;
}

std::string resolve_source_app(std::string_view app_id, std::string_view media_title,
                               const std::function<std::vector<std::string>()>& browser_titles) {
  std::string id = util::lower_utf8(app_id);
  const bool browser = std::any_of(kBrowserMarkers.begin(), kBrowserMarkers.end(),
                                   [&](std::string_view m) { return id.find(m) != id.npos; });
  if (!browser) return id;
  const auto titles = browser_titles();
  const std::string wanted = util::lower_utf8(util::trim_unicode_space(media_title));
  // An empty title would be found in every window title and make the first classifiable window
  // win.
  if (!wanted.empty()) {
    for (const auto& title : titles) {
      if (util::lower_utf8(title).find(wanted) == std::string::npos) continue;
      if (auto word = classify_browser_title(title)) return *word;
    }
  }
  // No window matched the media title, so the site word counts only if all classifiable windows
  // share it. One "youtube" and one "ytmusic" window disagree and leave the app id; unclassified
  // windows are ignored.
  std::optional<std::string> agreed;
  for (const auto& title : titles) {
    auto word = classify_browser_title(title);
    if (!word) continue;
    if (agreed && *agreed != *word) return id;
    agreed = std::move(word);
  }
  return agreed ? *agreed : id;
}

double rate_factor(std::optional<double> rate) {
  return rate && *rate > 0 && *rate <= 4 ? *rate : 1.0;
}

Timeline compute_timeline(bool playing, const platform::TimelineSnap& snap, double factor,
                          std::int64_t now_ticks) {
  const std::int64_t start = snap.start.value_or(0);
  const std::int64_t end = snap.end.value_or(0);
  // Both values are measured from the timeline's start, which need not be zero.
  Timeline t{span_ms(snap.position.value_or(0), start), span_ms(end, start)};
  if (!playing) return t;
  // Players report a position only now and then, so it is carried forward: 10,000 ms reported 2 s
  // ago at factor 1.5 becomes 13,000 ms. Without a positive update time the position stays as
  // reported.
  if (snap.last_updated && *snap.last_updated > 0) {
    const std::int64_t updated = *snap.last_updated;
    // A clock before 1970 counts as no time passed.
    const std::int64_t now = now_ticks < kUnixEpochTicks ? updated : now_ticks;
    const std::uint64_t elapsed = std::min(span_ms(now, updated), kMaxElapsedMs);
    t.position_ms = saturating_add(t.position_ms, to_u64(static_cast<double>(elapsed) * factor));
  }
  // A length under one millisecond is taken as unknown, and clamping to it would pin the position
  // at 0.
  if (span(end, start) >= static_cast<std::uint64_t>(kTicksPerMs) && t.position_ms >= t.duration_ms)
    t.position_ms = t.duration_ms;
  return t;
}

std::shared_ptr<platform::MediaSession> select_media_session(platform::MediaManager& manager) {
  using platform::PlaybackStatus;
  auto current = manager.current();
  if (current && current->status() == PlaybackStatus::Playing) return current;
  // The list has no count; the first null marks its end.
  for (std::size_t i = 0;; ++i) {
    auto session = manager.at(i);
    if (!session) break;
    if (session->status() == PlaybackStatus::Playing) return session;
  }
  return current;
}

std::string repeat_word(std::optional<platform::AutoRepeat> mode) {
  // An empty optional equals neither value and so falls through to "none".
  if (mode == platform::AutoRepeat::List) return "all";
  if (mode == platform::AutoRepeat::Track) return "one";
  return "none";
}

platform::AutoRepeat repeat_from_word(std::string_view mode) {
  if (mode == "one") return platform::AutoRepeat::Track;
  if (mode == "all") return platform::AutoRepeat::List;
  return platform::AutoRepeat::None;
}

std::int64_t ticks_from_ms(std::uint64_t ms) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Testing against the quotient first keeps the multiplication from overflowing; 1,500 ms become
  // 15,000,000 ticks.
  return ms > kMax / kTicksPerMs ? std::numeric_limits<std::int64_t>::max()
                                 : static_cast<std::int64_t>(ms) * kTicksPerMs;
}

// Failing to get the manager, properties or playback state is returned as an error, while a
// missing timeline or thumbnail just leaves its fields at their defaults. A thrown exception gives
// the empty record, which also keeps it from leaving run_bounded's thread.
Result<MediaInfo> media_worker(platform::MediaPlatform& media, platform::BrowserWindows& windows,
                               std::size_t art_cap, const std::function<std::int64_t()>& now) {
  try {
    auto manager = media.request_manager();
    if (!manager) {
      logging::error(kTarget, "SMTC RequestAsync: {}", manager.error());
      return fail(manager.error());
    }
    auto session = select_media_session(**manager);
    if (!session) return MediaInfo{};
    auto props = session->properties();
    if (!props) return fail(std::move(props.error()));

    MediaInfo info;
    info.title = props->title.value_or("");
    info.artist = props->artist.value_or("");
    info.album = props->album.value_or("");
    info.source_app = resolve_source_app(session->source_app_id().value_or(""), info.title,
                                         [&] { return windows.visible_browser_titles(); });

    auto playback = session->playback();
    if (!playback) return fail(std::move(playback.error()));
    info.is_playing = playback->status == platform::PlaybackStatus::Playing;
    info.is_shuffled = playback->shuffle.value_or(false);
    info.repeat_mode = repeat_word(playback->repeat);
    if (auto snap = session->timeline()) {
      const auto t = compute_timeline(info.is_playing, *snap, rate_factor(playback->rate), now());
      info.position_ms = t.position_ms;
      info.duration_ms = t.duration_ms;
    }

    if (auto art = session->thumbnail(art_cap); art && !art->empty()) {
      logging::debug(kTarget, "thumb: loaded {} bytes", art->size());
      info.album_art_base64 = util::to_base64(*art);
      logging::debug(kTarget, "thumb: encoded {} bytes", art->size());
    }
    logging::debug(kTarget, "Media: '{}' art={}", info.title, info.album_art_base64.has_value());
    return info;
  } catch (...) {
    return MediaInfo{};
  }
}

Result<MediaInfo> get_media_info(const MediaBackend& backend) {
  // No worker to start when nothing plays.
  if (auto idle = idle_media_info(backend)) return std::move(*idle);
  // The shared pointers and the clock are copied into the lambda, so a late worker can finish
  // after the caller has gone.
  auto answer = run_bounded<Result<MediaInfo>>(
      backend, backend.settings.answer_bound,
      [media = backend.media, windows = backend.windows, cap = backend.settings.art_cap,
       now = backend.now_ticks] { return media_worker(*media, *windows, cap, now); });
  if (!answer) return MediaInfo{};
  return std::move(*answer);
}

// Runs on the caller's own thread, outside the time bound.
std::optional<MediaInfo> idle_media_info(const MediaBackend& backend) {
  if (!backend.media->known_idle()) return std::nullopt;
  return MediaInfo{};
}

Result<void> media_play_pause(const MediaBackend& backend) {
  return steer(backend, [](platform::MediaSession& s) { return s.toggle_play_pause(); });
}

Result<void> media_next(const MediaBackend& backend) {
  return steer(backend, [](platform::MediaSession& s) { return s.next(); });
}

Result<void> media_prev(const MediaBackend& backend) {
  return steer(backend, [](platform::MediaSession& s) { return s.previous(); });
}

Result<void> media_seek(const MediaBackend& backend, std::uint64_t position_ms) {
  const std::int64_t ticks = ticks_from_ms(position_ms);
  return steer(backend, [ticks](platform::MediaSession& s) { return s.seek_ticks(ticks); });
}

Result<void> media_toggle_shuffle(const MediaBackend& backend, bool active) {
  return steer(backend, [active](platform::MediaSession& s) { return s.set_shuffle(active); });
}

Result<void> media_set_repeat(const MediaBackend& backend, const std::string& mode) {
  const auto repeat = repeat_from_word(mode);
  return steer(backend, [repeat](platform::MediaSession& s) { return s.set_repeat(repeat); });
}

// Built once, on first use, so all commands share one worker count.
const MediaBackend& system_media_backend() {
  static const MediaBackend backend{platform::system_media(), platform::system_browser_windows()};
  return backend;
}

}  // namespace tirvane_lib::commands
