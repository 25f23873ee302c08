#pragma once
// The calendar list and its selection, event retrieval and cleaning, the sync pass and the
// background scheduler that runs it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/gcal_state.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::commands {

inline constexpr std::string_view kAnswerUnreadable = "Google sent an answer Tirvane couldn't read.";
inline constexpr std::string_view kNotSignedIn = "Not signed in to Google.";
inline constexpr std::string_view kSignInFirst = "Sign in to Google first.";
inline constexpr std::int64_t kNormalIntervalMs = 900'000;
inline constexpr std::int64_t kFastIntervalMs = 300'000;

struct RawCalendar {
  std::string id{};
  std::optional<std::string> summary{};
  std::optional<std::string> summary_override{};
  std::optional<std::string> background_color{};
  bool primary = false;
};

// One page of a calendar list answer, read strictly; none when unreadable.
struct RawCalendarPage {
  std::vector<RawCalendar> items;
  std::optional<std::string> next_page_token;
};
std::optional<RawCalendarPage> read_calendar_page(std::string_view body);

std::expected<std::vector<RawCalendar>, GcalError> fetch_calendar_list(
    GcalContext& context, std::string_view access_token);

// `selected` absent: the user never chose.
struct Prefs {
  std::optional<std::vector<std::string>> selected;
};
Prefs load_gcal_prefs(const GcalContext& context);
std::vector<GcalCalendar> merge_calendars(const std::vector<RawCalendar>& raw, const Prefs& prefs);

// One page of an events answer: the cleaned events of `calendar`, or none when unreadable.
struct EventPage {
  std::vector<GcalEvent> events;
  std::optional<std::string> next_page_token;
};
std::optional<EventPage> read_event_page(std::string_view body, const GcalCalendar& calendar);

std::expected<std::vector<GcalEvent>, GcalError> fetch_calendar_events(
    GcalContext& context, std::string_view access_token, const GcalCalendar& calendar,
    std::string_view time_min, std::string_view time_max);

// "YYYY-MM-DDTHH:MM:SSZ", proleptic Gregorian; clamped to the years 0000 to 9999.
std::string rfc3339_utc(std::int64_t seconds);

struct GcalSyncOutcome {
  bool ok = false;
  bool needs_reauth = false;
  std::optional<std::string> error;
  std::optional<GcalSyncResult> result;
  friend bool operator==(const GcalSyncOutcome&, const GcalSyncOutcome&) = default;
};
void to_json(Json& json, const GcalSyncOutcome& outcome);

// The back-off before the spread, in seconds: min(300 * 2^min(n, 5), 3600), or Retry-After
// (capped at 3600) when that is longer. Then spread by `percent` (80 to 120).
std::uint64_t backoff_delay_s(std::uint32_t failures_before, std::optional<std::uint64_t> retry);
std::uint64_t spread_s(std::uint64_t delay, std::uint32_t percent);

// One pass under `sync_lock`; its results are committed only while the account it began
// under is still the one signed in. Emits "gcal-synced" (and "gcal-changed" after an expired
// sign-in) once the lock is released.
GcalSyncOutcome gcal_sync_pass(GcalContext& context);
// A pass in the context's background, its outcome dropped.
void spawn_gcal_sync(const std::shared_ptr<GcalContext>& context);

// Fails with kSignInFirst while signed out, else runs a pass.
Result<GcalSyncOutcome> gcal_sync(GcalContext& context);
GcalStatus gcal_set_calendar_selected(const std::shared_ptr<GcalContext>& context,
                                      const std::string& id, bool selected);
std::optional<GcalSyncResult> gcal_last_result(GcalContext& context);

enum class NextAction { WaitWake, Sleep60, RunPass, Sleep15 };
struct SchedulerSnapshot {
  bool signed_in = false;
  bool has_client = false;
  bool fast_poll = false;
  std::int64_t backoff_until_ms = 0;    // boot clock
  std::int64_t last_sync_start_ms = kNeverMs;
};
// Due when the back-off is over and the interval has passed since the last start; a start
// "in the future" (a clock that went back) counts as due.
NextAction next_action(const SchedulerSnapshot& snapshot, std::int64_t now_boot_ms);

// The background loop of passes on a thread of its own ("gcal-scheduler"), stopped by
// stop() or destruction.
class GcalScheduler {
 public:
  struct Hooks {
    // Sleeps up to the time, returning early when stopped; empty: a real wait.
    std::function<void(std::chrono::milliseconds)> sleep;
    // Runs a pass; empty: gcal_sync_pass.
    std::function<void()> pass;
  };
  explicit GcalScheduler(std::shared_ptr<GcalContext> context, Hooks hooks = {});
  ~GcalScheduler();
  GcalScheduler(const GcalScheduler&) = delete;
  GcalScheduler& operator=(const GcalScheduler&) = delete;

  Result<void> start();
  // Ends the loop after the step in progress (a pass runs to its end) and waits for it.
  void stop();

 private:
  void loop();
  void sleep(std::chrono::milliseconds time);

  std::shared_ptr<GcalContext> context_;
  Hooks hooks_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<std::future<void>> done_;
};

}  // namespace tirvane_lib::commands
