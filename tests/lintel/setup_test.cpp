/*
 * Runs the start-up sequence over a fake application and checks what it does to the window, which
 * steps it starts, and how it ends when something fails. Window preparation comes first, then the
 * named steps in order, then the closing log record. The real list of steps is kept but its start
 * functions are replaced, so names, order and failure classes are the program's own while no real
 * service runs. A failure is logged and passed over, returned as an error, or thrown as a Panic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_lintel.h"
#include "lib.h"
#include "lintel/fullscreen_guard.h"
#include "log/log.h"
#include "shell/panic.h"
#include "support.h"

namespace tirvane_lib {
namespace {

// The program's own steps, in its order and with its failure classes, each only recording that
// it was started; `failing` names the one that cannot start, which fails as `failing_start` does
// where that is set (a real start over a backend that cannot open), else with "no <name>".
struct RecordedSteps {
  std::vector<std::string> started;
  std::string failing;
  std::function<Result<void>(const shell::AppHandle&)> failing_start;

  // Only the start function of each step is swapped. The replacements capture this, so the
  // RecordedSteps object must outlive the list it returns.
  std::vector<StartStep> steps() {
    auto steps = start_steps();
    for (auto& step : steps) {
      // The name is copied into the closure as a string, so it does not depend on the step that is
      // being changed.
      step.start = [this, name = std::string(step.name)](const shell::AppHandle& app,
                                                         std::uint64_t) {
        // Recorded before the failure is decided, so the step that fails is itself part of
        // started.
        started.push_back(name);
        if (name != failing) return Result<void>();
        if (failing_start) return failing_start(app);
        return Result<void>(fail("no " + name));
      };
    }
    return steps;
  }
};

// The expected order, written out by hand rather than taken from start_steps(), so that a step
// added, dropped or moved there fails the tests until this list is changed too.
constexpr const char* kAllSteps[] = {
    "webview-watchdog", "fullscreen-guard", "mouse-hook",     "global-hotkey",
    "launch-at-login-repair", "legacy-cleanup", "device-watcher", "activity-server",
    "codex-usage", "gcal-scheduler", "window-events", "file-drop", "tray"};

TEST(SetupApp, RunsEveryStepInOrderAndLogsTheRecords) {
  tirvane_test::LogCapture log;
  auto [backend, app] = fakes::LintelApp::make();
  backend->lintel->monitor = shell::Monitor{{0, 0}, {1920, 1080}, 1.25};
  RecordedSteps recorded;

  ASSERT_TRUE(setup_app_with(app, recorded.steps()));

  EXPECT_EQ(recorded.started, std::vector<std::string>(std::begin(kAllSteps), std::end(kAllSteps)));
  // At scale 1.25 the bar is 820 × 1.25 = 1025 pixels wide; (1920 - 1025) / 2 = 447.5, cut to 447.
  EXPECT_EQ(backend->lintel->moves, (std::vector<shell::Point>{{447, 0}}));
  EXPECT_GE(backend->lintel->keep_above, 1);
  // The lintel must begin by letting the pointer through, and start-up sets this exactly once.
  EXPECT_EQ(backend->lintel->click_through, std::vector<bool>{true});
  const auto& view = *backend->lintel->webview;
  EXPECT_FALSE(view.dev_tools || view.menus || view.keys);
  // The whole log is compared, so an extra record fails the test as much as a missing one, and the
  // completion record must come last.
  EXPECT_EQ(log.records(), (std::vector<std::string>{
                              "[tirvane_lib][INFO] Tirvane starting up",
                              "[tirvane_lib][INFO] Monitor: 1920x1080 @ 1.25x scale",
                              "[tirvane_lib][INFO] Window positioned at x=447",
                              "[tirvane_lib::show_desktop_fix][INFO] show_desktop_fix: subclass "
                              "installed on HWND HWND(0x4a00003)",
                              "[tirvane_lib][INFO] Tirvane setup complete",
                          }));
}

// How start-up ends for the caller: it succeeds despite the failure, returns the error, or throws
// Panic.
enum class Outcome { GoesOn, Fails, Panics };

// Rows with an empty failing_step break the window or its surroundings through arrange; the others
// leave those intact and make one recorded step fail.
TEST(SetupApp, EachStepFailsInItsOwnClass) {
  struct Case {
    const char* name;
    void (*arrange)(fakes::LintelApp&);
    const char* failing_step;
    Outcome outcome;
    std::string text;           // the error or the panic message
    // Zero means that start-up ended while preparing the window, before any step. For the mouse
    // hook it is 3: the watchdog and the full-screen guard start first, then the hook itself.
    // Where start-up goes on it is the full 13.
    std::size_t steps_started;  // of kAllSteps, the failing one included
    // The failing step's real start, which says itself why it did not, and that record.
    Result<void> (*real_start)(const shell::AppHandle&) = nullptr;
    const char* record = nullptr;
  } cases[] = {
      {"no lintel window", [](fakes::LintelApp& b) { b.has_window = false; }, "", Outcome::Panics,
       "the lintel window main does not exist", 0},
      {"no primary monitor", [](fakes::LintelApp& b) { b.lintel->monitor.reset(); }, "",
       Outcome::GoesOn, "", 13},
      // The hardening and the watchdog log that they could not reach the web view.
      {"no web view", [](fakes::LintelApp& b) { b.lintel->webview.reset(); }, "", Outcome::GoesOn,
       "", 13},
      {"placement refused", [](fakes::LintelApp& b) { b.lintel->refuse = "position"; }, "",
       Outcome::Fails, "cannot move", 0},
      {"always on top refused", [](fakes::LintelApp& b) { b.lintel->refuse = "above"; }, "",
       Outcome::Fails, "cannot stay above", 0},
      {"click-through refused", [](fakes::LintelApp& b) { b.lintel->refuse = "click-through"; }, "",
       Outcome::Fails, "cannot pass the pointer", 0},
      {"no native handle", [](fakes::LintelApp& b) { b.lintel->handle.reset(); }, "",
       Outcome::Panics, "window handle was not available", 0},
      {"watchdog", [](fakes::LintelApp&) {}, "webview-watchdog", Outcome::GoesOn, "", 13},
      // The guard logs its own failure to start and the program runs on without it.
      {"full-screen guard", [](fakes::LintelApp&) {}, "fullscreen-guard", Outcome::GoesOn, "", 13,
       [](const shell::AppHandle& app) { return fullscreen_guard::start(app, fail("no display")); },
       "[tirvane_lib::fullscreen_guard][WARN] fullscreen_guard: could not start the watcher "
       "thread: no display"},
      {"mouse hook", [](fakes::LintelApp&) {}, "mouse-hook", Outcome::Panics, "no mouse-hook", 3},
      {"hotkeys", [](fakes::LintelApp&) {}, "global-hotkey", Outcome::Panics, "no global-hotkey",
       4},
      {"legacy clean-up", [](fakes::LintelApp&) {}, "legacy-cleanup", Outcome::Panics,
       "failed to spawn the legacy clean-up thread: no legacy-cleanup", 6},
      {"device watcher", [](fakes::LintelApp&) {}, "device-watcher", Outcome::GoesOn, "", 13},
      {"activity server", [](fakes::LintelApp&) {}, "activity-server", Outcome::GoesOn, "", 13},
      {"Codex watcher", [](fakes::LintelApp&) {}, "codex-usage", Outcome::GoesOn, "", 13},
      {"calendar scheduler", [](fakes::LintelApp&) {}, "gcal-scheduler", Outcome::GoesOn, "", 13},
      {"file drop", [](fakes::LintelApp&) {}, "file-drop", Outcome::GoesOn, "", 13},
      // A tray that cannot be built stops start-up; everything before it has started.
      {"tray", [](fakes::LintelApp&) {}, "tray", Outcome::Fails, "no tray", 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tirvane_test::LogCapture log;
    // A new application and a new log for each row, so that neither broken parts nor records carry
    // over.
    auto [backend, app] = fakes::LintelApp::make();
    c.arrange(*backend);
    RecordedSteps recorded;
    // An empty name matches no step, so all the recorded steps succeed in the rows that break
    // something else.
    recorded.failing = c.failing_step;
    if (c.real_start) recorded.failing_start = c.real_start;

    // When a Panic is thrown the assignment never happens, so result is looked at only in the two
    // cases that return normally.
    Result<void> result;
    std::string panicked;
    try {
      result = setup_app_with(app, recorded.steps());
    } catch (const Panic& e) {
      panicked = e.what();
    }

    switch (c.outcome) {
      case Outcome::GoesOn:
        EXPECT_TRUE(result) << result.error();
        EXPECT_EQ(panicked, "");
        break;
      case Outcome::Fails:
        // The error text has to match exactly; a step that Fails passes its own message on
        // unchanged, as "no tray" shows.
        EXPECT_EQ(result, Result<void>(fail(c.text)));
        EXPECT_EQ(panicked, "");
        break;
      case Outcome::Panics:
        // A panic text may add to the step's error: the legacy clean-up puts its own words before
        // "no legacy-cleanup".
        EXPECT_EQ(panicked, c.text);
        break;
    }
    // Comparing with a prefix of kAllSteps proves both that the earlier steps ran in order and
    // that nothing started after the one that stopped start-up.
    EXPECT_EQ(recorded.started, std::vector<std::string>(std::begin(kAllSteps),
                                                         std::begin(kAllSteps) + c.steps_started));
    const auto lines = log.records();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[tirvane_lib][INFO] Tirvane starting up");
    // Checked in both directions: the completion record must close the log when start-up goes on,
    // and must not when it fails or panics.
    EXPECT_EQ(lines.back() == "[tirvane_lib][INFO] Tirvane setup complete",
              c.outcome == Outcome::GoesOn);
    // Searched for anywhere in the log, since later steps and the completion record follow it.
    if (c.record) {
      EXPECT_NE(std::ranges::find(lines, c.record), lines.end()) << c.record;
    }
  }
}

}  // namespace
}  // namespace tirvane_lib
