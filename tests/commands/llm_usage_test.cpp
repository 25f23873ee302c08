/*
 * Checks the two sources of usage figures: status line payloads handed in as JSON, and session
 * files that are searched for their latest rate limits. Both end as an llm-usage-update style
 * payload with a session and a weekly window, either of which may be null. File tests build a
 * temporary tree with chosen modification times, because these decide the search order and stand
 * in for a missing timestamp. The watcher tests run the search repeatedly in the background,
 * switched by a shared atomic flag, and poll a fake backend for the events.
 */
#include "commands/llm_usage.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support.h"
#include "fakes/fake_app.h"

namespace {

using namespace tirvane_lib;
using namespace tirvane_test;
using commands::LlmUsageUpdate;
using commands::UsageWindow;
namespace fs = std::filesystem;

TEST(StatusLine, ParseTable) {
  struct Case {
    std::string body;
    std::optional<std::string> emitted;  // the event's JSON; none: nothing emitted
    // A payload can parse and still emit nothing; when this is false, one log record with the
    // body's size is expected as well.
    bool parses = true;
  };
  // Absent or null rate_limits give no event, while an empty object gives one with both windows
  // null. A missing resets_at becomes null and the unknown key x is ignored. Reset times must be
  // written as integers: 1.5 and even 1e3 are refused, as is 9223372036854775808, one more than a
  // signed 64-bit value can hold. A repeated key, a second value after the first, and a top level
  // that is not an object are refused too.
  const std::vector<Case> cases = {
      {R"({"model":{}})", std::nullopt},
      {R"({"rate_limits":null})", std::nullopt},
      {R"({"rate_limits":{}})", R"({"provider":"claude","session":null,"weekly":null})"},
      {R"({"rate_limits":{"five_hour":{"used_percentage":37,"resets_at":1700000000}}})",
       R"({"provider":"claude","session":{"used_percentage":37.0,"resets_at":1700000000},"weekly":null})"},
      {R"({"rate_limits":{"five_hour":null,"seven_day":{"used_percentage":2.5,"x":1}}})",
       R"({"provider":"claude","session":null,"weekly":{"used_percentage":2.5,"resets_at":null}})"},
      {R"({"rate_limits":{"five_hour":{"used_percentage":1,"resets_at":1.5}}})", std::nullopt,
       false},
      {R"({"rate_limits":{"five_hour":{"used_percentage":1,"resets_at":1e3}}})", std::nullopt,
       false},
      {R"({"rate_limits":{"five_hour":{"used_percentage":1,"resets_at":9223372036854775808}}})",
       std::nullopt, false},
      {R"({"rate_limits":{"five_hour":{"used_percentage":null}}})", std::nullopt, false},
      {R"({"rate_limits":{"five_hour":{}}})", std::nullopt, false},
      {R"({"rate_limits":{"five_hour":{"used_percentage":"37"}}})", std::nullopt, false},
      {R"({"rate_limits":{},"rate_limits":{}})", std::nullopt, false},
      {R"({"rate_limits":{}} {})", std::nullopt, false},
      {R"([])", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const auto& c : cases) {
    // A new app and log for each case keep events and records from one payload out of the next
    // one's counts.
    fakes::FakeApp fake;
    LogCapture log;
    commands::handle_claude_statusline(fake.app, c.body);
    const auto emitted = fake.backend->emitted();
    if (c.emitted) {
      ASSERT_EQ(emitted.size(), 1u) << c.body;
      EXPECT_EQ(emitted[0].event, "llm-usage-update");
      // Comparing the dumped text also fixes the key order and the number form: the integer 37
      // must come out as 37.0.
      EXPECT_EQ(emitted[0].payload.dump(), *c.emitted) << c.body;
    } else {
      EXPECT_TRUE(emitted.empty()) << c.body;
    }
    EXPECT_EQ(log.count(fmt::format("Usage Meter: statusLine payload didn't parse ({} bytes): ",
                                    c.body.size())),
              c.parses ? 0u : 1u)
        << c.body;
  }
}

TEST(StatusLine, FirstGoodPayloadLogsOnceAndErrorsEchoNoInput) {
  fakes::FakeApp fake;
  LogCapture log;
  // A flag of the test's own, shared by the four calls, so that the outcome does not depend on
  // payloads handled by other tests.
  std::once_flag first;
  for (const char* body : {R"({"rate_limits":{"five_hour":{"used_percentage":"sk-SECRET"}}})",
                           R"({"x":"sk-SECRET)", "{}", R"({"rate_limits":{}})"}) {
    commands::handle_claude_statusline(fake.app, body, first);
  }
  // The first two payloads fail to parse and must not use up the flag. "{}" is the first good one
  // and logs this record; the fourth is good too but logs nothing more.
  EXPECT_EQ(log.count("Usage Meter: first statusLine received this run (rate_limits absent: "
                      "API-key account or first turn)"),
            1u);
  EXPECT_EQ(log.count("first statusLine"), 1u);
  // Both bad payloads carry this text, one as a value of the wrong type and one in an unfinished
  // string, so a parse error that quoted its input would show up here.
  EXPECT_EQ(log.count("SECRET"), 0u);
  EXPECT_EQ(log.count("didn't parse"), 2u);
}

// A Codex home with files whose modification times the test sets.
class CodexTree : public testing::Test {
 protected:
  fs::path sessions() const { return dir_.path() / "sessions"; }
  fs::path add(const fs::path& relative, std::string_view text, std::int64_t mtime) {
    // Written beside and renamed, so a running watcher never sees the text before its time.
    const fs::path path = sessions() / relative;
    const fs::path part = path.string() + ".part";
    spit(part, text);
    // Sets access and modification time alike, in whole seconds. The rename that follows keeps
    // them and replaces an existing file of that name in one step.
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, part.c_str(), times, 0);
    fs::rename(part, path);
    return path;
  }
  TempDir dir_;
};

// Builds one session line with a primary window. Extra text lands after that window but still
// inside rate_limits, so it has to begin with a comma. Doubled braces are how fmt writes a single
// one.
std::string reading(double primary, std::string_view extra = "") {
  return fmt::format(
      R"({{"type":"event_msg","payload":{{"type":"token_count","rate_limits":{{"primary":{{"used_percent":{},"resets_at":100}}{}}}}}}})",
      primary, extra);
}
// A token count without rate limits: a valid line that the search has to pass over.
constexpr std::string_view kNoLimits = R"({"type":"event_msg","payload":{"type":"token_count"}})";

// The expected 10 comes from the oldest file, since the newer entries are ruled out: one by its
// capital letter, one by its extension, one for being a directory.
TEST_F(CodexTree, FindsRolloutFilesByNameAndTime) {
  add("2026/01/02/rollout-a.jsonl", reading(10), 100);
  add("Rollout-b.jsonl", reading(20), 300);
  add("rollout-c.json", reading(30), 300);
  fs::create_directories(sessions() / "rollout-d.jsonl");
  add("rollout-d.jsonl/inner.txt", reading(40), 300);
  const auto limits = commands::read_codex_rate_limits(sessions());
  ASSERT_TRUE(limits && limits->primary);
  EXPECT_EQ(limits->primary->used_percent, 10);
}

TEST_F(CodexTree, OpensOnlyTheEightNewest) {
  // Times run from 1000 to 1011, so file 11 is the newest. As no file holds limits, the search
  // goes on until its cap of eight, ending at file 04, and returns nothing.
  for (int i = 0; i < 12; ++i) add(fmt::format("rollout-{:02}.jsonl", i), kNoLimits, 1000 + i);
  std::vector<std::string> opened;
  EXPECT_FALSE(commands::read_codex_rate_limits(
      sessions(), [&](const fs::path& p) { opened.push_back(p.filename().string()); }));
  EXPECT_THAT(opened,
              testing::ElementsAre("rollout-11.jsonl", "rollout-10.jsonl", "rollout-09.jsonl",
                                   "rollout-08.jsonl", "rollout-07.jsonl", "rollout-06.jsonl",
                                   "rollout-05.jsonl", "rollout-04.jsonl"));
}

TEST_F(CodexTree, ReadsBackwardsThroughTheTail) {
  // The newest file: the last token count has no limits, an earlier one does, CRLF endings,
  // a torn last line and a stray invalid byte.
  add("rollout-new.jsonl",
      reading(1) + "\r\n" + reading(2) + "\r\n" +
          R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":{}}})" +
          "\r\n\xff\r\n" + std::string(kNoLimits) + "\r\n{\"type\":\"event",
      500);
  // Going back from the end, the torn line, the count without limits, the invalid byte and the
  // empty rate_limits are passed over. That leads to reading 2, which must win over the earlier
  // reading 1.
  auto limits = commands::read_codex_rate_limits(sessions());
  ASSERT_TRUE(limits && limits->primary);
  EXPECT_EQ(limits->primary->used_percent, 2);

  // A reading more than 256 KiB before the end is out of sight; an older file's is used.
  add("rollout-new.jsonl", reading(3) + "\n" + std::string(300 * 1024, ' ') + "\n", 500);
  add("rollout-old.jsonl", reading(4), 400);
  // The 300 * 1024 = 307,200 spaces are more than the 262,144 bytes looked at, so the newest file
  // yields nothing and the search moves on to the file with time 400.
  limits = commands::read_codex_rate_limits(sessions());
  ASSERT_TRUE(limits && limits->primary);
  EXPECT_EQ(limits->primary->used_percent, 4);
}

TEST_F(CodexTree, SurvivesALinkLoop) {
  fs::create_directories(sessions() / "a");
  // The link leads back to the root of the search, so a walk that followed it without a check
  // would go round in circles.
  fs::create_directory_symlink(sessions(), sessions() / "a" / "up");
  add("a/rollout-x.jsonl", reading(7), 100);
  const auto limits = commands::read_codex_rate_limits(sessions());
  ASSERT_TRUE(limits && limits->primary);
  EXPECT_EQ(limits->primary->used_percent, 7);
}

TEST(CodexWindow, ResetTimes) {
  const auto now = [] { return std::int64_t(1000); };
  // An absolute reset time wins over a relative one. With just the relative 60 seconds, the result
  // is 1000 + 60 = 1060; with neither, the reset stays empty.
  EXPECT_EQ(commands::usage_window_from_codex({5, 60, 2000, std::nullopt}, now), (UsageWindow{5, 2000}));
  EXPECT_EQ(commands::usage_window_from_codex({5, 60, std::nullopt, std::nullopt}, now), (UsageWindow{5, 1060}));
  EXPECT_EQ(commands::usage_window_from_codex({5, std::nullopt, std::nullopt, std::nullopt}, now),
            (UsageWindow{5, std::nullopt}));
  // Adding 1000 to the largest 64-bit value would overflow, so the sum is held at the maximum.
  EXPECT_EQ(commands::usage_window_from_codex({5, INT64_MAX, std::nullopt, std::nullopt}, now),
            (UsageWindow{5, INT64_MAX}));
  // A fractional reset time discards the whole line, and so does a missing outer type in the next
  // check.
  EXPECT_FALSE(commands::codex_line_rate_limits(
      R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":{"used_percent":1,"resets_at":1.5}}}})"));
  EXPECT_FALSE(commands::codex_line_rate_limits(
      R"({"payload":{"type":"token_count","rate_limits":{"primary":{"used_percent":1}}}})"));
}

TEST_F(CodexTree, WatcherEmitsOnlyWhileTheMeterIsOn) {
  add("rollout-a.jsonl",
      R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":{"secondary":{"used_percent":9,"resets_in_seconds":10}}}})",
      100);
  fakes::FakeApp fake;
  std::atomic<bool> enabled{false};
  commands::CodexWatchConfig config;
  config.codex_home = dir_.path();
  config.period = std::chrono::milliseconds(1);
  config.enabled = &enabled;
  // Set apart from the file's time of 100 so that the two can be told apart: the reset must be 100
  // + 10 = 110, where counting from this clock would give 60.
  config.now = [] { return std::int64_t(50); };
  commands::watch_codex_usage(fake.app, config);
  // Off: many passes go by without an event.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  while (std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(fake.backend->emitted().empty());
  enabled = true;
  // The limit turns a watcher that stays silent into a failed check below rather than an endless
  // wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (fake.backend->emitted().empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  enabled = false;
  ASSERT_FALSE(fake.backend->emitted().empty());
  EXPECT_EQ(
      fake.backend->emitted()[0].payload.dump(),
      // The reset counts from the line's time (its file's, here), not from the moment of reading.
      R"({"provider":"codex","session":null,"weekly":{"used_percentage":9.0,"resets_at":110},"observed_at":100})");
}

}  // namespace

namespace {

using tirvane_lib::commands::codex_line_rate_limits;
using tirvane_lib::commands::codex_update;

TEST(CodexFormats, PlacementResetsAndLimitIds) {
  // Far from the timestamps in the lines, so a result near ten million shows that the clock was
  // used for want of a line time.
  const auto now = [] { return std::int64_t(9'999'999); };
  struct Case {
    std::string name, line, update;  // update: the event's JSON; empty: the line is passed over
  };
  // A window's length decides its place when given: 10080 minutes is seven days and goes to
  // weekly, 300 is five hours and goes to session. Without lengths, or when both windows claim the
  // same place as 300 and 60 do, primary is session and secondary is weekly. A relative reset
  // counts from the line's time, 1772359200 + 600 = 1772359800, or else from the clock, 9,999,999
  // + 1 = 10,000,000. In the latter case observed_at is left out.
  const std::vector<Case> cases = {
      {"earlier format: slots, reset from the line's time",
       R"({"timestamp":"2026-03-01T10:00:00.123Z","type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":{"used_percent":12.5,"resets_in_seconds":600},"secondary":{"used_percent":40,"resets_in_seconds":3600}}}})",
       R"({"provider":"codex","session":{"used_percentage":12.5,"resets_at":1772359800},"weekly":{"used_percentage":40.0,"resets_at":1772362800},"observed_at":1772359200})"},
      {"current format: a weekly window in the primary slot",
       R"({"timestamp":"2026-03-01T12:00:00+02:00","type":"event_msg","payload":{"type":"token_count","rate_limits":{"limit_id":"codex","primary":{"used_percent":3,"window_minutes":10080,"resets_at":1772900000}}}})",
       R"({"provider":"codex","session":null,"weekly":{"used_percentage":3.0,"resets_at":1772900000},"observed_at":1772359200})"},
      {"current format: both by length",
       R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":{"used_percent":70,"window_minutes":10080},"secondary":{"used_percent":5,"window_minutes":300,"resets_in_seconds":1}}}})",
       R"({"provider":"codex","session":{"used_percentage":5.0,"resets_at":10000000},"weekly":{"used_percentage":70.0,"resets_at":null}})"},
      {"two windows claiming one place keep their slots",
       R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":{"used_percent":1,"window_minutes":300},"secondary":{"used_percent":2,"window_minutes":60}}}})",
       R"({"provider":"codex","session":{"used_percentage":1.0,"resets_at":null},"weekly":{"used_percentage":2.0,"resets_at":null}})"},
      {"another limit's reading",
       R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":{"limit_id":"codex_other","primary":{"used_percent":99}}}})",
       ""},
  };
  for (const auto& c : cases) {
    const auto limits = codex_line_rate_limits(c.line);
    if (c.update.empty()) {
      EXPECT_FALSE(limits) << c.name;
      continue;
    }
    ASSERT_TRUE(limits) << c.name;
    EXPECT_EQ(commands::to_json(codex_update(*limits, now)).dump(), c.update) << c.name;
  }
}

TEST_F(CodexTree, ASessionFileBehindAnotherLimitAndWithoutTimestamps) {
  // The main limit's reading sits behind a later line about another limit; the line has no time
  // of its own, so the file's modification time stands for it.
  add("rollout-a.jsonl",
      R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":{"limit_id":"codex","primary":{"used_percent":8,"resets_in_seconds":100}}}})"
      "\n"
      R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":{"limit_id":"codex_other","primary":{"used_percent":90}}}})",
      1'700'000'000);
  const auto limits = commands::read_codex_rate_limits(sessions());
  ASSERT_TRUE(limits);
  // Both times rest on the file's: it was observed at 1,700,000,000 and resets 100 seconds later.
  EXPECT_EQ(commands::to_json(codex_update(*limits)).dump(),
            R"({"provider":"codex","session":{"used_percentage":8.0,"resets_at":1700000100},"weekly":null,"observed_at":1700000000})");
}

TEST(CodexFormats, Rfc3339) {
  EXPECT_EQ(commands::parse_rfc3339("1970-01-01T00:01:00Z"), 60);
  // One o'clock at an offset of +01:00 is midnight UTC, and the half second is dropped, which
  // gives 0.
  EXPECT_EQ(commands::parse_rfc3339("1970-01-01T01:00:00.5+01:00"), 0);
  // Refused with a space in place of the T and no offset at the end.
  EXPECT_FALSE(commands::parse_rfc3339("1970-01-01 00:00:00"));
  EXPECT_FALSE(commands::parse_rfc3339("yesterday"));
}

TEST_F(CodexTree, WatcherSendsOnlyWhenTheReadingChanges) {
  add("rollout-a.jsonl", reading(10), 100);
  fakes::FakeApp fake;
  std::atomic<bool> enabled{true};
  commands::CodexWatchConfig config;
  config.codex_home = dir_.path();
  config.period = std::chrono::milliseconds(1);
  config.enabled = &enabled;
  commands::watch_codex_usage(fake.app, config);
  // Returns once n events have arrived or 20 seconds have passed. It reports no failure itself, so
  // the checks after each call must look at the count.
  const auto wait_for = [&](std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fake.backend->emitted().size() < n && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
  };
  wait_for(1);
  // Many passes over the same reading send nothing more.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(fake.backend->emitted().size(), 1u);
  // Replaces the same file with a new percentage and a later time, which the next passes must see
  // as a change.
  add("rollout-a.jsonl", reading(11), 200);
  wait_for(2);
  enabled = false;
  const auto sent = fake.backend->emitted();
  // Exactly two events, one per distinct reading, although the watcher made many passes; the
  // indexing below relies on this count.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].payload["observed_at"], 100);
  EXPECT_EQ(sent[1].payload["session"]["used_percentage"], 11.0);
}

}  // namespace
