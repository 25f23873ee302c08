/*
 * Drives token refresh, calendar listing, event cleaning, back-off, the scheduler and whole sync
 * passes against a scripted Google server. The fixture supplies that server, clocks that tests
 * move by hand, and lists of emitted events and held work. A pass gets an access token, reads the
 * calendar list, then reads the events of the selected calendars, and at the end stores a result
 * or an error and emits an event. Setting a new script for a path replaces the old one, which is
 * how tests override the answers of PassTest's SetUp.
 */
#include "commands/gcal_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/gcal_oauth.h"
#include "fakes/gcal_fixture.h"

namespace tirvane_lib::commands {
namespace {

using tirvane_test::GoogleAnswer;
using testing::ElementsAre;

constexpr const char* kList = "/calendar/v3/users/me/calendarList";
std::string events_path(const std::string& id) { return "/calendar/v3/calendars/" + id + "/events"; }

GoogleAnswer token(const std::string& access, int expires = 3599) {
  return {200, Json{{"access_token", access}, {"expires_in", expires}}.dump()};
}
// The token key is added only when there is a further page; a page without it ends the paging.
GoogleAnswer calendars(const Json& items, const std::string& next = "") {
  Json page{{"items", items}};
  if (!next.empty()) page["nextPageToken"] = next;
  return {200, page.dump()};
}
GoogleAnswer events(const Json& items) { return {200, Json{{"items", items}}.dump()}; }
// Has no end on purpose: the event reader then uses the start as the end.
Json timed(const std::string& id) {
  return {{"id", id}, {"summary", id}, {"start", {{"dateTime", "2026-01-01T10:00:00Z"}}}};
}

class GcalSyncTest : public testing::Test, public tirvane_test::GcalFixture {};

TEST(TokenCache, ReusesUntilAMinuteBeforeExpiryAndRefreshesWithTheStoredGrant) {
  tirvane_test::GcalFixture f;
  f.store("1//refresh token", "a@example.com");
  // The answers are used up in order: two good tokens, then a refusal for the forced refresh
  // below.
  f.google.script("/token", {token("first", 3599), token("second"), {400, R"({"error":"x"})"}});
  EXPECT_EQ(get_access_token(*f.context, false), "first");
  // The body is form-encoded: a space becomes "+", "/" becomes %2F and a real "+" becomes %2B.
  // Without that, a secret containing "+" would arrive as a space.
  const auto body = f.google.requests("/token").at(0).body;
  EXPECT_EQ(body, "client_id=client+id&client_secret=s3cret%2F%2B&refresh_token=1%2F%2Frefresh+"
                  "token&grant_type=refresh_token");
  // The token lives 3599 s and is reused while more than 60 s remain. At 3538 s there are 61 left,
  // so it is reused; one second later exactly 60 are left and it is refreshed.
  f.mono_ms += 3538'000;
  EXPECT_EQ(get_access_token(*f.context, false), "first");
  f.mono_ms += 1000;
  EXPECT_EQ(get_access_token(*f.context, false), "second");
  // The flag forces a refresh although the cached token is still good, and so uses the third
  // answer, the refusal.
  EXPECT_EQ(get_access_token(*f.context, true), std::unexpected(GcalError::text(std::string(kTokenFailed))));
  // A failed refresh keeps the stale entry.
  EXPECT_EQ(get_access_token(*f.context, false), "second");

  // Lifetimes: absent 3000 s, short ones 120 s, huge ones capped.
  for (const auto& [lifetime, reused_at, refreshed_at] :
       std::initializer_list<std::tuple<std::uint64_t, std::int64_t, std::int64_t>>{
           {3000, 2939'000, 2940'000}, {30, 59'000, 60'000}}) {
    // The two rows show the margin and the floor. 3000 s is good until 2940 s, and 30 s is raised
    // to 120 s, so it is good until 60 s.
    cache_access_token(*f.context, "t", lifetime);
    const auto start = f.mono_ms.load();
    // Repeats the reuse condition on the cached entry itself, so that no request to the token
    // endpoint is needed to find the limit.
    const auto fresh_at = [&](std::int64_t at) {
      f.mono_ms = start + at;
      auto cached = f.context->state.cached_token.get();
      return f.context->clock.monotonic() + std::chrono::seconds(60) < cached->expires_at;
    };
    EXPECT_TRUE(fresh_at(reused_at)) << lifetime;
    EXPECT_FALSE(fresh_at(refreshed_at)) << lifetime;
  }
  // Adding this lifetime to the clock uncapped would pass the range of the time type and could put
  // the expiry in the past.
  cache_access_token(*f.context, "t", ~0ULL);  // no overflow
  EXPECT_GT(f.context->state.cached_token.get()->expires_at, f.context->clock.monotonic());
}

TEST(TokenRequest, ReadsEachAnswerAsThePartSays) {
  struct Case {
    int status;
    std::string body;
    GcalError expected;
    std::string warning;
  };
  // A 200 answer is refused whole if a key is repeated or expires_in is negative. Otherwise the
  // status and the error name decide: invalid_grant means the sign-in has expired, 429 and 503
  // mean busy, and the rest is logged. A line feed in the error name is logged as \x0a, so the
  // answer cannot start a log line of its own.
  const std::vector<Case> cases = {
      {200, "not json", GcalError::text(std::string(kTokenUnusable)), ""},
      {200, R"({"access_token":null})", GcalError::text(std::string(kTokenUnusable)), ""},
      {200, R"({"access_token":"a","access_token":"b"})", GcalError::text(std::string(kTokenUnusable)), ""},
      {200, R"({"expires_in":-1,"access_token":"a"})", GcalError::text(std::string(kTokenUnusable)), ""},
      {400, R"({"error":"invalid_grant"})", GcalError::auth_expired(), ""},
      {503, "<html>", GcalError::busy(), ""},
      {429, R"({"error":"invalid_grant2"})", GcalError::busy(), ""},
      {401, R"({"error":"invalid_client"})", GcalError::text(std::string(kClientMisconfigured)),
       "google_calendar: token endpoint answered 401 (invalid_client)"},
      {400, "not json", GcalError::text(std::string(kTokenFailed)),
       "google_calendar: token endpoint answered 400 ()"},
      {400, R"({"error":"bad\nline"})", GcalError::text(std::string(kTokenFailed)),
       "google_calendar: token endpoint answered 400 (bad\\x0aline)"},
  };
  for (const auto& c : cases) {
    tirvane_test::LogCapture log;
    // A new fixture and log capture per case keep one case's answers and warnings out of the next.
    tirvane_test::GcalFixture f;
    f.google.script("/token", {{c.status, c.body}});
    EXPECT_EQ(post_token_request(*f.context, {{"a", "b"}}), std::unexpected(c.expected)) << c.body;
    const auto records = log.records();
    if (c.warning.empty()) {
      // Outcomes that expect no warning must not mention the endpoint in the log at all.
      EXPECT_THAT(records, testing::Not(testing::Contains(testing::HasSubstr("token endpoint"))));
    } else {
      EXPECT_THAT(records, testing::Contains("[tirvane_lib::commands::google_calendar][WARN] " +
                                             c.warning));
    }
  }
  tirvane_test::GcalFixture f;
  f.google.script("/token", {{200, R"({"access_token":"a","expires_in":3599,"scope":"s"})"}});
  auto resp = post_token_request(*f.context, {{"a", "b"}});
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->expires_in, 3599u);
  EXPECT_EQ(resp->scope, "s");
}

TEST(TokenRequest, ACredentialFileThatCannotBeReadIsNoSignOut) {
  tirvane_test::GcalFixture f;
  // Nothing is stored yet, which counts as an expired sign-in. The unreadable file further down
  // gets a different error, because signing out would delete a credential that may become readable
  // again.
  EXPECT_EQ(get_access_token(*f.context, false), std::unexpected(GcalError::auth_expired()));
  f.store("r", "a@example.com");
  // The group-read bit makes the loader refuse the file.
  std::filesystem::permissions(f.file(gcal_store::kCredentialFile),
                               std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  EXPECT_EQ(get_access_token(*f.context, false),
            std::unexpected(GcalError::text(std::string(kCredentialUnreadable))));
  const auto outcome = gcal_sync_pass(*f.context);
  EXPECT_FALSE(outcome.needs_reauth);
  EXPECT_TRUE(f.context->state.signed_in);
  EXPECT_TRUE(std::filesystem::exists(f.file(gcal_store::kCredentialFile)));
  // Without a readable refresh token there is nothing to send, so the token endpoint is never
  // asked.
  EXPECT_TRUE(f.google.requests("/token").empty());
}

TEST(Revoke, TrueOnlyForA2xxStatusInTime) {
  tirvane_test::GcalFixture f;
  // The third answer is a success but comes after two seconds. The call has to give up before then
  // and report false, as a slow success is no confirmation.
  f.google.script("/revoke", {{200, ""}, {400, "{}"}, {200, "", {}, std::chrono::seconds(2)}});
  EXPECT_TRUE(revoke_token(*f.context, "tok en"));
  EXPECT_EQ(f.google.requests("/revoke").at(0).body, "token=tok+en");
  EXPECT_FALSE(revoke_token(*f.context, "t"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(revoke_token(*f.context, "t"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(CalendarList, MergesWithTheStoredChoice) {
  // The fields are id, name, the user's own name for the calendar, colour and primary. An override
  // of plain spaces is skipped in favour of "Alice". A colour needs "#" and six hex digits, so
  // "#abc" and "#a1b2cz" are dropped. Seventy letters are cut to 59 and an ellipsis, 60 characters
  // in all. An item without an id is left out.
  const std::vector<RawCalendar> raw = {
      {"a@example.com", "Alice", "   ", "#a1B2c3", false},
      {"b", "Bob", "\u200B\u200B", "#abc", false},
      {"c", std::string(70, 'x'), std::nullopt, "#a1b2cz", false},
      {"", "dropped", std::nullopt, std::nullopt, true},
  };
  const auto merged = merge_calendars(raw, {});
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].name, "Alice");
  EXPECT_EQ(merged[0].color, "#a1B2c3");
  EXPECT_EQ(merged[1].name, "b");  // a blank-looking override leads to the id
  EXPECT_EQ(merged[1].color, std::nullopt);
  EXPECT_EQ(merged[2].name, std::string(59, 'x') + "…");
  // The dropped item was primary: nothing is selected by the primary rule.
  EXPECT_THAT(merged, testing::Each(testing::Field(&GcalCalendar::selected, false)));

  // With no stored choice and no primary calendar, the first one is selected. A stored empty list
  // is a choice too and selects nothing, so an absent list and an empty one must not be confused.
  const std::vector<RawCalendar> plain = {{"x", "X"}, {"y", "Y"}};
  EXPECT_TRUE(merge_calendars(plain, {}).at(0).selected);
  EXPECT_FALSE(merge_calendars(plain, {}).at(1).selected);
  EXPECT_FALSE(merge_calendars(plain, {std::vector<std::string>{}}).at(0).selected);
  EXPECT_TRUE(merge_calendars(plain, {std::vector<std::string>{"y"}}).at(1).selected);

  tirvane_test::GcalFixture f;
  // Null, a missing key, text after the object and a list of numbers all count as no stored
  // choice; none of them is an error.
  for (const auto& [text, selected] : std::initializer_list<std::pair<const char*, bool>>{
           {R"({"selected":null})", false}, {"{}", false}, {R"({"selected":["y"]})", true},
           {R"({"selected":["y"]} x)", false}, {R"({"selected":[1]})", false}}) {
    tirvane_test::spit(f.file(gcal_store::kPrefsFile), text);
    EXPECT_EQ(load_gcal_prefs(*f.context).selected.has_value(), selected) << text;
  }
}

TEST(CalendarList, PagesAtMostEightAndDiscardsAllOnALaterFailure) {
  tirvane_test::GcalFixture f;
  std::vector<GoogleAnswer> pages;
  // Nine pages, each naming a next one. The reader has to stop after eight by itself, or a server
  // that keeps handing out page tokens would hold it for good.
  for (int i = 0; i < 9; ++i) pages.push_back(calendars({{{"id", "c" + std::to_string(i)}}}, "p"));
  f.google.script(kList, pages);
  const auto list = fetch_calendar_list(*f.context, "tok");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 8u);
  const auto requests = f.google.requests(kList);
  ASSERT_EQ(requests.size(), 8u);
  EXPECT_EQ(requests[0].query,
            "minAccessRole=reader&maxResults=250&fields=nextPageToken%2Citems%28id%2Csummary%2C"
            "summaryOverride%2CbackgroundColor%2Cprimary%29");
  // Later pages repeat the first query and add the page token at its end.
  EXPECT_EQ(requests[1].query, requests[0].query + "&pageToken=p");
  EXPECT_EQ(requests[0].authorization, "Bearer tok");

  // The first page is good and the second fails. The result is the error alone, because a partial
  // list would look as if calendars had been removed. Retry-After travels along as busy(30).
  f.google.script(kList, {calendars({{{"id", "a"}}}, "p"), {500, "", {{"Retry-After", "30"}}}});
  EXPECT_EQ(fetch_calendar_list(*f.context, "tok"), std::unexpected(GcalError::busy(30)));
  f.google.script(kList, {calendars({{{"id", "a"}}}, "")});
  EXPECT_EQ(fetch_calendar_list(*f.context, "tok")->size(), 1u);
  // A null where a value belongs fails the whole answer, even inside a single item.
  for (const char* bad : {R"({"items":null})", R"({"items":[{"id":null}]})",
                          R"({"items":[{"id":"a","primary":null}]})", "[]"}) {
    f.google.script(kList, {{200, bad}});
    EXPECT_EQ(fetch_calendar_list(*f.context, "tok"),
              std::unexpected(GcalError::text(std::string(kAnswerUnreadable))))
        << bad;
  }
}

TEST(Events, CleansEachItem) {
  const GcalCalendar calendar{"cal", "Cal", "#112233", false, true};
  struct Case {
    const char* name;
    Json item;
    std::optional<Json> expected;  // none: dropped
  };
  // Holds both kinds of time, so cases using it show that dateTime wins over date.
  const Json when = {{"dateTime", "2026-01-01T10:00:00Z"}, {"date", "2026-01-01"}};
  // In "timed wins" the end is a date while the start is a time, so the end falls back to the
  // start. In "people" 130 letters become 119 and an ellipsis, the blank organiser name gives way
  // to the address, and the link on an unknown host is passed over for the one in the location,
  // without its final dot. In "first self only" the first own entry has no response, so the later
  // "accepted" is ignored, and an organiser who is the user is left out.
  const std::vector<Case> cases = {
      {"timed wins", {{"id", "1"}, {"summary", "A"}, {"start", when}, {"end", {{"date", "2026-01-02"}}}},
       Json{{"id", "g:cal:1"}, {"calendarId", "cal"}, {"title", "A"},
            {"start", "2026-01-01T10:00:00Z"}, {"end", "2026-01-01T10:00:00Z"}, {"allDay", false},
            {"calendarColor", "#112233"}}},
      {"all day", {{"id", "2"}, {"start", {{"date", "2026-01-01"}}}},
       Json{{"id", "g:cal:2"}, {"calendarId", "cal"}, {"title", "(no title)"},
            {"start", "2026-01-01"}, {"end", "2026-01-01"}, {"allDay", true},
            {"calendarColor", "#112233"}}},
      {"no time", {{"id", "3"}}, std::nullopt},
      {"cancelled", {{"id", "4"}, {"status", "cancelled"}, {"start", when}}, std::nullopt},
      {"working location", {{"id", "5"}, {"eventType", "workingLocation"}, {"start", when}},
       std::nullopt},
      {"busy", {{"id", "6"}, {"summary", " \u200B "}, {"visibility", "confidential"}, {"start", when}},
       Json{{"id", "g:cal:6"}, {"calendarId", "cal"}, {"title", "Busy"},
            {"start", "2026-01-01T10:00:00Z"}, {"end", "2026-01-01T10:00:00Z"}, {"allDay", false},
            {"calendarColor", "#112233"}}},
      {"people",
       {{"id", "7"},
        {"summary", std::string(130, 'x')},
        {"start", when},
        {"attendees", {{{"self", true}, {"responseStatus", "declined"}}, {{"email", "b"}}}},
        {"organizer", {{"displayName", "  "}, {"email", "boss@example.com"}}},
        {"hangoutLink", "https://evil.example/x"},
        {"location", "R&amp;D https://zoom.us/j/1."},
        {"description", "https://meet.google.com/abc"}},
       Json{{"id", "g:cal:7"}, {"calendarId", "cal"}, {"title", std::string(119, 'x') + "…"},
            {"start", "2026-01-01T10:00:00Z"}, {"end", "2026-01-01T10:00:00Z"}, {"allDay", false},
            {"location", "R&amp;D https://zoom.us/j/1."}, {"organizer", "boss@example.com"},
            {"rsvp", "declined"}, {"attendeeCount", 2}, {"meetUrl", "https://zoom.us/j/1"},
            {"calendarColor", "#112233"}}},
      {"first self only",
       {{"id", "8"}, {"start", when}, {"organizer", {{"self", true}, {"email", "me"}}},
        {"attendees", {{{"self", true}}, {{"self", true}, {"responseStatus", "accepted"}}}}},
       Json{{"id", "g:cal:8"}, {"calendarId", "cal"}, {"title", "(no title)"},
            {"start", "2026-01-01T10:00:00Z"}, {"end", "2026-01-01T10:00:00Z"}, {"allDay", false},
            {"attendeeCount", 2}, {"calendarColor", "#112233"}}},
  };
  for (const auto& c : cases) {
    // The item is read as a page of its own through the real parser, so a dropped item leaves an
    // empty page and not an error.
    const auto page = read_event_page(Json{{"items", Json::array({c.item})}}.dump(), calendar);
    ASSERT_TRUE(page) << c.name;
    if (!c.expected) {
      EXPECT_TRUE(page->events.empty()) << c.name;
    } else {
      ASSERT_EQ(page->events.size(), 1u) << c.name;
      // Compares text, so the order of the keys and the absence of empty ones count.
      EXPECT_EQ(Json(page->events[0]).dump(), c.expected->dump()) << c.name;
    }
  }
  // One malformed item fails the page instead of being skipped, unlike a cancelled event, which is
  // dropped quietly.
  for (const char* bad : {R"({"items":[{"id":null}]})", R"({"items":[{"id":"a","attendees":null}]})",
                          R"({"items":[{"id":"a","attendees":[{"self":"yes"}]}]})",
                          R"({"items":[],"items":[]})", R"({"items":[]} x)"}) {
    EXPECT_FALSE(read_event_page(bad, calendar)) << bad;
  }
  // A null summary is allowed and treated like a missing one, whereas a null id above is an error.
  const auto untitled = read_event_page(R"({"items":[{"id":"a","summary":null,"start":{"date":"2026-01-01"}}]})", calendar);
  ASSERT_TRUE(untitled);
  EXPECT_EQ(untitled->events.at(0).title, "(no title)");
  EXPECT_TRUE(read_event_page("{}", calendar)->events.empty());
}

TEST(Rfc3339, WritesUtcDates) {
  EXPECT_EQ(rfc3339_utc(0), "1970-01-01T00:00:00Z");
  // 1767223800 is 2025-12-31 at 23:30 UTC. Taking off 129600 s, or 36 hours, gives 30 December at
  // 11:30; adding 1296000 s, or 15 days, gives 15 January at 23:30. The pass asks for the same
  // window.
  EXPECT_EQ(rfc3339_utc(1767223800 - 129600), "2025-12-30T11:30:00Z");
  EXPECT_EQ(rfc3339_utc(1767223800 + 1296000), "2026-01-15T23:30:00Z");
  // A leap day plus 3661 s, which is one hour, one minute and one second.
  EXPECT_EQ(rfc3339_utc(1709164800 + 3661), "2024-02-29T01:01:01Z");
  // Times before 1970 must round down to the earlier day; division that rounds towards zero would
  // give the wrong date.
  EXPECT_EQ(rfc3339_utc(-1), "1969-12-31T23:59:59Z");
  // Values out of range are held to the years 0000 to 9999, so the year keeps its four digits.
  EXPECT_EQ(rfc3339_utc(std::numeric_limits<std::int64_t>::min()), "0000-01-01T00:00:00Z");
  EXPECT_EQ(rfc3339_utc(std::numeric_limits<std::int64_t>::max()), "9999-12-31T23:59:59Z");
}

TEST(Backoff, DoublesToTheCapAndHonoursRetryAfter) {
  struct Case {
    std::uint32_t n;
    std::optional<std::uint64_t> retry;
    std::uint64_t delay;
  };
  // The delay is 300 s doubled per failure: three failures give 2400, and four would give 4800 but
  // are capped at 3600. A huge count must reach the cap without overflowing. Retry-After can
  // lengthen the delay but not shorten it, so 100 stays at 300 and 1000 is taken, and 7200 is
  // capped as well.
  for (const auto& c : std::initializer_list<Case>{{0, {}, 300}, {1, {}, 600}, {2, {}, 1200},
                                                   {3, {}, 2400}, {4, {}, 3600}, {5, {}, 3600},
                                                   {1'000'000'000, {}, 3600}, {0, 7200, 3600},
                                                   {0, 100, 300}, {0, 1000, 1000}}) {
    EXPECT_EQ(backoff_delay_s(c.n, c.retry), c.delay) << c.n;
  }
  // The second argument is a percentage: 300 at 80 gives 240, and at 120 gives 360.
  EXPECT_EQ(spread_s(300, 80), 240u);
  EXPECT_EQ(spread_s(300, 120), 360u);
}

TEST(Scheduler, ChoosesTheNextAction) {
  const std::int64_t t = 10'000'000;
  struct Case {
    const char* name;
    SchedulerSnapshot snapshot;
    std::int64_t now;
    NextAction expected;
  };
  // The snapshot holds signed in, client present, fast polling, end of back-off and last start. A
  // pass is due 900,000 ms after the last start, or 300,000 when polling fast, with the limit
  // itself included. Back-off holds even when the interval is over. A last start that lies in the
  // future runs a pass at once; otherwise a clock set back would delay it for as long as the jump.
  for (const auto& c : std::initializer_list<Case>{
           {"signed out", {false, true, false, 0, kNeverMs}, t, NextAction::WaitWake},
           {"no client", {true, false, false, 0, kNeverMs}, t, NextAction::Sleep60},
           {"never ran", {true, true, false, 0, kNeverMs}, t, NextAction::RunPass},
           {"inside", {true, true, false, 0, t - 899'999}, t, NextAction::Sleep15},
           {"at the interval", {true, true, false, 0, t - 900'000}, t, NextAction::RunPass},
           {"fast", {true, true, true, 0, t - 300'000}, t, NextAction::RunPass},
           {"back-off", {true, true, false, t + 1, t - 900'000}, t, NextAction::Sleep15},
           {"clock went back", {true, true, false, 0, t + 5000}, t, NextAction::RunPass},
       }) {
    EXPECT_EQ(next_action(c.snapshot, c.now), c.expected) << c.name;
  }
}

TEST(Scheduler, RunsPassesOnTheIntervalAndStops) {
  tirvane_test::GcalFixture f;
  f.context->state.signed_in = true;
  std::vector<std::int64_t> starts;
  std::mutex mutex;
  std::condition_variable cv;
  GcalScheduler::Hooks hooks;
  // Moves the scripted clock by the requested time instead of waiting, so half an hour of schedule
  // takes moments.
  hooks.sleep = [&](std::chrono::milliseconds time) { f.boot_ms += time.count(); };
  // Runs on the scheduler's thread, hence the mutex around starts. It has to record the start time
  // as a real pass does, or the scheduler would think none had run and start the next at once.
  hooks.pass = [&] {
    std::lock_guard lock(mutex);
    starts.push_back(f.boot_ms);
    f.context->state.last_sync_start_ms = f.boot_ms.load();
    // From the second pass on, polling is fast, so the third is due after 300 s instead of 900 s.
    if (starts.size() == 2) f.context->state.fast_poll = true;
    cv.notify_all();
  };
  GcalScheduler scheduler(f.context, hooks);
  ASSERT_TRUE(scheduler.start());
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return starts.size() >= 3; }));
  }
  // The lines below read starts without the mutex, so the scheduler must have ended its work
  // first.
  scheduler.stop();
  const std::int64_t t0 = starts[0];
  // The scheduler looks again every 15 s, so a pass may start up to 15 s late but not early.
  EXPECT_GE(starts[1] - t0, 900'000);
  EXPECT_LE(starts[1] - t0, 915'000);
  EXPECT_GE(starts[2] - starts[1], 300'000);
  EXPECT_LE(starts[2] - starts[1], 315'000);

  // Signed out it waits for the sign-in's signal, and stop() ends that wait too.
  f.context->state.signed_in = false;
  GcalScheduler waiting(f.context, hooks);
  ASSERT_TRUE(waiting.start());
  waiting.stop();
}

class PassTest : public testing::Test, public tirvane_test::GcalFixture {
 protected:
  // Leaves a signed-in user with three calendars, all in the stored choice, and one good token.
  // Tests then script the event answers and replace what they need to differ.
  void SetUp() override {
    store("refresh", "alice@example.com");
    google.script("/token", {token("tok")});
    google.script(kList, {calendars({{{"id", "alice@example.com"}, {"primary", true}},
                                     {{"id", "team"}, {"summary", "Team"}},
                                     {{"id", "other"}}})});
    tirvane_test::spit(file(gcal_store::kPrefsFile),
                       R"({"selected":["alice@example.com","team","other"]})");
  }
};

TEST_F(PassTest, StoresTheEventsOfEverySelectedCalendar) {
  // The first calendar has two pages, the second is gone and the third is empty, so a single pass
  // meets paging, a lost calendar and an empty answer.
  google.script(events_path("alice@example.com"), {{200, Json{{"items", Json::array({timed("a1")})}, {"nextPageToken", "n"}}.dump()},
                                                   events(Json::array({timed("a2")}))});
  google.script(events_path("team"), {{404, "{}"}});
  google.script(events_path("other"), {events(Json::array())});
  const auto outcome = gcal_sync_pass(*context);
  // A calendar that no longer exists does not fail the pass: its id is listed as failed and the
  // error text is set, while ok stays true.
  ASSERT_TRUE(outcome.ok) << outcome.error.value_or("");
  ASSERT_TRUE(outcome.result);
  EXPECT_EQ(outcome.result->events.size(), 2u);
  EXPECT_THAT(outcome.result->failed_calendar_ids, ElementsAre("team"));
  EXPECT_EQ(outcome.error, "That calendar no longer exists.");
  // The result carries wall-clock time, which can be shown to a user, while the schedule uses the
  // boot clock, which setting the date does not move.
  EXPECT_EQ(outcome.result->synced_at, wall_ms.load());
  EXPECT_EQ(context->state.last_sync_start_ms, boot_ms.load());
  const auto query = google.requests(events_path("alice@example.com")).at(0).query;
  EXPECT_THAT(query, testing::StartsWith(
                         "timeMin=2025-12-30T11%3A30%3A00Z&timeMax=2026-01-15T23%3A30%3A00Z&"
                         "singleEvents=true&orderBy=startTime&maxResults=250&showDeleted=false&"
                         "fields=nextPageToken%2Citems%28id%2Cstatus%2C"));
  EXPECT_EQ(gcal_last_result(*context), outcome.result);
  EXPECT_EQ(event_names(), std::vector<std::string>{"gcal-synced"});
  // The emitted payload is the outcome itself, so pages that listen need not ask for it.
  EXPECT_EQ(emitted.at(0).second, Json(outcome));
}

TEST_F(PassTest, RefreshesOnceAfterA401) {
  google.script("/token", {token("old"), token("new")});
  // The first list request is refused with the old token. The pass then forces a refresh, asks
  // once more and keeps the new token for the events.
  google.script(kList, {{401, "{}"}, calendars({{{"id", "x"}, {"primary", true}}})});
  google.script(events_path("x"), {events(Json::array({timed("e")}))});
  // Removes the stored choice from SetUp, which does not name "x"; now the primary rule selects
  // it.
  tirvane_test::spit(file(gcal_store::kPrefsFile), "{}");
  const auto outcome = gcal_sync_pass(*context);
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(google.requests("/token").size(), 2u);
  EXPECT_EQ(google.requests(events_path("x")).at(0).authorization, "Bearer new");
}

TEST_F(PassTest, BusyFailsThePassAndBacksOffByRetryAfter) {
  google.script(events_path("alice@example.com"), {events(Json::array({timed("a")}))});
  // A busy answer stops the pass, unlike a missing calendar. The events already read are thrown
  // away and the third calendar is not asked.
  google.script(events_path("team"), {{429, "{}", {{"Retry-After", "2000"}}}});
  const auto outcome = gcal_sync_pass(*context);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "Google is busy. Tirvane will try again later.");
  EXPECT_EQ(context->state.last_result.get(), std::nullopt);
  EXPECT_EQ(context->state.consecutive_failures, 1u);
  const auto wait = context->state.backoff_until_ms - boot_ms;
  // Retry-After asks for 2000 s, more than the 300 s of a first failure. Spread between 80 and 120
  // per cent, that is 1600 to 2400 s.
  EXPECT_GE(wait, 1600'000);
  EXPECT_LE(wait, 2400'000);
  EXPECT_TRUE(google.requests(events_path("other")).empty());
}

TEST_F(PassTest, AnExpiredGrantSignsOutButKeepsTheChoice) {
  google.script("/token", {{400, R"({"error":"invalid_grant"})"}});
  const auto outcome = gcal_sync_pass(*context);
  EXPECT_EQ(Json(outcome).dump(),
            R"({"ok":false,"needsReauth":true,"error":"Google sign-in expired. Sign in again."})");
  // The credential is of no more use and is deleted, but the calendar choice stays for when the
  // user signs in again.
  EXPECT_FALSE(std::filesystem::exists(file(gcal_store::kCredentialFile)));
  EXPECT_TRUE(std::filesystem::exists(file(gcal_store::kPrefsFile)));
  EXPECT_TRUE(context->state.needs_reauth);
  // The order counts: the outcome of the pass is announced first, then the change of the sign-in.
  EXPECT_EQ(event_names(), (std::vector<std::string>{"gcal-synced", "gcal-changed"}));
}

TEST_F(PassTest, ANetworkFailureIsAFailedPass) {
  auto setup_endpoints = google.endpoints();
  GcalSetup setup;
  setup.endpoints = setup_endpoints;
  // Nothing is expected to listen on this port, so the connection is refused. The token endpoint
  // still works, which puts the failure in the calendar request.
  setup.endpoints.calendar_api_base = "http://127.0.0.1:1/calendar/v3";
  setup.client = OAuthClient{"id", "secret"};
  setup.protector = protector;
  setup.app_data_dir = folder;
  GcalContext offline(std::move(setup));
  // A new context over the same folder knows nothing of the sign-in stored by SetUp until it loads
  // it.
  ensure_gcal_loaded(offline);
  const auto outcome = gcal_sync_pass(offline);
  EXPECT_EQ(outcome.error, "Couldn't reach Google. Check your connection.");
  EXPECT_EQ(offline.state.last_error.get(), outcome.error);
}

TEST_F(PassTest, ASignOutDuringThePassDropsItsResults) {
  // The list answer is slow; the sign-out lands while the pass waits for it.
  google.script(kList, {{200, R"({"items":[{"id":"x","primary":true}]})", {}, std::chrono::milliseconds(500)}});
  google.script(events_path("x"), {events(Json::array({timed("e")}))});
  std::thread pass([&] { gcal_sync_pass(*context); });
  // The list answer takes 500 ms, so after 200 ms the pass should be waiting for it, with its
  // token in hand and nothing stored yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    // Signing out under this lock makes it one step for other code that takes the lock, so results
    // cannot be stored halfway through it.
    std::lock_guard commit(context->state.account_lock);
    gcal_local_sign_out(*context, true);
  }
  pass.join();
  // Had the pass stored what it fetched, a signed-out user would see the old account's calendars
  // again.
  EXPECT_EQ(context->state.last_result.get(), std::nullopt);
  EXPECT_TRUE(context->state.known_calendars.get().empty());
  EXPECT_FALSE(context->state.needs_reauth);
  // The pass still reports that it ended, with neither a result nor an error, since a sign-out by
  // the user is no failure.
  EXPECT_EQ(emitted.at(0).second, Json::parse(R"({"ok":false,"needsReauth":false})"));
}

TEST_F(PassTest, SelectionChangesAreSerialisedAndStartAPass) {
  std::vector<GcalCalendar> known = {{"a", "A", {}, true, true}};
  for (const char* id : {"b", "c", "d", "e", "f", "g"}) known.push_back({id, id, {}, false, false});
  // Memory now differs from the choice SetUp wrote. The file checked below holds just the ids
  // known here, so the new choice is built from memory and not from the old file.
  context->state.known_calendars.set(known);
  std::vector<std::thread> toggles;
  // Each call reads the choice, changes it and writes it back. If two overlapped, the later write
  // would drop the other's calendar.
  for (const char* id : {"b", "c", "d", "e", "f", "g"})
    toggles.emplace_back([&, id] { gcal_set_calendar_selected(context, id, true); });
  for (auto& t : toggles) t.join();
  // Every quick toggle stuck, in the file and in memory.
  const auto prefs = load_gcal_prefs(*context);
  ASSERT_TRUE(prefs.selected);
  EXPECT_THAT(*prefs.selected, testing::UnorderedElementsAre("a", "b", "c", "d", "e", "f", "g"));
  EXPECT_THAT(context->state.known_calendars.get(),
              testing::Each(testing::Field(&GcalCalendar::selected, true)));
  // Each toggle asks for one pass. The fixture holds them instead of running them, so no pass
  // disturbs the lists compared here.
  EXPECT_EQ(held.size(), 6u);

  context->state.known_calendars.set({{"a", "A", {}, true, true}, {"b", "B", {}, false, false}});
  auto status = gcal_set_calendar_selected(context, "b", true);
  status = gcal_set_calendar_selected(context, "a", false);
  EXPECT_FALSE(status.calendars.at(0).selected);
  EXPECT_TRUE(status.calendars.at(1).selected);
  EXPECT_EQ(tirvane_test::slurp(file(gcal_store::kPrefsFile)), R"({"selected":["b"]})");
  // Removing the last calendar writes an empty list rather than no list, since a missing one would
  // bring back the primary calendar.
  gcal_set_calendar_selected(context, "b", false);
  EXPECT_EQ(tirvane_test::slurp(file(gcal_store::kPrefsFile)), R"({"selected":[]})");
  // An id not in memory goes to the file only.
  gcal_set_calendar_selected(context, "new", true);
  EXPECT_EQ(tirvane_test::slurp(file(gcal_store::kPrefsFile)), R"({"selected":["new"]})");
  EXPECT_EQ(context->state.known_calendars.get().size(), 2u);
}

TEST_F(PassTest, ManualSyncNeedsASignIn) {
  gcal_local_sign_out(*context, false);
  // A sync asked for by the user is refused before any pass begins, so no event is emitted.
  EXPECT_EQ(gcal_sync(*context), Result<GcalSyncOutcome>(fail(std::string(kSignInFirst))));
  EXPECT_TRUE(emitted.empty());
  // A pass called directly does run without a sign-in. It fails with its own error and sets a
  // back-off like other failures.
  const auto outcome = gcal_sync_pass(*context);
  EXPECT_EQ(outcome.error, kNotSignedIn);
  EXPECT_GT(context->state.backoff_until_ms, boot_ms);
}

}  // namespace
}  // namespace tirvane_lib::commands
