/*
 * Tests the watchdog that restarts the program when its web view's process dies, but stops after
 * three restarts within ten minutes. The path runs from a process event to a failure kind, then to
 * a text file of time stamps that is read, filtered to recent entries and rewritten, and finally
 * to a delayed restart. The parsing, filtering and mapping are tested alone first, then the whole
 * path with a fixed clock and no delay, and last with the real ones. The restart_pending flag is
 * process-wide and lets only one restart be under way.
 */
#include "lintel/webview_watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_app.h"
#include "support.h"

namespace tirvane_lib::webview_watchdog {
namespace {

using Stamps = std::vector<std::int64_t>;
// One minute in milliseconds, the unit of the stamps.
constexpr std::int64_t kMin = 60'000;
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// A line counts only if, after trimming blanks and a carriage return, it is a whole decimal number
// with at most one sign that fits in 64 bits. Other lines are dropped without spoiling their
// neighbours: of the four numbers around the limits, the two that are one too far disappear.
TEST(RestartRecord, LinesParseLenientlyAndOnlyWholeNumbersCount) {
  struct Case {
    const char* text;
    Stamps expected;
  } cases[] = {
      {"", {}},
      {"100\n200\n300", {100, 200, 300}},
      {"100\r\n200\r\n300\r\n", {100, 200, 300}},
      {"\n  100 \t\n\nnot a stamp\n200\n\n", {100, 200}},
      {"+123\n-5\n0", {123, -5, 0}},
      {"+-5\n++5\n-+5\n+\n-\n12abc\n1 2\n0x10\n1.5", {}},
      {"9223372036854775807\n9223372036854775808\n-9223372036854775808\n-9223372036854775809",
       {kI64Max, kI64Min}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_stamps(c.text), c.expected) << c.text;
  }
  // No newline follows the last stamp, and an empty list gives an empty text.
  EXPECT_EQ(stamps_text(Stamps{5, -7, 9}), "5\n-7\n9");
  EXPECT_EQ(stamps_text(Stamps{}), "");
}

TEST(RestartRecord, RecentMeansAtMost599999MillisecondsOldAndNotInTheFuture) {
  const std::int64_t now = 10'000'000;
  // The stamps keep their order; they are not sorted. The smallest 64-bit value is included
  // because now minus it does not fit in 64 bits, so the age cannot be found by a plain
  // subtraction.
  const Stamps stamps{now - 600'000, now - 599'999, now, now + 1, kI64Min, kI64Max, now - 1};
  EXPECT_EQ(recent_stamps(stamps, now), (Stamps{now - 599'999, now, now - 1}));
  EXPECT_EQ(recent_stamps(Stamps{0, kI64Min}, 0), Stamps{0});
}

TEST(RestartRecord, OnlyARendererThatEndedOnItsOwnIsAFailureThatExits) {
  EXPECT_EQ(failure_kind(shell::WebProcessEvent::Crashed), kRendererExited);
  EXPECT_EQ(failure_kind(shell::WebProcessEvent::ExceededMemoryLimit), kRendererExited);
  EXPECT_EQ(failure_kind(shell::WebProcessEvent::Unresponsive), kRendererUnresponsive);
  // A process the program ended itself has no failure kind, so it neither restarts anything nor
  // leaves a record.
  EXPECT_EQ(failure_kind(shell::WebProcessEvent::TerminatedByProgram), std::nullopt);
}

// The watchdog over a recording application whose roaming folder is a temporary one, with a
// fixed clock and no delay.
struct WatchdogTest : ::testing::Test {
  // Declared before the members that build their paths from it, since members are initialised in
  // this order.
  tirvane_test::TempDir dir;
  std::shared_ptr<fakes::FakeAppBackend> backend = std::make_shared<fakes::FakeAppBackend>();
  shell::AppHandle app = std::make_shared<shell::App>(
      [this] {
        shell::Paths paths;
        paths.roaming_data = dir.path() / "com.tirvane.app";
        return paths;
      }(),
      backend, shell::Runtime::shared());
  std::filesystem::path file = dir.path() / "com.tirvane.app" / "webview-restarts.txt";
  tirvane_test::LogCapture log;
  static constexpr std::int64_t kNow = 1'700'000'000'000;
  Options options{.now_ms = [] { return kNow; }, .delay = std::chrono::milliseconds(0)};

  // The flag would otherwise carry over from a test that asked for a restart, and the next failure
  // would be ignored as already handled.
  WatchdogTest() { restart_pending = false; }
  ~WatchdogTest() override { restart_pending = false; }

  void fail(int kind) { on_webview_process_failed(app, kind, options); }
  // The restarts asked for, once `expected` have come (or a generous deadline has passed) and
  // a late one would have had its time.
  int restarts(int expected) {
    tirvane_test::run_main_until([&] { return backend->restarts() >= expected; });
    // Waiting only until the expected number is reached would miss one restart too many; the pause
    // gives it time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return backend->restarts();
  }
};

TEST_F(WatchdogTest, AFirstCrashIsRecordedAndRestartsTheProgram) {
  fail(kRendererExited);
  // The missing folder is created on the way, and the stamp is the only content, without a
  // newline.
  EXPECT_EQ(tirvane_test::slurp(file), std::to_string(kNow));
  EXPECT_EQ(restarts(1), 1);
  EXPECT_EQ(log.records(), std::vector<std::string>{
                               "[tirvane_lib::webview_watchdog][ERROR] webview_watchdog: the web "
                               "view failed (kind 1); restarting Tirvane"});
}

// The limit counts recent stamps before the new one is added. With stamps 11, 5 and 9 minutes old
// the first is dropped, two remain, and so the restart goes ahead and the file becomes 5, 9, now.
// With 1, 5 and 9 all three count: no restart, and the file is left byte for byte as it was.
TEST_F(WatchdogTest, ThreeRestartsInTenMinutesAreTheLimit) {
  struct Case {
    const char* name;
    std::string file;  // as found
    int kind;
    std::optional<std::string> rewritten;  // none: left as it was, and no restart
  } cases[] = {
      {"1, 5 and 9 minutes old",
       fmt::format("{}\r\n\r\n{}\n+{}\n", kNow - kMin, kNow - 5 * kMin, kNow - 9 * kMin),
       kBrowserExited, std::nullopt},
      {"11, 5 and 9 minutes old",
       fmt::format("{}\n{}\n{}", kNow - 11 * kMin, kNow - 5 * kMin, kNow - 9 * kMin),
       kRendererExited, fmt::format("{}\n{}\n{}", kNow - 5 * kMin, kNow - 9 * kMin, kNow)},
      {"the oldest exactly ten minutes old",
       fmt::format("{}\n{}\n{}", kNow - 600'000, kNow - 2, kNow - 1), kRendererExited,
       fmt::format("{}\n{}\n{}", kNow - 2, kNow - 1, kNow)},
      {"the oldest a millisecond younger",
       fmt::format("{}\n{}\n{}", kNow - 599'999, kNow - 2, kNow - 1), kRendererExited,
       std::nullopt},
      {"three in the future, after the clock was set back",
       fmt::format("{}\n{}\n{}", kNow + 1, kNow + 2, kNow + 3), kRendererExited,
       std::to_string(kNow)},
      {"junk only", "restarted\n\nyesterday\n", kRendererExited, std::to_string(kNow)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A row that restarts leaves the flag set, which would make the next row's failure a mere
    // duplicate.
    restart_pending = false;
    // The backend is shared by all rows and its count keeps growing, so each row is measured from
    // here.
    const int before = backend->restarts();
    tirvane_test::spit(file, c.file);
    fail(c.kind);
    EXPECT_EQ(tirvane_test::slurp(file), c.rewritten.value_or(c.file));
    const int expected = before + (c.rewritten ? 1 : 0);
    EXPECT_EQ(restarts(expected), expected);
    if (!c.rewritten) {
      // The log also spans all rows. The two refused rows use different kinds, so each finds its
      // own message exactly once.
      EXPECT_EQ(log.count(fmt::format(
                    "[ERROR] webview_watchdog: the web view failed (kind {}) but 3 restarts "
                    "already happened in the last 10 minutes; not restarting",
                    c.kind)),
                1u);
    }
  }
}

// The first call sets the flag; the other two stop there, before touching the file, so it still
// holds a single stamp.
TEST_F(WatchdogTest, OneCrashGivesOneRestartHoweverManyEventsItRaises) {
  fail(kRendererExited);
  fail(kBrowserExited);
  fail(kRendererExited);
  EXPECT_EQ(tirvane_test::slurp(file), std::to_string(kNow));
  EXPECT_EQ(restarts(1), 1);
  EXPECT_EQ(log.count("a restart is already under way"), 2u);
}

TEST_F(WatchdogTest, OtherKindsAreOnlyLogged) {
  // Unknown numbers, negative ones included, are treated like an unresponsive renderer.
  for (int kind : {kRendererUnresponsive, 3, -1}) fail(kind);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(restarts(0), 0);
  EXPECT_EQ(log.records(),
            (std::vector<std::string>{
                "[tirvane_lib::webview_watchdog][INFO] webview_watchdog: process failed (kind 2); "
                "the web view recovers on its own",
                "[tirvane_lib::webview_watchdog][INFO] webview_watchdog: process failed (kind 3); "
                "the web view recovers on its own",
                "[tirvane_lib::webview_watchdog][INFO] webview_watchdog: process failed (kind -1); "
                "the web view recovers on its own"}));
}

TEST_F(WatchdogTest, AnUnwritableRecordStillRestartsAndNoFolderDoesNot) {
  // A plain file with the folder's name makes writing the record impossible, and that must not
  // cost the user the restart.
  tirvane_test::spit(dir.path() / "com.tirvane.app", "a file where the folder should be");
  fail(kRendererExited);
  EXPECT_EQ(restarts(1), 1);

  restart_pending = false;
  auto homeless = std::make_shared<shell::App>(shell::Paths{}, backend, shell::Runtime::shared());
  on_webview_process_failed(homeless, kRendererExited, options);
  // Still the one restart from above: without a roaming folder the limit could not be kept, so
  // none is asked for, and the flag stays clear for a later failure.
  EXPECT_EQ(restarts(1), 1);
  EXPECT_FALSE(restart_pending.load());
}

TEST_F(WatchdogTest, WatchesTheWebViewsProcessEvents) {
  fakes::FakeWindow lintel("main");
  // Without a web view there is nothing to watch: install reports failure and logs a warning
  // instead of throwing.
  EXPECT_FALSE(install(lintel, app));
  EXPECT_EQ(log.count("[WARN] webview_watchdog: with_webview failed: the window has no web view"),
            1u);

  lintel.webview = std::make_shared<fakes::FakeWebView>();
  ASSERT_TRUE(install(lintel, app));
  lintel.webview->raise(shell::WebProcessEvent::TerminatedByProgram);
  lintel.webview->raise(shell::WebProcessEvent::Unresponsive);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(log.count("process failed (kind 2); the web view recovers on its own"), 1u);

  // The real clock and the real delay.
  const auto before = std::chrono::steady_clock::now();
  lintel.webview->raise(shell::WebProcessEvent::Crashed);
  ASSERT_TRUE(tirvane_test::run_main_until([&] { return backend->restarts() == 1; }));
  // Only a lower bound is tested, as a busy machine may take longer than the delay.
  EXPECT_GE(std::chrono::steady_clock::now() - before, kRestartDelay);
  const auto stamps = parse_stamps(tirvane_test::slurp(file));
  ASSERT_EQ(stamps.size(), 1u);
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The stamp comes from the real clock this time, so it is only required to be no more than ten
  // seconds old.
  EXPECT_LE(now - stamps[0], 10'000);
}

}  // namespace
}  // namespace tirvane_lib::webview_watchdog
