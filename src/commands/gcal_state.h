#pragma once
// The Google Calendar state every Google call shares, held in one injected context (the
// program owns one; each test makes its own), the records the pages read, and the error kinds
// of every Google call with their user texts.
//
// Concurrency: flags and numbers are atomics (sequentially consistent); every other field has
// its own short-held lock; no code holds two of them at once or holds one across a wait.
// `sync_lock` is held for a whole sync pass and serves passes in arrival order.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"
#include "platform/data_protection.h"
#include "util/json.h"
#include "util/sync.h"

namespace tirvane_lib::commands {

inline constexpr std::string_view kGcalLogTarget = "tirvane_lib::commands::google_calendar";
// No pass has started yet.
inline constexpr std::int64_t kNeverMs = std::numeric_limits<std::int64_t>::min();

// The outside services. Set only by whoever builds the context: a release build has no way
// to point them elsewhere.
struct GoogleEndpoints {
  std::string auth_url;           // opened in the browser, path "/o/oauth2/v2/auth"
  std::string token_url;          // path "/token"
  std::string revoke_url;         // path "/revoke"
  std::string calendar_api_base;  // path "/calendar/v3"
  std::string permissions_host;   // named in the sign-out notice only

  static GoogleEndpoints production();
};

struct OAuthClient {
  std::string id;
  std::string secret;
  friend bool operator==(const OAuthClient&, const OAuthClient&) = default;
};

// Both values without Unicode white space at either end; none unless both are left non-empty.
std::optional<OAuthClient> oauth_client_credentials(std::string_view id, std::string_view secret);
// The build's own (CMake cache values TIRVANE_GOOGLE_CLIENT_ID and _SECRET), trimmed as above.
std::optional<OAuthClient> built_in_oauth_client();

struct CachedToken {
  std::string access_token;
  std::chrono::steady_clock::time_point expires_at;
};

// One calendar as the pages see it. JSON keys in this order; `color` left out when absent.
struct GcalCalendar {
  std::string id{};  // never empty
  std::string name{};
  std::optional<std::string> color{};  // "#" and six hexadecimal digits
  bool primary = false;
  bool selected = false;
  friend bool operator==(const GcalCalendar&, const GcalCalendar&) = default;
};

// One cleaned event. JSON keys in this order (camelCase); absent optionals are left out.
struct GcalEvent {
  std::string id{};  // "g:" + calendar id + ":" + the event's id
  std::string calendar_id{};
  std::string title{};
  std::string start{};  // the service's date-time text, or its date for an all-day event
  std::string end{};
  bool all_day = false;
  std::optional<std::string> location{};
  std::optional<std::string> organizer{};
  std::optional<std::string> rsvp{};  // "accepted", "declined", "tentative" or "needsAction"
  std::optional<std::uint32_t> attendee_count{};  // only when 2 or more
  std::optional<std::string> meet_url{};          // passed allowed_meeting_url
  std::optional<std::string> calendar_color{};
  friend bool operator==(const GcalEvent&, const GcalEvent&) = default;
};

// The outcome of one successful sync pass.
struct GcalSyncResult {
  std::vector<GcalEvent> events{};
  std::vector<std::string> failed_calendar_ids{};
  std::int64_t synced_at = 0;  // milliseconds since the Unix epoch
  std::vector<GcalCalendar> calendars{};
  std::optional<std::string> error{};  // the first failed calendar's text
  friend bool operator==(const GcalSyncResult&, const GcalSyncResult&) = default;
};

// The account and sync status: the answer of gcal_status, and of sign-in, sign-out and
// calendar selection.
struct GcalStatus {
  bool configured = false;  // the build carries OAuth client credentials
  bool signed_in = false;
  std::optional<std::string> email{};
  bool needs_reauth = false;
  std::vector<GcalCalendar> calendars{};
  std::optional<std::int64_t> last_sync_at{};
  std::uint64_t event_count = 0;
  std::optional<std::string> last_error{};
  std::optional<std::string> notice{};  // only gcal_sign_out gives one
  friend bool operator==(const GcalStatus&, const GcalStatus&) = default;
};

void to_json(Json& json, const GcalCalendar& calendar);
void to_json(Json& json, const GcalEvent& event);
void to_json(Json& json, const GcalSyncResult& result);
void to_json(Json& json, const GcalStatus& status);

// The error of every Google call.
struct GcalError {
  enum class Kind {
    AuthExpired,   // the refresh token is refused or gone; a 403 about permission or scope
    AuthRejected,  // HTTP 401
    GoogleBusy,    // 429, 5xx, 403 rate or quota answers
    CalendarGone,  // HTTP 404 or 410
    Message,       // anything else, with a ready user text
  };
  Kind kind = Kind::Message;
  std::optional<std::uint64_t> retry_after{};  // GoogleBusy: seconds, when Google said
  std::string message{};                       // Message

  static GcalError auth_expired() { return {Kind::AuthExpired}; }
  static GcalError auth_rejected() { return {Kind::AuthRejected}; }
  static GcalError busy(std::optional<std::uint64_t> retry_after = std::nullopt) {
    return {Kind::GoogleBusy, retry_after};
  }
  static GcalError calendar_gone() { return {Kind::CalendarGone}; }
  static GcalError text(std::string message) {
    return {Kind::Message, std::nullopt, std::move(message)};
  }
  friend bool operator==(const GcalError&, const GcalError&) = default;
};

std::string gcal_error_text(const GcalError& error);

// What the calendar remembers while the program runs. Written and read by the Parts that own
// each event (sign-in, refresh, sync pass, selection); see each field.
struct GcalState {
  std::atomic<bool> signed_in{false};  // a refresh token is stored for an account
  util::Guarded<std::optional<std::string>> account_email;
  std::atomic<bool> needs_reauth{false};  // Google refused the stored sign-in
  util::Guarded<std::optional<CachedToken>> cached_token;
  std::atomic<std::uint32_t> consecutive_failures{0};        // failed passes in a row
  // On the boot clock (GcalClock::boot_ms), so that a stepped wall clock never stalls syncing.
  std::atomic<std::int64_t> backoff_until_ms{0};             // no scheduled pass before this
  std::atomic<std::int64_t> last_sync_start_ms{kNeverMs};    // when the latest pass took sync_lock
  std::atomic<bool> fast_poll{false};                        // 5-minute interval instead of 15
  util::Guarded<std::optional<GcalSyncResult>> last_result;  // of the last successful pass
  util::Guarded<std::vector<GcalCalendar>> known_calendars;  // in the order Google lists them
  util::Guarded<std::optional<std::string>> last_error;      // of the last pass
  std::atomic<std::uint64_t> sign_in_generation{0};          // the newest sign-in attempt
  util::OnePermitSignal scheduler_wake;                      // a sign-in wakes the scheduler
  util::FifoLock sync_lock;                                  // one pass at a time
  // Moves at every committed sign-in and every sign-out: a pass or a token refresh that began
  // under another epoch drops its results. Those commits, and the checks before them, hold
  // `account_lock` (taken before any field's own lock, never across a request).
  std::atomic<std::uint64_t> account_epoch{0};
  std::mutex account_lock;
  // Read, change and write of the calendar selection, one at a time.
  std::mutex selection_lock;
};

struct GcalClock {
  std::function<std::int64_t()> now_ms;                              // wall clock, ms since 1970
  std::function<std::chrono::steady_clock::time_point()> monotonic;  // for token expiry
  std::function<std::int64_t()> boot_ms;  // monotonic, counting suspend: the scheduler's
};
// The system's clocks; the wall clock reads 0 before 1970.
GcalClock system_gcal_clock();
std::int64_t gcal_now_ms();
// CLOCK_BOOTTIME in milliseconds.
std::int64_t gcal_boot_ms();

struct GcalTimings {
  std::chrono::milliseconds http_timeout{15000};  // a whole Google request
  std::chrono::milliseconds revoke_timeout{8000};  // a revocation's status line and headers
  std::chrono::milliseconds sign_in_wait{180000};  // for the browser to come back
  std::chrono::milliseconds sign_in_tick{1000};    // between checks of a waiting sign-in
  std::chrono::milliseconds listener_grace{2000};  // for the listener's last answers
};

// How a context is made: production values from manage_google_calendar, any from a test.
struct GcalSetup {
  GoogleEndpoints endpoints = GoogleEndpoints::production();
  std::optional<OAuthClient> client;                   // as configured; trimmed by the context
  std::shared_ptr<platform::DataProtector> protector;  // null: nothing can be protected
  std::optional<std::filesystem::path> app_data_dir;   // absent: no folder
  GcalClock clock = system_gcal_clock();
  GcalTimings timings{};
  // Sends an event to every window; failures are the emitter's to ignore.
  std::function<void(std::string_view event, const Json& payload)> emit;
  // Runs a task that may block (a sync pass) in the background; empty: a thread of its own.
  std::function<void(std::function<void()>)> background;
};

class GcalContext {
 public:
  explicit GcalContext(GcalSetup setup);
  GcalContext(const GcalContext&) = delete;
  GcalContext& operator=(const GcalContext&) = delete;

  GcalState state;
  const GoogleEndpoints endpoints;
  const std::optional<OAuthClient> client;  // oauth_client_credentials of the setup's values
  const std::shared_ptr<platform::DataProtector> protector;
  const std::optional<std::filesystem::path> app_data_dir;
  const GcalClock clock;
  const GcalTimings timings;
  const std::function<void(std::string_view, const Json&)> emit;
  const std::function<void(std::function<void()>)> background;

  // The one HTTP client of every Google request (token, revocation, calendar list, events),
  // built at first use; requests made with gcal_request() carry its settings.
  net::HttpClient& http();

 private:
  friend void ensure_gcal_loaded(GcalContext&);
  std::once_flag loaded_;
  std::once_flag http_once_;
  std::unique_ptr<net::HttpClient> http_;
};

// Reads the stored sign-in into the state once per context: the first caller loads, callers
// meanwhile wait, later ones return at once. Every calendar command and task calls it first.
// A load that throws is run again by the next caller.
void ensure_gcal_loaded(GcalContext& context);

// Forgets the sign-in on this computer: state cleared, the account epoch moved on and the
// credential file deleted (with the preferences file when `remove_prefs`). Never fails;
// `needs_reauth` is the caller's, and so is `account_lock` where a pass may run.
void gcal_local_sign_out(GcalContext& context, bool remove_prefs);

// The status from the current state, field by field (not one snapshot).
GcalStatus read_gcal_status(GcalContext& context, std::optional<std::string> notice = std::nullopt);

}  // namespace tirvane_lib::commands
