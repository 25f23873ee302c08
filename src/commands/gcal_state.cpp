/*
 * Builds the context that Google calendar code works from, turns its records into JSON for the
 * pages, and moves the shared state between signed in and signed out. ensure_gcal_loaded fills the
 * state from the credential file, so it has to run before anything trusts `signed_in`.
 * gcal_local_sign_out empties the account's fields and deletes that file, and read_gcal_status
 * copies the fields out into the answer a page gets. What the constructor sets up besides the
 * state is const, so it can be read without a lock.
 */
#include "commands/gcal_state.h"

#include <time.h>

#include <system_error>
#include <thread>

#include "commands/gcal_store.h"
#include "log/log.h"
#include "util/utf8.h"

namespace tirvane_lib::commands {
namespace {

// An absent value leaves its key out instead of writing null, so a reader tests for the key
// itself.
template <class T>
void put_optional(Json& json, const char* key, const std::optional<T>& value) {
  if (value) json[key] = *value;
}

}  // namespace

GoogleEndpoints GoogleEndpoints::production() {
  return {
      .auth_url = "https://accounts.google.com/o/oauth2/v2/auth",
      .token_url = "https://oauth2.googleapis.com/token",
      .revoke_url = "https://oauth2.googleapis.com/revoke",
      .calendar_api_base = "https://www.googleapis.com/calendar/v3",
      .permissions_host = "https://myaccount.google.com/permissions",
  };
}

std::optional<OAuthClient> oauth_client_credentials(std::string_view id, std::string_view secret) {
  // Trimming comes before the emptiness test, so an id of " abc " with a secret of two spaces
  // gives no client, while " abc " with "x " gives "abc" and "x".
  OAuthClient client{util::trim_white_space(id), util::trim_white_space(secret)};
  if (client.id.empty() || client.secret.empty()) return std::nullopt;
  return client;
}

void to_json(Json& json, const GcalCalendar& c) {
  json = Json::object();
  json["id"] = c.id;
  json["name"] = c.name;
  put_optional(json, "color", c.color);
  json["primary"] = c.primary;
  json["selected"] = c.selected;
}

void to_json(Json& json, const GcalEvent& e) {
  json = Json::object();
  json["id"] = e.id;
  json["calendarId"] = e.calendar_id;
  json["title"] = e.title;
  json["start"] = e.start;
  json["end"] = e.end;
  json["allDay"] = e.all_day;
  put_optional(json, "location", e.location);
  put_optional(json, "organizer", e.organizer);
  put_optional(json, "rsvp", e.rsvp);
  put_optional(json, "attendeeCount", e.attendee_count);
  put_optional(json, "meetUrl", e.meet_url);
  put_optional(json, "calendarColor", e.calendar_color);
}

void to_json(Json& json, const GcalSyncResult& r) {
  json = Json::object();
  // The elements are converted by the GcalEvent overload above, and those of `calendars` by the
  // GcalCalendar one; a key added there appears here too.
  json["events"] = r.events;
  json["failedCalendarIds"] = r.failed_calendar_ids;
  json["syncedAt"] = r.synced_at;
  json["calendars"] = r.calendars;
  put_optional(json, "error", r.error);
}

void to_json(Json& json, const GcalStatus& s) {
  json = Json::object();
  json["configured"] = s.configured;
  json["signedIn"] = s.signed_in;
  put_optional(json, "email", s.email);
  json["needsReauth"] = s.needs_reauth;
  json["calendars"] = s.calendars;
  put_optional(json, "lastSyncAt", s.last_sync_at);
  json["eventCount"] = s.event_count;
  put_optional(json, "lastError", s.last_error);
  put_optional(json, "notice", s.notice);
}

// A GoogleBusy error reads the same with or without `retry_after`; the seconds are for the code
// that schedules the next attempt. Message is the one kind that leaves the switch, because its
// text travels in the error. With no default case, a compiler can point out a kind added later
// without a text.
std::string gcal_error_text(const GcalError& error) {
  switch (error.kind) {
    case GcalError::Kind::AuthExpired:
      return "Google sign-in expired. Sign in again.";
    case GcalError::Kind::AuthRejected:
      return "Google rejected the sign-in. Sign in again.";
    case GcalError::Kind::GoogleBusy:
      return "Google is busy. Tirvane will try again later.";
    case GcalError::Kind::CalendarGone:
      return "That calendar no longer exists.";
    case GcalError::Kind::Message:
      break;
  }
  return error.message;
}

std::int64_t gcal_now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : ms;
}

std::int64_t gcal_boot_ms() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  // The cast makes the multiplication 64-bit whatever the width of `tv_sec`. For example, 12 s and
  // 345,678,901 ns give 12000 + 345 = 12345; the rest of the last millisecond is dropped.
  return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

GcalClock system_gcal_clock() {
  return {gcal_now_ms, std::chrono::steady_clock::now, gcal_boot_ms};
}

// The client is trimmed again here, so `client` holds two non-empty values or nothing, however the
// setup was filled. An empty `emit` or `background` is replaced by a working default, because
// calling an empty std::function throws; callers need no check.
GcalContext::GcalContext(GcalSetup setup)
    : endpoints(std::move(setup.endpoints)),
      client(setup.client ? oauth_client_credentials(setup.client->id, setup.client->secret)
                          : std::nullopt),
      protector(std::move(setup.protector)),
      app_data_dir(std::move(setup.app_data_dir)),
      clock(std::move(setup.clock)),
      timings(setup.timings),
      emit(setup.emit ? std::move(setup.emit) : [](std::string_view, const Json&) {}),
      background(setup.background ? std::move(setup.background)
                                  : [](std::function<void()> task) {
                                      // Nobody joins this thread, so the task must keep alive
                                      // whatever it uses. An exception that leaves the task ends
                                      // the process.
                                      std::thread(std::move(task)).detach();
                                    }) {}

net::HttpClient& GcalContext::http() {
  // Threads that arrive together wait for the one client being built. If building it throws, the
  // flag stays unset and the next call tries again.
  std::call_once(http_once_, [this] { http_ = net::make_http_client(); });
  return *http_;
}

void ensure_gcal_loaded(GcalContext& context) {
  std::call_once(context.loaded_, [&] {
    auto stored = gcal_store::load_stored_credentials(context);
    if (!stored) {
      // Kept on disk: a file that cannot be read now may read again later.
      logging::warn(kGcalLogTarget, "google_calendar: the saved Google sign-in can't be read: {}",
                    stored.error());
      // A plain return completes the once-flag, so this context stays signed out and does not read
      // the file again; a new context will.
      return;
    }
    // No file or no data folder is the ordinary signed-out case, so nothing is logged.
    if (!*stored) return;
    // The refresh token is not copied into the state, and `cached_token` stays empty until an
    // access token has been fetched.
    context.state.signed_in = true;
    context.state.account_email.set((*stored)->email);
  });
}

void gcal_local_sign_out(GcalContext& context, bool remove_prefs) {
  auto& s = context.state;
  s.signed_in = false;
  s.cached_token.set(std::nullopt);
  s.account_email.set(std::nullopt);
  s.known_calendars.set({});
  s.last_result.set(std::nullopt);
  s.last_error.set(std::nullopt);
  // Both are reset so that the next account does not inherit the waiting time earned by this one's
  // failures.
  s.consecutive_failures = 0;
  s.backoff_until_ms = 0;
  // A pass that began under epoch 4 finds 5 when it wants to commit, and so cannot put the old
  // account's events back into the fields cleared above.
  ++s.account_epoch;
  const auto remove = [&](std::string_view name) {
    if (const auto path = gcal_store::app_data_file_path(context, name)) {
      // The error_code overload keeps a file system error from throwing out of a sign-out. A file
      // that is already gone is not an error at all.
      std::error_code ignored;
      std::filesystem::remove(*path, ignored);
    }
  };
  remove(gcal_store::kCredentialFile);
  if (remove_prefs) remove(gcal_store::kPrefsFile);
}

GcalStatus read_gcal_status(GcalContext& context, std::optional<std::string> notice) {
  auto& s = context.state;
  GcalStatus status;
  // The result is inspected in place, so a long event list is not copied just to be counted.
  // Before the first successful pass, `last_sync_at` stays absent and the count stays 0.
  s.last_result.with([&](const std::optional<GcalSyncResult>& result) {
    if (!result) return;
    status.last_sync_at = result->synced_at;
    status.event_count = result->events.size();
  });
  status.last_error = s.last_error.get();
  status.configured = context.client.has_value();
  status.signed_in = s.signed_in;
  status.email = s.account_email.get();
  status.needs_reauth = s.needs_reauth;
  status.calendars = s.known_calendars.get();
  status.notice = std::move(notice);
  return status;
}

}  // namespace tirvane_lib::commands
