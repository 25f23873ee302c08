/*
 * Checks when a full-screen window hides the lintel, from one snapshot up to the guard's behaviour
 * over time. First comes the decision over a ForegroundInfo, then the choice of monitor by
 * overlap, then a Guard that gets one detection result per tick and answers Hide, Show or None.
 * The guard shares process-wide flags with the user's own hide and with the show-desktop fix, so
 * the last tests check that a hide by either of them is not undone.
 */
#include "lintel/fullscreen_guard.h"

#include <gtest/gtest.h>

#include "lintel/show_desktop_fix.h"

namespace tirvane_lib {
namespace {

using namespace fullscreen_guard;

// Edges are left, top, right and bottom in one shared desktop space, so the two monitors meet at x
// = 1920.
constexpr Rect kLeft{0, 0, 1920, 1080};
constexpr Rect kRight{1920, 0, 3840, 1080};

// A borderless window covering the lintel's monitor.
ForegroundInfo covering() {
  // The fields left alone here must default to values that do not veto: the unchanged window has
  // to count as full-screen, or the rows expecting false would prove nothing.
  ForegroundInfo info;
  info.present = info.visible = true;
  info.lintel_monitor = info.window_monitor = kLeft;
  info.rect = kLeft;
  return info;
}

// Each row changes a fresh covering window, so no change leaks into the next row and a wrong
// answer points at that row's condition.
TEST(FullscreenTest, DecisionTable) {
  struct Case {
    const char* what;
    void (*change)(ForegroundInfo&);
    bool expected;
  } cases[] = {
      {"borderless and covering", [](ForegroundInfo&) {}, true},
      {"no active window", [](ForegroundInfo& i) { i.present = false; }, false},
      {"the lintel itself", [](ForegroundInfo& i) { i.is_lintel = true; }, false},
      {"minimised or unmapped", [](ForegroundInfo& i) { i.visible = false; }, false},
      {"our own settings window", [](ForegroundInfo& i) { i.own_process = true; }, false},
      {"desktop or dock", [](ForegroundInfo& i) { i.shell_surface = true; }, false},
      {"lintel monitor unknown", [](ForegroundInfo& i) { i.lintel_monitor.reset(); }, false},
      {"on another monitor", [](ForegroundInfo& i) { i.window_monitor = kRight; }, false},
      {"maximised with a title bar", [](ForegroundInfo& i) { i.has_title_bar = true; }, false},
      {"title bar but full-screen state",
       [](ForegroundInfo& i) { i.has_title_bar = i.fullscreen_state = true; }, true},
      {"full-screen state on another monitor",
       [](ForegroundInfo& i) { i.fullscreen_state = true, i.window_monitor = kRight; }, false},
      {"rectangle unreadable", [](ForegroundInfo& i) { i.rect.reset(); }, false},
      {"one pixel short", [](ForegroundInfo& i) { i.rect->bottom = 1079; }, false},
      {"larger than the monitor",
       [](ForegroundInfo& i) {
         // Reaching past all four edges still counts as covering, while the row above fails for a
         // single missing pixel at the bottom.
         i.rect = Rect{-5, -5, 1930, 1090};
       },
       true},
  };
  for (const auto& c : cases) {
    ForegroundInfo info = covering();
    c.change(info);
    EXPECT_EQ(is_fullscreen_in_front(info), c.expected) << c.what;
  }
}

TEST(FullscreenTest, MonitorByLargestOverlap) {
  // The first window has 120 pixels of width left of x = 1920 and 180 right of it, so the right
  // monitor wins; the second has 220 and 80, so the left one does. Without any overlap there is no
  // answer.
  EXPECT_EQ(platform::monitor_of({1800, 0, 2100, 100}, {kLeft, kRight}), kRight);
  EXPECT_EQ(platform::monitor_of({1700, 0, 2000, 100}, {kLeft, kRight}), kLeft);
  EXPECT_EQ(platform::monitor_of({5000, 0, 5100, 100}, {kLeft, kRight}), std::nullopt);
}

struct GuardTest : ::testing::Test {
  void SetUp() override {
    // These flags are globals that outlive the fixture's Guard, so they are reset before a test
    // and again after it.
    user_hidden = guard_hidden = fullscreen_active = false;
    fullscreen_hide_enabled = true;
  }
  void TearDown() override { SetUp(); }
  Action tick(bool detected) {
    return guard.tick([&] { return detected; });
  }
  Guard guard;
};

TEST_F(GuardTest, HidesAtTheSecondTickAndShowsAtTheFirstWithout) {
  EXPECT_EQ(tick(true), Action::None);
  EXPECT_FALSE(fullscreen_app_active());
  EXPECT_EQ(tick(true), Action::Hide);
  EXPECT_TRUE(guard_hidden.load());
  EXPECT_TRUE(fullscreen_app_active());
  EXPECT_EQ(tick(true), Action::None);
  EXPECT_EQ(tick(false), Action::Show);
  EXPECT_FALSE(guard_hidden.load());
  EXPECT_FALSE(fullscreen_app_active());
  EXPECT_EQ(tick(false), Action::None);
  // One tick with and one without: the count starts again.
  EXPECT_EQ(tick(true), Action::None);
  EXPECT_EQ(tick(false), Action::None);
  EXPECT_EQ(tick(true), Action::None);
}

TEST_F(GuardTest, SwitchedOffWhileHidingShowsAtTheNextTick) {
  tick(true);
  tick(true);
  set_fullscreen_hide_enabled(false);
  // The guard takes a callable, not a value, so that it can skip the detection; this one fails the
  // test if it is called at all.
  EXPECT_EQ(guard.tick([] {
    ADD_FAILURE() << "no test while switched off";
    return true;
  }),
            Action::Show);
  EXPECT_FALSE(fullscreen_app_active());
}

TEST_F(GuardTest, AUserHideEndsTheGuardsHideWithoutShowing) {
  tick(true);
  tick(true);
  user_hidden = true;
  // The window is already hidden by the user, so the guard gives up its claim and restarts its
  // count without asking for a Hide or a Show.
  EXPECT_EQ(tick(true), Action::None);
  EXPECT_FALSE(fullscreen_app_active());
  EXPECT_EQ(guard.count(), 0u);
  // The user shows the lintel again after the full-screen app closed: the show-desktop fix
  // must protect it again, which it cannot while guard_hidden is left set.
  user_hidden = false;
  EXPECT_EQ(tick(false), Action::None);
  EXPECT_FALSE(guard_hidden.load());
  EXPECT_TRUE(
      show_desktop_fix::should_undo(shell::WindowChange::Unmapped, user_hidden, guard_hidden));
}

// Either flag alone is enough to leave the hide standing; only with both clear is it undone.
TEST(ShowDesktopFix, UndoesOnlyHidesNobodyAskedFor) {
  for (auto change : {shell::WindowChange::Iconified, shell::WindowChange::Unmapped}) {
    EXPECT_TRUE(show_desktop_fix::should_undo(change, false, false));
    EXPECT_FALSE(show_desktop_fix::should_undo(change, true, false));
    EXPECT_FALSE(show_desktop_fix::should_undo(change, false, true));
    EXPECT_FALSE(show_desktop_fix::should_undo(change, true, true));
  }
}

}  // namespace
}  // namespace tirvane_lib
