/*
 * Fetches the user's Google calendars and their events, turns them into the form the app shows,
 * and decides when to do so again. A pass gets an access token, reads the calendar list, merges it
 * with the saved selection, then fetches the events of the selected calendars one by one. Answers
 * are read strictly: one field of a wrong type rejects its page. Results and errors reach the
 * shared context state in gcal_sync_pass, under its locks and only if the account has not changed
 * meanwhile. The scheduler thread repeatedly takes a snapshot of that state, asks next_action what
 * is due, and sleeps, waits or runs a pass.
 */
#include "commands/gcal_sync.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "commands/calendar_text.h"
#include "commands/gcal_api.h"
#include "commands/gcal_oauth.h"
#include "commands/gcal_store.h"
#include "shell/thread.h"
#include "util/strict_json.h"
#include "util/utf8.h"

namespace tirvane_lib::commands {
namespace {

// Answers as strict_json reads them.
using RawJson = nlohmann::json;

// With the 250 items asked for per page, a listing holds at most 2000. A page token left after the
// eighth page is dropped, and what was read counts as the whole listing.
constexpr int kMaxPages = 8;
// 36 hours back and, below, 15 days ahead, both in seconds. At s = 1,000,000 the window runs from
// 870,400 to 2,296,000.
constexpr std::int64_t kWindowBeforeS = 129'600;
constexpr std::int64_t kWindowAfterS = 1'296'000;
// Google sends only the fields named here, so a field newly read in read_calendar_page must be
// added too, or it always looks absent. Without nextPageToken, paging would end after the first
// page.
constexpr std::string_view kListFields =
    "nextPageToken,items(id,summary,summaryOverride,backgroundColor,primary)";
// Must stay in step with what clean_event and read_event_page read, for the same reason.
constexpr std::string_view kEventFields =
    "nextPageToken,items(id,status,summary,description,location,start,end,hangoutLink,"
    "conferenceData/entryPoints(entryPointType,uri),attendees(self,responseStatus),"
    "organizer(displayName,email,self),visibility,eventType)";

// The fields of one object of a Google answer. A wrong type marks the whole answer unreadable;
// `nullable` says whether JSON null stands for absent or is a wrong type.
class Fields {
 public:
  // Keeps references, so the JSON and the flag must outlive it. Nested objects get the same flag,
  // which this class only ever clears: one bad value deep inside an item spoils the page.
  Fields(const RawJson& object, bool& ok) : object_(object), ok_(ok) {
    if (!object.is_object()) ok_ = false;
  }
  // Absent, null (when allowed) and wrong type all give nullopt; only the flag tells the last from
  // the others.
  std::optional<std::string> text(const char* key, bool nullable = true) {
    const RawJson* value = find(key, nullable);
    if (!value) return std::nullopt;
    if (!value->is_string()) return bad();
    return value->get<std::string>();
  }
  // A missing flag is false, but null counts as a wrong type here, as it does for list().
  bool flag(const char* key) {
    const RawJson* value = find(key, false);
    if (!value) return false;
    if (!value->is_boolean()) return bad(), false;
    return value->get<bool>();
  }
  const RawJson* list(const char* key) {
    const RawJson* value = find(key, false);
    if (value && !value->is_array()) return bad(), nullptr;
    return value;
  }
  const RawJson* object(const char* key, bool nullable) {
    const RawJson* value = find(key, nullable);
    if (value && !value->is_object()) return bad(), nullptr;
    return value;
  }

 private:
  // After the first wrong type each lookup finds nothing, so callers can read on without checks
  // and test the flag once at the end.
  const RawJson* find(const char* key, bool nullable) {
    if (!ok_ || !object_.is_object()) return nullptr;
    const auto it = object_.find(key);
    if (it == object_.end()) return nullptr;
    if (it->is_null()) {
      if (!nullable) bad();
      return nullptr;
    }
    return &*it;
  }
  // Returns nullopt so that text() can mark and return in one step; flag(), list() and object()
  // use the comma operator to return their own empty value instead.
  std::nullopt_t bad() {
    ok_ = false;
    return std::nullopt;
  }
  const RawJson& object_;
  bool& ok_;
};

// Pages of one Calendar API listing, at most eight; a failed page discards the earlier ones.
template <class Item, class ReadPage>
std::expected<std::vector<Item>, GcalError> fetch_pages(GcalContext& context,
                                                        std::string_view access_token,
                                                        const std::array<std::string_view, 3>& path,
                                                        const QueryPairs& pairs,
                                                        ReadPage read_page) {
  std::vector<Item> items;
  std::optional<std::string> page_token;
  for (int page = 0; page < kMaxPages; ++page) {
    // Starts again from the caller's pairs on each page, so the query never carries more than one
    // pageToken.
    QueryPairs query = pairs;
    if (page_token) query.emplace_back("pageToken", *page_token);
    auto url = calendar_api_url(context, path, query);
    if (!url) return std::unexpected(std::move(url.error()));
    auto answer = google_get(context, *url, access_token);
    if (!answer) return std::unexpected(GcalError::text(network_error_text(answer.error())));
    // Any status outside 200 to 299 ends the listing before its body is read as a page. run_pass
    // chooses between retry, skip and abort by the kind of the error returned.
    if (answer->status < 200 || answer->status > 299)
      return std::unexpected(failed_answer_error(*answer));
    auto read = read_page(answer->body);
    if (!read) return std::unexpected(GcalError::text(std::string(kAnswerUnreadable)));
    std::ranges::move(read->first, std::back_inserter(items));
    page_token = std::move(read->second);
    // A missing or empty token marks the last page.
    if (!page_token || page_token->empty()) break;
  }
  return items;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only tests the trimmed text; the text itself comes back with its white space.
std::optional<std::string> nonblank(std::optional<std::string> text) {
  if (!text || util::trim_white_space(*text).empty()) return std::nullopt;
  return text;
}

// Lets a text that sanitizing has emptied count as absent.
std::optional<std::string> nonempty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Nullopt has two meanings, told apart by `ok`: cleared, the whole page is unreadable; still set,
// only this event is left out. Every field is read before any event is skipped, so a wrong type in
// a cancelled event rejects the page as well.
std::optional<GcalEvent> clean_event(const RawJson& item, const GcalCalendar& calendar, bool& ok) {
  Fields f(item, ok);
  // A missing id becomes empty and skips the event below; a null id makes the page unreadable.
  const std::string id = f.text("id", false).value_or("");
  const auto status = f.text("status");
  const auto summary = f.text("summary");
  const auto description = f.text("description");
  const auto location = f.text("location");
  const auto hangout = f.text("hangoutLink");
  const auto visibility = f.text("visibility");
  const auto event_type = f.text("eventType");
  std::optional<std::string> start_time, start_date, end_time, end_date;
  if (const RawJson* start = f.object("start", false)) {
    Fields w(*start, ok);
    start_time = w.text("dateTime");
    start_date = w.text("date");
  }
  if (const RawJson* end = f.object("end", false)) {
    Fields w(*end, ok);
    end_time = w.text("dateTime");
    end_date = w.text("date");
  }
  std::vector<std::string> video_links;
  if (const RawJson* conference = f.object("conferenceData", true)) {
    Fields c(*conference, ok);
    if (const RawJson* points = c.list("entryPoints")) {
      for (const RawJson& point : *points) {
        Fields p(point, ok);
        const auto uri = p.text("uri");
        if (p.text("entryPointType") == "video" && uri) video_links.push_back(*uri);
      }
    }
  }
  // Counts every entry, the user's own included.
  std::size_t attendee_count = 0;
  std::optional<std::string> rsvp;
  bool seen_self = false;
  if (const RawJson* attendees = f.list("attendees")) {
    attendee_count = attendees->size();
    for (const RawJson& attendee : *attendees) {
      Fields a(attendee, ok);
      const bool self = a.flag("self");
      const auto response = a.text("responseStatus");
      // The first entry marked as self decides the reply, and an unknown reply leaves it absent.
      // Later entries are still read, so their types are checked.
      if (self && !seen_self) {
        seen_self = true;
        if (response == "accepted" || response == "declined" || response == "tentative" ||
            response == "needsAction")
          rsvp = response;
      }
    }
  }
  std::optional<std::string> organizer;
  if (const RawJson* who = f.object("organizer", true)) {
    Fields o(*who, ok);
    const auto email = o.text("email");
    const bool self = o.flag("self");
    const auto name = nonblank(o.text("displayName"));
    // An organizer is given only when it is somebody else; a blank display name falls back to the
    // email.
    if (!self) {
      if (const auto shown = name ? name : email) organizer = nonempty(sanitize_text(*shown, 60));
    }
  }
  // The flag must be tested before the values are used: after a wrong type the remaining fields
  // merely look absent.
  if (!ok) return std::nullopt;

  if (id.empty() || status == "cancelled" || event_type == "workingLocation") return std::nullopt;
  GcalEvent event;
  // A start time wins over a start date, which makes an all-day event; with neither, the event is
  // skipped. An end missing in the matching form is set to the start.
  if (start_time) {
    event.start = *start_time;
    event.end = end_time.value_or(*start_time);
  } else if (start_date) {
    event.start = *start_date;
    event.end = end_date.value_or(*start_date);
    event.all_day = true;
  } else {
    return std::nullopt;
  }
  event.title = sanitize_text(summary.value_or(""), 120);
  // Tested after sanitizing, so a title with nothing left also gets a placeholder.
  if (event.title.empty())
    event.title = visibility == "private" || visibility == "confidential" ? "Busy" : "(no title)";
  event.rsvp = rsvp;
  // A count of 0 or 1 is left absent.
  if (attendee_count >= 2) event.attendee_count = static_cast<std::uint32_t>(attendee_count);
  event.organizer = organizer;
  if (location) event.location = nonempty(sanitize_text(*location, 120));

  // The order is the preference: the Meet link, video entry points, links in the location, then
  // links in the description. The first that allowed_meeting_url accepts wins, so a rejected Meet
  // link does not hide a usable one further down.
  std::vector<std::string> candidates;
  if (hangout) candidates.push_back(*hangout);
  std::ranges::move(video_links, std::back_inserter(candidates));
  if (location) std::ranges::move(find_https_links(*location), std::back_inserter(candidates));
  if (description)
    std::ranges::move(find_https_links(*description), std::back_inserter(candidates));
  for (const auto& candidate : candidates) {
    if (auto link = allowed_meeting_url(candidate)) {
      event.meet_url = std::move(link);
      break;
    }
  }
  // The calendar id is part of the event id, so an event found in two calendars gets two ids:
  // event "e1" in calendar "c1" becomes "g:c1:e1".
  event.id = "g:" + calendar.id + ":" + id;
  event.calendar_id = calendar.id;
  event.calendar_color = calendar.color;
  return event;
}

// The outer optional is absent for an unreadable page; the inner one is absent when no further
// page follows.
template <class Item>
using PageRead = std::optional<std::pair<std::vector<Item>, std::optional<std::string>>>;

PageRead<RawCalendar> calendar_page(std::string_view body) {
  auto page = read_calendar_page(body);
  if (!page) return std::nullopt;
  return std::pair{std::move(page->items), std::move(page->next_page_token)};
}

// The pass's work before its commit: the result, or the error that failed it.
std::expected<GcalSyncResult, GcalError> run_pass(GcalContext& context) {
  if (!context.state.signed_in)
    return std::unexpected(GcalError::text(std::string(kNotSignedIn)));
  auto token = get_access_token(context, false);
  if (!token) return std::unexpected(std::move(token.error()));
  const Prefs prefs = load_gcal_prefs(context);
  auto list = fetch_calendar_list(context, *token);
  // A rejected token is replaced and the list asked for once more. A second rejection fails the
  // pass, so this cannot loop.
  if (!list && list.error().kind == GcalError::Kind::AuthRejected) {
    token = get_access_token(context, true);
    if (!token) return std::unexpected(std::move(token.error()));
    list = fetch_calendar_list(context, *token);
  }
  if (!list) return std::unexpected(std::move(list.error()));
  GcalSyncResult result;
  result.calendars = merge_calendars(*list, prefs);

  // Taken once, so that each calendar is asked for the same window however long the fetches take.
  const std::int64_t s = context.clock.now_ms() / 1000;
  const std::string time_min = rfc3339_utc(s - kWindowBeforeS);
  const std::string time_max = rfc3339_utc(s + kWindowAfterS);
  for (const auto& calendar : result.calendars) {
    if (!calendar.selected) continue;
    auto events = fetch_calendar_events(context, *token, calendar, time_min, time_max);
    // Each calendar gets one retry of its own. A fresh token is kept for the calendars after it;
    // if none can be had, that error takes the place of the rejection and is judged below.
    if (!events && events.error().kind == GcalError::Kind::AuthRejected) {
      if (auto fresh = get_access_token(context, true)) {
        token = std::move(fresh);
        events = fetch_calendar_events(context, *token, calendar, time_min, time_max);
      } else {
        events = std::unexpected(std::move(fresh.error()));
      }
    }
    if (events) {
      std::ranges::move(*events, std::back_inserter(result.events));
      continue;
    }
    // An expired sign-in or a busy Google ends the pass and drops the events gathered so far.
    // Other errors cost only this calendar: its id is listed as failed, the first error text is
    // kept, and the pass still counts as successful.
    const auto kind = events.error().kind;
    if (kind == GcalError::Kind::AuthExpired || kind == GcalError::Kind::GoogleBusy)
      return std::unexpected(std::move(events.error()));
    result.failed_calendar_ids.push_back(calendar.id);
    if (!result.error) result.error = gcal_error_text(events.error());
  }
  result.synced_at = context.clock.now_ms();
  return result;
}

// Each draw changes the shared generator, hence the mutex. Both bounds can occur.
std::uint32_t spread_percent() {
  static std::mutex mutex;
  static std::mt19937_64 rng{std::random_device{}()};
  std::lock_guard lock(mutex);
  return std::uniform_int_distribution<std::uint32_t>(80, 120)(rng);
}

}  // namespace

std::optional<RawCalendarPage> read_calendar_page(std::string_view body) {
  const auto parsed = strict_json::parse(body);
  if (!parsed) return std::nullopt;
  bool ok = true;
  Fields f(*parsed, ok);
  RawCalendarPage page;
  page.next_page_token = f.text("nextPageToken");
  if (const RawJson* items = f.list("items")) {
    for (const RawJson& item : *items) {
      Fields c(item, ok);
      RawCalendar raw;
      // A missing id becomes empty, and merge_calendars leaves that entry out.
      raw.id = c.text("id", false).value_or("");
      raw.summary = c.text("summary");
      raw.summary_override = c.text("summaryOverride");
      raw.background_color = c.text("backgroundColor");
      raw.primary = c.flag("primary");
      page.items.push_back(std::move(raw));
    }
  }
  if (!ok) return std::nullopt;
  return page;
}

std::expected<std::vector<RawCalendar>, GcalError> fetch_calendar_list(
    GcalContext& context, std::string_view access_token) {
  return fetch_pages<RawCalendar>(
      context, access_token, {"users", "me", "calendarList"},
      {{"minAccessRole", "reader"}, {"maxResults", "250"}, {"fields", std::string(kListFields)}},
      calendar_page);
}

// A missing, unreadable or malformed file reads as no choice made, so the default selection
// applies. An empty "selected" array is different: it means the user chose no calendar. A single
// id that is not a text discards the whole list.
Prefs load_gcal_prefs(const GcalContext& context) {
  const auto path = gcal_store::app_data_file_path(context, gcal_store::kPrefsFile);
  if (!path) return {};
  std::ifstream file(*path, std::ios::binary);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  const auto parsed = strict_json::parse(text.str());
  if (!parsed || !parsed->is_object()) return {};
  const RawJson* selected = strict_json::opt_value(*parsed, "selected");
  if (!selected) return {};
  if (!selected->is_array()) return {};
  std::vector<std::string> ids;
  for (const RawJson& id : *selected) {
    if (!id.is_string()) return {};
    ids.push_back(id.get<std::string>());
  }
  return {std::move(ids)};
}

std::vector<GcalCalendar> merge_calendars(const std::vector<RawCalendar>& raw, const Prefs& prefs) {
  const bool any_primary = std::ranges::any_of(raw, &RawCalendar::primary);
  std::vector<GcalCalendar> out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const RawCalendar& item = raw[i];
    if (item.id.empty()) continue;
    GcalCalendar calendar;
    calendar.id = item.id;
    // A blank override does not hide the summary. If the chosen text is absent or sanitizes to
    // nothing, the id serves as the name.
    const auto name_text = nonblank(item.summary_override) ? item.summary_override : item.summary;
    if (name_text) calendar.name = sanitize_text(*name_text, 60);
    if (calendar.name.empty()) calendar.name = sanitize_text(item.id, 60);
    const auto& color = item.background_color;
    // Accepts only "#" and six hex digits: "#9fe1e7" is kept, while "#fff" leaves the color
    // absent.
    if (color && color->size() == 7 && (*color)[0] == '#' &&
        std::all_of(color->begin() + 1, color->end(), is_hex))
      calendar.color = color;
    calendar.primary = item.primary;
    // A saved choice decides alone, even for the primary calendar. Without one, primary calendars
    // are selected, or the first in the list when none is primary.
    calendar.selected = prefs.selected ? std::ranges::find(*prefs.selected, item.id) !=
                                             prefs.selected->end()
                                       : item.primary || (i == 0 && !any_primary);
    out.push_back(std::move(calendar));
  }
  return out;
}

std::optional<EventPage> read_event_page(std::string_view body, const GcalCalendar& calendar) {
  const auto parsed = strict_json::parse(body);
  if (!parsed) return std::nullopt;
  bool ok = true;
  Fields f(*parsed, ok);
  EventPage page;
  page.next_page_token = f.text("nextPageToken");
  if (const RawJson* items = f.list("items")) {
    for (const RawJson& item : *items) {
      // Nullopt may mean a skipped event or a wrong type, so the page is judged by `ok` after the
      // loop.
      if (auto event = clean_event(item, calendar, ok)) page.events.push_back(std::move(*event));
    }
  }
  if (!ok) return std::nullopt;
  return page;
}

// singleEvents makes Google send each occurrence of a recurring event separately, and ordering by
// startTime is allowed only with it. The path and the lambda refer to `calendar` without copying
// it, which holds because fetch_pages finishes before this returns.
std::expected<std::vector<GcalEvent>, GcalError> fetch_calendar_events(
    GcalContext& context, std::string_view access_token, const GcalCalendar& calendar,
    std::string_view time_min, std::string_view time_max) {
  return fetch_pages<GcalEvent>(
      context, access_token, {"calendars", calendar.id, "events"},
      {{"timeMin", std::string(time_min)},
       {"timeMax", std::string(time_max)},
       {"singleEvents", "true"},
       {"orderBy", "startTime"},
       {"maxResults", "250"},
       {"showDeleted", "false"},
       {"fields", std::string(kEventFields)}},
      [&](std::string_view body) -> PageRead<GcalEvent> {
        auto page = read_event_page(body, calendar);
        if (!page) return std::nullopt;
        return std::pair{std::move(page->events), std::move(page->next_page_token)};
      });
}

std::string rfc3339_utc(std::int64_t seconds) {
  // Days from 1970-01-01 to 0000-01-01 and to 10000-01-01.
  constexpr std::int64_t kFirst = -719'528LL * 86'400;
  constexpr std::int64_t kLast = 2'932'897LL * 86'400 - 1;
  // Clamped before the arithmetic, so the year always fits the four digits of the format.
  seconds = std::clamp(seconds, kFirst, kLast);
  std::int64_t days = seconds / 86'400;
  std::int64_t rest = seconds % 86'400;
  // Division rounds toward zero, so times before 1970 need a correction: -1 gives day 0 and rest
  // -1, which become day -1 and 86,399, or 1969-12-31T23:59:59Z.
  if (rest < 0) {
    rest += 86'400;
    --days;
  }
  // The civil date of a day count (Howard Hinnant's algorithm).
  const std::int64_t z = days + 719'468;
  // Days now count from 0000-03-01, so a leap day falls at the end of its year; an era is 400
  // years. For 1970-01-01, z = 719,468 gives era 4, doe 135,080, yoe 369 and doy 306.
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const std::int64_t doe = z - era * 146'097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so 10 and 11 are January and February of the next civil year. A
  // doy of 306 gives mp 10, day 1, month 1, and the year 369 + 1600 + 1 = 1970.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, month, day, rest / 3600,
                     rest / 60 % 60, rest % 60);
}

// Absent values leave their key out instead of writing null. A pass in which some calendars failed
// has both "error" and "result".
void to_json(Json& json, const GcalSyncOutcome& outcome) {
  json = Json::object();
  json["ok"] = outcome.ok;
  json["needsReauth"] = outcome.needs_reauth;
  if (outcome.error) json["error"] = *outcome.error;
  if (outcome.result) json["result"] = *outcome.result;
}

// Gives 300, 600, 1200, 2400, then 3600 from the fifth failure on; the limit on the shift keeps a
// long run of failures from overflowing. With no earlier failure, a `retry` of 100 still waits
// 300, and one of 900 waits 900.
std::uint64_t backoff_delay_s(std::uint32_t failures_before, std::optional<std::uint64_t> retry) {
  const std::uint64_t base = std::min<std::uint64_t>(300ULL << std::min<std::uint32_t>(failures_before, 5), 3600);
  if (!retry) return base;
  return std::max(base, std::min<std::uint64_t>(*retry, 3600));
}

// Applied after the cap, so it can exceed it: 3600 at 120 percent is 4320. Fractions are cut off.
std::uint64_t spread_s(std::uint64_t delay, std::uint32_t percent) { return delay * percent / 100; }

GcalSyncOutcome gcal_sync_pass(GcalContext& context) {
  ensure_gcal_loaded(context);
  auto& s = context.state;
  std::unique_lock pass(s.sync_lock);
  // Set at the start and for failing passes too, since the scheduler measures its interval from
  // here.
  s.last_sync_start_ms = context.clock.boot_ms();
  // Noted before the network work, to be compared at the commit.
  const std::uint64_t epoch = s.account_epoch;
  auto attempt = run_pass(context);

  // If the account changed, this goes out as it stands: not ok, with no error and no result.
  GcalSyncOutcome outcome;
  bool changed = false;
  {
    std::lock_guard commit(s.account_lock);
    if (s.account_epoch != epoch) {
      // Signed out, or another account signed in, while this pass ran: nothing of it is kept.
    } else if (attempt) {
      // The state takes its copies before the result is moved into the outcome. Within the braces
      // the error is copied first, as initializers run from left to right.
      s.consecutive_failures = 0;
      s.backoff_until_ms = 0;
      s.known_calendars.set(attempt->calendars);
      s.last_result.set(*attempt);
      s.last_error.set(attempt->error);
      outcome = {true, false, attempt->error, std::move(*attempt)};
    } else if (attempt.error().kind == GcalError::Kind::AuthExpired) {
      gcal_local_sign_out(context, false);
      s.needs_reauth = true;
      changed = true;
      outcome = {false, true, gcal_error_text(attempt.error()), std::nullopt};
    } else {
      // last_result is not touched here, so the calendar can go on showing the events of an
      // earlier pass.
      const std::string text = gcal_error_text(attempt.error());
      s.last_error.set(text);
      // fetch_add returns the count before this failure, so the first one has n = 0: 300 s, spread
      // at 110 percent to 330 s, sets the back-off 330,000 ms ahead on the boot clock, the one
      // next_action is given.
      const std::uint32_t n = s.consecutive_failures.fetch_add(1);
      const auto delay = spread_s(backoff_delay_s(n, attempt.error().retry_after), spread_percent());
      s.backoff_until_ms = context.clock.boot_ms() + std::int64_t(delay) * 1000;
      outcome = {false, false, text, std::nullopt};
    }
  }
  // Released before the events go out, so a handler that starts a pass does not block on this
  // one's lock.
  pass.unlock();
  context.emit("gcal-synced", Json(outcome));
  if (changed) context.emit("gcal-changed", Json());
  return outcome;
}

void spawn_gcal_sync(const std::shared_ptr<GcalContext>& context) {
  // The captured shared_ptr keeps the context alive until the pass is done.
  context->background([context] { gcal_sync_pass(*context); });
}

// Fails only when signed out at the start. A pass that fails is still returned as a value, with
// `ok` false; run_pass checks the sign-in again, as it may end in between.
Result<GcalSyncOutcome> gcal_sync(GcalContext& context) {
  ensure_gcal_loaded(context);
  if (!context.state.signed_in) return fail(std::string(kSignInFirst));
  return gcal_sync_pass(context);
}

GcalStatus gcal_set_calendar_selected(const std::shared_ptr<GcalContext>& context,
                                      const std::string& id, bool selected) {
  ensure_gcal_loaded(*context);
  auto& s = context->state;
  {
    // Held from reading the ids to writing the file, so two choices made at once cannot overwrite
    // each other.
    std::lock_guard turn(s.selection_lock);
    std::vector<std::string> ids;
    s.known_calendars.with([&](const std::vector<GcalCalendar>& calendars) {
      for (const auto& calendar : calendars)
        if (calendar.selected) ids.push_back(calendar.id);
    });
    // Removed first, so selecting a calendar twice does not list it twice: with "a" and "b" saved,
    // selecting "a" gives "b", "a".
    std::erase(ids, id);
    if (selected) ids.push_back(id);
    // Changed in memory at once, so the status returned below need not wait for the pass.
    s.known_calendars.with([&](std::vector<GcalCalendar>& calendars) {
      for (auto& calendar : calendars)
        if (calendar.id == id) calendar.selected = selected;
    });
    if (const auto path = gcal_store::app_data_file_path(*context, gcal_store::kPrefsFile)) {
      // A failed write is not reported: the choice holds in memory until the next merge.
      (void)gcal_store::write_file_atomically(*path, Json{{"selected", ids}}.dump());
    }
  }
  // Must follow the write, because the pass takes the selection from the file. A pass already
  // running may still commit the earlier selection; the new one waits for sync_lock and then reads
  // the new file.
  spawn_gcal_sync(context);
  return read_gcal_status(*context);
}

std::optional<GcalSyncResult> gcal_last_result(GcalContext& context) {
  return context.state.last_result.get();
}

// The order of the tests matters: signed out waits for a wake-up whatever the timers say, and
// without a client no pass is tried.
NextAction next_action(const SchedulerSnapshot& snapshot, std::int64_t now) {
  if (!snapshot.signed_in) return NextAction::WaitWake;
  if (!snapshot.has_client) return NextAction::Sleep60;
  const std::int64_t interval = snapshot.fast_poll ? kFastIntervalMs : kNormalIntervalMs;
  const std::int64_t last = snapshot.last_sync_start_ms;
  // At the normal interval, a start at 1,000,000 is due again from 1,900,000 on. The never-started
  // mark is tested before the subtraction, so it is not used as a time.
  const bool interval_passed = last == kNeverMs || now < last || now - last >= interval;
  if (now >= snapshot.backoff_until_ms && interval_passed) return NextAction::RunPass;
  return NextAction::Sleep15;
}

GcalScheduler::GcalScheduler(std::shared_ptr<GcalContext> context, Hooks hooks)
    : context_(std::move(context)), hooks_(std::move(hooks)) {}

// The thread uses `this`, so the loop has to end before the members go.
GcalScheduler::~GcalScheduler() { stop(); }

// Works once per object: stop() sets `stopping_` for good, and a loop started later would end at
// once.
Result<void> GcalScheduler::start() {
  // Shared with the thread, so the promise lives until the thread has set it.
  auto finished = std::make_shared<std::promise<void>>();
  done_ = finished->get_future();
  auto started = spawn_named("gcal-scheduler", [this, finished] {
    // Also when the loop panics, so that stop() never waits for nothing.
    struct Done {
      std::shared_ptr<std::promise<void>> promise;
      ~Done() { promise->set_value(); }
    } done{finished};
    loop();
  });
  // Without a thread, stop() has nothing to wait for.
  if (!started) done_.reset();
  return started;
}

// Must not be called from the scheduler's own thread, such as from a hook, as it would wait for
// itself. A second call finds `done_` empty and returns.
void GcalScheduler::stop() {
  {
    // The flag is set under the mutex that sleep() waits with; otherwise the notification could
    // fall between its check and its wait, and be missed.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  // Reaches a loop that is waiting for a sign-in, which the condition variable does not wake.
  context_->state.scheduler_wake.notify();
  if (done_) {
    done_->wait();
    done_.reset();
  }
}

void GcalScheduler::sleep(std::chrono::milliseconds time) {
  if (hooks_.sleep) return hooks_.sleep(time);
  std::unique_lock lock(mutex_);
  // Only stopping cuts the wait short; other changes of state are seen on the loop's next turn.
  cv_.wait_for(lock, time, [this] { return stopping_.load(); });
}

void GcalScheduler::loop() {
  auto& context = *context_;
  auto& s = context.state;
  while (!stopping_) {
    // Comes before the snapshot, so that the stored sign-in is taken into account on the first
    // turn.
    ensure_gcal_loaded(context);
    const SchedulerSnapshot snapshot{s.signed_in, context.client.has_value(), s.fast_poll,
                                     s.backoff_until_ms, s.last_sync_start_ms};
    switch (next_action(snapshot, context.clock.boot_ms())) {
      case NextAction::WaitWake:
        // stop() gives a permit too, so this wait needs no time limit of its own.
        while (!stopping_ && !s.scheduler_wake.wait_for(std::chrono::hours(1))) {
        }
        break;
      case NextAction::Sleep60:
        sleep(std::chrono::seconds(60));
        break;
      // The loop itself does not record the start; gcal_sync_pass does. A hook that leaves
      // last_sync_start_ms and the back-off alone is called again at once.
      case NextAction::RunPass:
        if (hooks_.pass) {
          hooks_.pass();
        } else {
          gcal_sync_pass(context);
        }
        break;
      // The state is looked at again every 15 seconds, so a due pass starts up to about that much
      // late.
      case NextAction::Sleep15:
        sleep(std::chrono::seconds(15));
        break;
    }
  }
}

}  // namespace tirvane_lib::commands
