/*
 * Checks where the control centre is placed and how its window lives, from opening through the
 * page's ready signal to closing. Opening posts the building to the main loop, which the tests run
 * by hand, so nothing is built until they do. The window stays hidden until its own page reports
 * ready or the grace period ends. A process-wide creating flag keeps two opens from building
 * twice, and each test has to start with it cleared.
 */
#include "commands/control_center.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fakes/fake_app.h"
#include "features.h"
#include "support.h"

namespace tirvane_lib::commands {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

// Works in logical pixels. In the full HD row x is (1920 - 680) / 2 = 620. In the 600 tall row the
// window is 500 high, and y = 92 leaves 8 pixels below it. Negative results become 0: (600 - 680)
// / 2 would be -40.
TEST(ControlCenterPosition, CentredAndAtMost215BelowTheTop) {
  struct Case {
    const char* name;
    shell::Monitor primary;
    Result<shell::Size> outer;
    double window_scale;
    LogicalPoint expected;
  } cases[] = {
      {"full HD", {{0, 0}, {1920, 1080}, 1.0}, shell::Size{680, 500}, 1.0, {620, 215}},
      {"600 logical tall", {{0, 0}, {2400, 1200}, 2.0}, shell::Size{1360, 1000}, 2.0, {260, 92}},
      {"taller than the screen", {{0, 0}, {1024, 400}, 1.0}, shell::Size{680, 500}, 1.0, {172, 0}},
      {"wider than the screen", {{0, 0}, {600, 1080}, 1.0}, shell::Size{680, 500}, 1.0, {0, 215}},
      {"size unknown", {{0, 0}, {1920, 1080}, 1.0}, fail("unreadable"), 1.0, {620, 215}},
      {"size empty", {{0, 0}, {1920, 1080}, 1.0}, shell::Size{0, 500}, 1.0, {620, 215}},
      {"no window scale", {{0, 0}, {2880, 1620}, 1.5}, shell::Size{1020, 750}, 0.0, {620, 215}},
      {"fractional scale", {{0, 0}, {2560, 1440}, 1.25}, shell::Size{850, 625}, 1.25, {684, 215}},
  };
  // The unknown and empty sizes still give x = 620, which is the place for a 680 wide window; a
  // width of 0 taken as it is would give 960. With a window scale of 0, the expected 620 agrees
  // with dividing 1020 by the monitor's 1.5.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(control_center_position(c.primary, c.outer, c.window_scale), c.expected);
  }
}

// The control centre's life over a recording application, with the main loop run by the test.
struct ControlCenterTest : ::testing::Test {
  fakes::FakeApp fake;
  std::shared_ptr<fakes::FakeWindow> lintel = fake.backend->add_window("main");
  tirvane_test::LogCapture log;

  ControlCenterTest() {
    // The flag outlives each test, so one left set would make the next open do nothing.
    control_center_creating = false;
    lintel->visible = true;
  }
  // A grace period still running finds no window of this test's.
  ~ControlCenterTest() override { close_control_center(fake.app); }

  // Null instead of an out-of-range access, so a test can assert that no window was built.
  std::shared_ptr<fakes::FakeWindow> built(std::size_t i) {
    const auto all = fake.backend->built();
    return i < all.size() ? all[i] : nullptr;
  }
  // Opens and lets the posted building run.
  std::shared_ptr<fakes::FakeWindow> open(std::chrono::milliseconds grace = 10s) {
    // Counting before the open picks out the window this call adds. The result is null when the
    // build fails.
    const std::size_t before = fake.backend->built().size();
    open_control_center(fake.app, grace);
    tirvane_test::run_main_pending();
    return built(before);
  }
  // Sends a command as if from the named window's page and reads the reply without waiting. A
  // handler that has not answered by then shows up as a rejection, not as a hang.
  fakes::Answer command(const char* name, const char* window) {
    auto call = fake.request(name, Json::object(), window);
    EXPECT_TRUE(invoke_handler(call.request));
    return call.reply->answer().value_or(fakes::Answer::rejected("no answer"));
  }
};

TEST_F(ControlCenterTest, TwoQuickOpensBuildOneHardenedHiddenWindow) {
  open_control_center(fake.app);
  // The main loop has not run between the two calls, so no window exists yet and only the creating
  // flag can stop the second build.
  open_control_center(fake.app);  // the first is still building
  tirvane_test::run_main_pending();

  ASSERT_EQ(fake.backend->built().size(), 1u);
  auto window = built(0);
  EXPECT_EQ(window->label(), "control-center");
  EXPECT_FALSE(window->visible);
  EXPECT_FALSE(window->webview->dev_tools || window->webview->menus || window->webview->keys);
  EXPECT_FALSE(control_center_creating.load());
  EXPECT_TRUE(window->calls.empty());
}

TEST_F(ControlCenterTest, ReadyPlacesShowsAndFocusesItOnceAndOnlyFromItsOwnPage) {
  auto window = open();
  ASSERT_TRUE(window);

  // A ready signal from another window is answered normally but has no effect.
  EXPECT_EQ(command("control_center_ready", "main"), fakes::Answer::resolved(nullptr));
  EXPECT_TRUE(window->calls.empty());
  EXPECT_EQ(command("control_center_ready", "control-center"), fakes::Answer::resolved(nullptr));
  EXPECT_EQ(window->calls, (Calls{"move 620,215", "show", "focus"}));
  EXPECT_EQ(command("control_center_ready", "control-center"), fakes::Answer::resolved(nullptr));
  EXPECT_EQ(window->calls.size(), 3u);  // already shown: nothing more

  EXPECT_EQ(command("control_center_ready", "gone"),
            fakes::Answer::rejected("the command did not come from a window's web view"));
}

TEST_F(ControlCenterTest, PlacedAtTheWindowsScaleInPhysicalPixels) {
  lintel->monitor = shell::Monitor{{0, 0}, {3840, 2160}, 2.0};
  auto window = open();
  // The size and scale are set after the build and still count, because the placing happens on the
  // ready signal. Logical 620,215 at scale 2 is 1240,430.
  window->size = shell::Size{1360, 1000};
  window->scale = 2.0;
  command("control_center_ready", "control-center");
  EXPECT_EQ(window->calls, (Calls{"move 1240,430", "show", "focus"}));
}

TEST_F(ControlCenterTest, WithoutTheLintelOrItsMonitorTheShellCentresIt) {
  for (bool without_window : {true, false}) {
    SCOPED_TRACE(without_window ? "no lintel window" : "no primary monitor");
    fakes::FakeApp other;
    // Each round uses an application of its own, but the flag is shared between them.
    control_center_creating = false;
    if (!without_window) other.backend->add_window("main")->monitor.reset();
    open_control_center(other.app);
    tirvane_test::run_main_pending();
    auto window = other.backend->built().at(0);
    auto call = other.request("control_center_ready", Json::object(), "control-center");
    ASSERT_TRUE(invoke_handler(call.request));
    EXPECT_EQ(window->calls, (Calls{"center", "show", "focus"}));
    close_control_center(other.app);
  }
}

TEST_F(ControlCenterTest, APageThatNeverSaysReadyIsShownAfterTheGracePeriod) {
  auto window = open(20ms);
  // Runs the main loop until the 20 ms are over; no ready signal is ever sent.
  ASSERT_TRUE(tirvane_test::run_main_until([&] { return window->visible; }));
  EXPECT_EQ(window->calls, (Calls{"move 620,215", "show", "focus"}));
  EXPECT_EQ(log.count("[tirvane_lib::commands::window][WARN] control center never signalled "
                      "ready; showing it anyway"),
            1u);
}

TEST_F(ControlCenterTest, TheGracePeriodLeavesAReadyOrClosedWindowAlone) {
  auto ready = open(20ms);
  command("control_center_ready", "control-center");
  command("close_control_center", "control-center");
  // The new window has the same label as the closed one. The first timer ends during the sleep and
  // must not mistake this window for its own.
  auto fresh = open(1h);  // a new window that has not said it is ready
  std::this_thread::sleep_for(60ms);
  tirvane_test::run_main_pending();

  EXPECT_EQ(ready->calls, (Calls{"move 620,215", "show", "focus", "close"}));
  EXPECT_TRUE(fresh->calls.empty());
  EXPECT_FALSE(fresh->visible);
  EXPECT_EQ(log.count("never signalled ready"), 0u);
}

TEST_F(ControlCenterTest, OpeningAnExistingWindowRestoresItInPlace) {
  auto window = open();
  command("control_center_ready", "control-center");
  window->calls.clear();

  EXPECT_EQ(command("open_control_center", "main"), fakes::Answer::resolved(nullptr));
  tirvane_test::run_main_pending();
  // No move: a window that is already placed stays where the user left it.
  EXPECT_EQ(window->calls, (Calls{"unminimize", "show", "focus"}));
  EXPECT_EQ(fake.backend->built().size(), 1u);
}

TEST_F(ControlCenterTest, AfterCloseTheNextOpenBuildsAFreshWindowThatWaitsForItsPage) {
  auto first = open();
  command("control_center_ready", "control-center");
  EXPECT_EQ(command("close_control_center", "control-center"), fakes::Answer::resolved(nullptr));
  EXPECT_EQ(fake.app->window("control-center"), nullptr);
  // Closing with no window open is answered as a success too.
  EXPECT_EQ(command("close_control_center", "control-center"), fakes::Answer::resolved(nullptr));

  auto second = open();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_FALSE(second->visible);
  // The ready state must not carry over from the first window, or this signal would be taken for a
  // repeat and show nothing.
  command("control_center_ready", "control-center");
  EXPECT_EQ(second->calls, (Calls{"move 620,215", "show", "focus"}));
}

TEST_F(ControlCenterTest, AFailedBuildIsLoggedAndTheNextOpenTriesAgain) {
  fake.backend->refuse_windows = "no display";
  EXPECT_EQ(open(), nullptr);
  // A flag left set after the failure would block every later open.
  EXPECT_FALSE(control_center_creating.load());
  EXPECT_EQ(log.records(),
            (Calls{"[tirvane_lib::commands::window][WARN] couldn't create the control center "
                   "window: no display"}));

  fake.backend->refuse_windows.clear();
  EXPECT_NE(open(), nullptr);
}

}  // namespace
}  // namespace tirvane_lib::commands
