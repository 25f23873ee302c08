/*
 * Checks the in-memory Google Calendar state and the JSON that pages read from it against golden
 * records. The fixture gives a test a temporary folder; one context saves a sign-in there, and a
 * context made later finds it, much as a restarted program would. Status can be read correctly
 * only after ensure_gcal_loaded has run, so the helper for it loads first. The remaining tests
 * cover the one-time load, its retry after an exception, local sign-out, the trimming of client
 * credentials and the user texts of errors.
 */
#include "commands/gcal_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "commands/gcal_store.h"
#include "support.h"
#include "fakes/fake_protector.h"

namespace tirvane_lib::commands {
namespace {

namespace fs = std::filesystem;

// The records as the pages read them, kept as files so the pages' tests can read them too.
const Json& golden(const std::string& row) {
  // The first call parses the file and later calls share the result. at() throws for a row name
  // the file lacks, so a mistyped name fails the test instead of comparing with null.
  static const Json rows = [] {
    std::ifstream file(TIRVANE_SOURCE_DIR "/tests/commands/golden/gcal_records.json");
    return Json::parse(file);
  }();
  return rows.at(row);
}

// One calendar has a colour and the other has none, so the records cover both the present and the
// absent key.
const GcalCalendar kAliceCalendar{"alice@example.com", "Alice", "#A1b2C3", true, true};
const GcalCalendar kTeamCalendar{"team@group.example", "Team", std::nullopt, false, false};
// The end is the day after the start because an all-day event's end date is exclusive. Fields not
// named here stay at their defaults, which the "no optional key" record relies on.
const GcalEvent kAllDay{.id = "g:alice@example.com:e2",
                        .calendar_id = "alice@example.com",
                        .title = "(no title)",
                        .start = "2026-01-16",
                        .end = "2026-01-17",
                        .all_day = true};

class GcalStateTest : public testing::Test {
 protected:
  // Contexts made in one test share the folder and the protector, but not their in-memory state.
  // Passing std::nullopt stands for a build without client credentials.
  std::unique_ptr<GcalContext> make(std::optional<OAuthClient> client = OAuthClient{"id",
                                                                                    "secret"}) {
    GcalSetup setup;
    setup.client = std::move(client);
    setup.protector = protector;
    setup.app_data_dir = folder;
    return std::make_unique<GcalContext>(std::move(setup));
  }
  // ASSERT_TRUE needs a void function and leaves only this helper when it fails, so the test
  // itself goes on and fails at its later checks.
  void store(const gcal_store::Stored& record) {
    ASSERT_TRUE(gcal_store::save_stored_credentials(*make(), record));
  }
  // Loads before reading, since a context that has not loaded knows nothing of the stored file.
  std::string status_json(GcalContext& context, std::optional<std::string> notice = {}) {
    ensure_gcal_loaded(context);
    return Json(read_gcal_status(context, std::move(notice))).dump();
  }

  // Must stay the first member: the initialisers of folder and protector use it, and members are
  // built in the order they are declared.
  tirvane_test::TempDir dir;
  fs::path folder = dir.path() / "com.tirvane.app";
  // Wraps the real protector, so files are truly sealed while a test can count unprotect calls or
  // make one throw. The key lies beside the application folder, not in it.
  std::shared_ptr<fakes::CountingProtector> protector = std::make_shared<fakes::CountingProtector>(
      platform::user_data_protector(dir.path() / "keys" / "data-protection.key"));
};

TEST_F(GcalStateTest, ReportsEachStateAsThePagesReadIt) {
  auto fresh = make();
  EXPECT_EQ(status_json(*fresh), golden("status: fresh start").dump());
  EXPECT_EQ(status_json(*fresh, "Signed out."), golden("status: with a notice").dump());

  // The file is written after fresh has loaded, so a new context is needed to see it; a loaded one
  // does not read again.
  store({"1//token", "alice@example.com"});
  auto context = make();
  EXPECT_EQ(status_json(*context), golden("status: loaded from a stored file").dump());
  EXPECT_EQ(status_json(*make(std::nullopt)), golden("status: without client credentials").dump());

  // What a successful pass leaves, then a failed one after it.
  auto& s = context->state;
  s.known_calendars.set({kAliceCalendar, kTeamCalendar});
  // The result is set directly, without a pass. Its time is in milliseconds: 1767225600000 is
  // midnight UTC on 2026-01-01.
  s.last_result.set(GcalSyncResult{{kAllDay, kAllDay}, {}, 1767225600000, {kAliceCalendar}, {}});
  EXPECT_EQ(status_json(*context), golden("status: after a successful pass").dump());
  // The earlier result stays in place, so this status carries the failure and the last success
  // together.
  s.last_error.set(gcal_error_text(GcalError::busy(120)));
  EXPECT_EQ(status_json(*context), golden("status: a failure after a success").dump());

  // A pass that found the sign-in expired.
  gcal_local_sign_out(*context, false);
  // Local sign-out leaves this flag as it was, so whoever signs the user out because of an expired
  // grant has to set it.
  s.needs_reauth = true;
  EXPECT_EQ(status_json(*context), golden("status: after the sign-in expired").dump());
}

// Comparing dumped text rather than parsed values makes the order of the keys, and the absence of
// empty optional ones, part of what is checked.
TEST_F(GcalStateTest, WritesRecordsInTheirOrderWithoutAbsentKeys) {
  const GcalEvent full{"g:alice@example.com:e1",
                       "alice@example.com",
                       "Planning",
                       "2026-01-15T09:00:00+01:00",
                       "2026-01-15T10:00:00+01:00",
                       false,
                       "Room 4",
                       "Bob",
                       "accepted",
                       3,
                       "https://meet.google.com/abc-defg-hij",
                       "#A1b2C3"};
  EXPECT_EQ(Json(full).dump(), golden("event: every key").dump());
  EXPECT_EQ(Json(kAllDay).dump(), golden("event: no optional key").dump());
  EXPECT_EQ(Json(GcalSyncResult{{kAllDay},
                                {"gone@group.example"},
                                1767225600000,
                                {kTeamCalendar},
                                gcal_error_text(GcalError::calendar_gone())})
                .dump(),
            golden("sync result").dump());
  EXPECT_EQ(Json(GcalSyncResult{}).dump(), golden("sync result: every calendar read").dump());
}

TEST_F(GcalStateTest, LoadsTheStoredSignInOnceForAllFirstCallers) {
  store({"1//token", "alice@example.com"});
  auto context = make();
  // Counting starts here, so whatever store() did with the protector does not matter.
  protector->unprotects = 0;
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) callers.emplace_back([&] { ensure_gcal_loaded(*context); });
  for (auto& c : callers) c.join();
  // Four callers race, yet the file is unsealed once; the others must wait for that load rather
  // than return early or repeat it.
  EXPECT_EQ(protector->unprotects, 1);
  EXPECT_TRUE(context->state.signed_in);
  EXPECT_EQ(context->state.account_email.get(), "alice@example.com");

  // Once loaded, a later sign-out is not undone by another load.
  gcal_local_sign_out(*context, true);
  ensure_gcal_loaded(*context);
  EXPECT_FALSE(context->state.signed_in);
}

// The load may be marked as done only once it has finished. If it were marked before the
// protector's exception, the second call would return without reading and signed_in would stay
// false.
TEST_F(GcalStateTest, ALoadThatFailsHalfwayRunsAgain) {
  store({"1//token", "alice@example.com"});
  auto context = make();
  protector->throw_next = true;
  EXPECT_THROW(ensure_gcal_loaded(*context), std::runtime_error);
  EXPECT_FALSE(context->state.signed_in);
  ensure_gcal_loaded(*context);
  EXPECT_TRUE(context->state.signed_in);
}

TEST_F(GcalStateTest, KeepsAndReportsAStoredSignInItCannotRead) {
  store({"1//secret-token", "alice@example.com"});
  const fs::path file = folder / "google-calendar.bin";
  // A group-read bit is enough for the loader to refuse the file, although its content is still
  // valid.
  fs::permissions(file, fs::perms::group_read, fs::perm_options::add);
  tirvane_test::LogCapture log;
  auto context = make();
  // The pages see the same status as for a user who never signed in; the kept file and the single
  // log line are what tell the cases apart.
  EXPECT_EQ(status_json(*context), golden("status: fresh start").dump());
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(log.count("the saved Google sign-in can't be read"), 1u);
  EXPECT_EQ(log.count("secret-token"), 0u);
}

TEST_F(GcalStateTest, SignsOutLocally) {
  store({"1//token", "alice@example.com"});
  tirvane_test::spit(folder / "google-calendar-prefs.json", R"({"selected":[]})");
  auto context = make();
  ensure_gcal_loaded(*context);
  auto& s = context->state;
  // Every field that sign-out resets first gets a value unlike its default, so a reset that is
  // forgotten shows up below.
  s.cached_token.set(CachedToken{"ya29.x", std::chrono::steady_clock::now()});
  s.known_calendars.set({kAliceCalendar});
  s.last_result.set(GcalSyncResult{});
  s.last_error.set("x");
  s.consecutive_failures = 3;
  s.backoff_until_ms = 99;
  s.needs_reauth = true;

  // With false the calendar choice survives for the next sign-in; with true, as further down, the
  // preferences file goes too.
  gcal_local_sign_out(*context, false);
  EXPECT_FALSE(s.signed_in);
  EXPECT_FALSE(s.cached_token.get());
  EXPECT_FALSE(s.account_email.get());
  EXPECT_TRUE(s.known_calendars.get().empty());
  EXPECT_FALSE(s.last_result.get());
  EXPECT_FALSE(s.last_error.get());
  EXPECT_EQ(s.consecutive_failures, 0u);
  EXPECT_EQ(s.backoff_until_ms, 0);
  EXPECT_TRUE(s.needs_reauth) << "the callers' to set";
  EXPECT_FALSE(fs::exists(folder / "google-calendar.bin"));
  EXPECT_TRUE(fs::exists(folder / "google-calendar-prefs.json"));

  gcal_local_sign_out(*context, true);
  EXPECT_FALSE(fs::exists(folder / "google-calendar-prefs.json"));
  gcal_local_sign_out(*context, true);  // nothing left to delete

  // No folder and no protector are set here. There is nothing to compare afterwards: the call
  // passes by returning without an exception.
  GcalSetup homeless;
  GcalContext nowhere(std::move(homeless));
  gcal_local_sign_out(nowhere, true);
}

TEST(GcalClient, TrimsTheBuildsCredentials) {
  struct Case {
    std::string_view id, secret;
    std::optional<OAuthClient> expected;
  };
  // Trimming covers Unicode spaces such as U+00A0 and U+3000 as well as ASCII ones. If either half
  // is empty after trimming there is no client at all, so "x" with " \n\t" gives std::nullopt.
  for (const auto& [id, secret, expected] : std::initializer_list<Case>{
           {" id ", "s\n", OAuthClient{"id", "s"}},
           {"\u00A0id\u2003", "\tsecret\u3000", OAuthClient{"id", "secret"}},
           {"", "x", std::nullopt},
           {"x", "", std::nullopt},
           {"\u3000", "x", std::nullopt},
           {"x", " \n\t", std::nullopt},
       }) {
    EXPECT_EQ(oauth_client_credentials(id, secret), expected) << id << "/" << secret;
  }
  // The context trims the client from its setup as well, so code that fills in GcalSetup by hand
  // gets the same values.
  GcalSetup untrimmed;
  untrimmed.client = OAuthClient{" id ", " s "};
  EXPECT_EQ(GcalContext(std::move(untrimmed)).client, (OAuthClient{"id", "s"}));
}

TEST(GcalErrors, GiveTheirUserTexts) {
  struct Case {
    GcalError error;
    std::string_view text;
  };
  // The wait passed to busy() is not shown to the user: 7200 gives the same text as no number. A
  // text() error is passed on word for word.
  for (const auto& [error, text] : std::initializer_list<Case>{
           {GcalError::auth_expired(), "Google sign-in expired. Sign in again."},
           {GcalError::auth_rejected(), "Google rejected the sign-in. Sign in again."},
           {GcalError::busy(), "Google is busy. Tirvane will try again later."},
           {GcalError::busy(7200), "Google is busy. Tirvane will try again later."},
           {GcalError::calendar_gone(), "That calendar no longer exists."},
           {GcalError::text("Google answered 400."), "Google answered 400."},
       }) {
    EXPECT_EQ(gcal_error_text(error), text);
  }
}

}  // namespace
}  // namespace tirvane_lib::commands
