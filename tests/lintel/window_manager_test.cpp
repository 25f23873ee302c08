/*
 * Covers where the lintel is placed and how it moves: scale arithmetic, the first position, named
 * positions, snapping after a drag, and the window commands. The calculations are checked as
 * tables of numbers. The Snapper is driven by a clock and timers under the test's control:
 * on_moved() notes a move and schedules a check, and settle() acts only once the moves have
 * stopped. The commands run against a fake window that records what was asked of it.
 */
#include "lintel/window_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/window.h"
#include "lintel/fullscreen_guard.h"
#include "fakes/fake_lintel.h"
#include "shell/scale.h"

namespace tirvane_lib {
namespace {

using window_manager::Placement;

// Values beyond the target type stop at its limit and NaN becomes 0. Truncation goes towards zero,
// so -2.9 gives -2, while rounding takes halves away from zero, so -2.5 gives -3.
TEST(Scale, ConversionsSaturateAndRound) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(shell::to_i32_trunc(std::nan("")), 0);
  EXPECT_EQ(shell::to_i32_trunc(1e12), kMax);
  EXPECT_EQ(shell::to_i32_trunc(-1e12), kMin);
  EXPECT_EQ(shell::to_i32_trunc(-2.9), -2);
  EXPECT_EQ(shell::to_i32_round(2.5), 3);
  EXPECT_EQ(shell::to_i32_round(-2.5), -3);
  EXPECT_EQ(shell::to_u32_sat(-1), 0u);
  EXPECT_EQ(shell::to_u32_sat(1e20), std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(shell::add_sat(kMax, 1), kMax);
  EXPECT_EQ(shell::add_sat(kMin, -1), kMin);
}

// The scale is the resolution divided by 96, kept between 1 and 4: 120 / 96 = 1.25, 72 would give
// 0.75 and is raised to 1, and 1000 would give more than 10 and is cut to 4.
TEST(Scale, FromFontResolution) {
  struct Case {
    double dpi, scale;
  } cases[] = {{96, 1}, {120, 1.25}, {144, 1.5}, {192, 2}, {0, 1}, {72, 1}, {1000, 4}};
  for (auto c : cases) EXPECT_EQ(shell::scale_from_dpi(c.dpi), c.scale) << c.dpi;
  EXPECT_EQ(shell::shortest(1.0), "1");
  EXPECT_EQ(shell::shortest(1.25), "1.25");
  EXPECT_EQ(shell::shortest(1.5), "1.5");
}

// The bar is 820 × scale wide and gets half of the space left over: for 2560 at 1.5 that is 1230,
// and (2560 - 1230) / 2 = 665. When no space is left, x is 0 and not negative.
TEST(Placement, CentresTheBar) {
  struct Case {
    std::uint32_t width;
    double scale;
    Placement expected;
  } cases[] = {
      {1920, 1.25, {1025, 447}},
      {2560, 1.5, {1230, 665}},
      {1920, 1, {820, 550}},
      {600, 1, {820, 0}},  // narrower than the bar
  };
  for (auto c : cases) EXPECT_EQ(window_manager::initial_placement(c.width, c.scale), c.expected);
}

// Names are case-sensitive, and one that is not known centres the bar: (1920 - 820) / 2 = 550.
// Only centring stops at 0; on a narrow monitor top-right keeps the right edges together, so 600 -
// 820 gives -220.
TEST(Placement, PositionsByName) {
  struct Case {
    const char* name;
    std::uint32_t monitor, bar;
    std::int32_t x;
  } cases[] = {
      {"top-left", 1920, 820, 0}, {"top-right", 1920, 820, 1100}, {"TOP-LEFT", 1920, 820, 550},
      {"", 1921, 820, 550},       {"top-right", 600, 820, -220},  {"centre", 600, 820, 0},
  };
  for (auto c : cases) {
    EXPECT_EQ(window_manager::position_x(c.name, c.monitor, c.bar), c.x) << c.name;
  }
}

TEST(Snapping, PointsAndTargets) {
  // Both edges, the centre, and a point 70 × scale in from each edge. At 1.5 on 2880 the bar is
  // 1230 wide, so the right edge is 1650 and the inner points are 105 and 1545.
  EXPECT_EQ(window_manager::snap_points(1920, 1), (std::array<double, 5>{0, 70, 550, 1030, 1100}));
  EXPECT_EQ(window_manager::snap_points(2880, 1.5),
            (std::array<double, 5>{0, 105, 825, 1545, 1650}));
  struct Case {
    std::int32_t x;
    double width, scale;
    std::int32_t target;
  } cases[] = {
      {200, 1920, 1, 70},      {300, 1920, 1, 300},   {70, 1920, 1, 70},
      {1400, 2880, 1.5, 1545}, {35, 1920, 1, 0},  // halfway between 0 and 70: the earlier point
      {1065, 1920, 1, 1030},                      // halfway between 1030 and 1100
      {-50, 1920, 1, 0},       {1259, 1920, 1, 1100}, {1260, 1920, 1, 1260},
  };
  // The nearest point wins only within a limited reach. At scale 1, 1259 is 159 from 1100 and
  // snaps, but 1260 is 160 away and stays; 300 is 230 from the nearest point and stays too.
  for (auto c : cases) {
    EXPECT_EQ(window_manager::snap_target(c.x, c.width, c.scale), c.target) << c.x;
  }
}

// Timers that run when the test says, against a clock the test sets.
struct ManualTime {
  std::int64_t now = 1'000'000;
  std::vector<std::pair<std::int64_t, std::function<void()>>> due;

  window_manager::Clock clock() {
    return [this] { return now; };
  }
  window_manager::Timer timer() {
    return [this](std::chrono::milliseconds delay, std::function<void()> fn) {
      due.emplace_back(now + delay.count(), std::move(fn));
    };
  }
  // Sets the clock first, so that a timer reads the time it runs at, then runs whatever is due, in
  // the order it was added.
  void advance_to(std::int64_t t) {
    now = t;
    for (auto it = due.begin(); it != due.end();) {
      if (it->first <= now) {
        // Taken out of the list before it runs, so it runs once. A callback must not schedule
        // another timer from here: growing the vector would invalidate the iterator.
        auto fn = std::move(it->second);
        it = due.erase(it);
        fn();
      } else {
        ++it;
      }
    }
  }
};

struct SnapperTest : ::testing::Test {
  std::pair<std::shared_ptr<fakes::LintelApp>, shell::AppHandle> made = fakes::LintelApp::make();
  fakes::LintelApp& backend = *made.first;
  ManualTime time;
  // Declared after time, because the clock and timer it is given point into that object.
  window_manager::Snapper snapper{made.second, time.clock(), time.timer()};
};

// Counted from the first move, the second comes at 100. At 180 the first check finds a move only
// 80 ms old and leaves it alone; at 280 the second check snaps 200 to 70. Both moves together give
// one event.
TEST_F(SnapperTest, OnlyTheLastOfTwoMovesActs) {
  backend.lintel->position = shell::Point{200, 0};
  snapper.on_moved();
  time.advance_to(time.now + 100);
  snapper.on_moved();
  time.advance_to(time.now + 80);  // the first check: a move 80 ms old
  EXPECT_TRUE(backend.lintel->moves.empty());
  EXPECT_TRUE(backend.events().empty());
  time.advance_to(time.now + 100);  // 180 ms after the second move
  EXPECT_EQ(backend.lintel->moves, (std::vector<shell::Point>{{70, 0}}));
  EXPECT_EQ(backend.events(), std::vector<std::string>{"lintel-moved"});
}

TEST_F(SnapperTest, OnAPointItStaysAndStillTellsThePages) {
  backend.lintel->position = shell::Point{70, 0};
  snapper.on_moved();
  time.advance_to(time.now + 180);
  EXPECT_TRUE(backend.lintel->moves.empty());
  EXPECT_EQ(backend.events(), std::vector<std::string>{"lintel-moved"});
}

// settle() is called directly, which bypasses the timers. Each call meets one obstacle: a last
// move that lies in the future, no position, then no monitor. None of them may move the window or
// send an event.
TEST_F(SnapperTest, EndsSilentlyOnAClockStepBackOrUnreadableGeometry) {
  snapper.on_moved();
  time.now -= 10'000;  // the clock stepped back: the check runs but must not act
  snapper.settle();
  backend.lintel->position.reset();
  time.now += 20'000;
  snapper.settle();
  backend.lintel->position = shell::Point{200, 0};
  backend.lintel->monitor.reset();
  snapper.settle();
  EXPECT_TRUE(backend.lintel->moves.empty());
  EXPECT_TRUE(backend.events().empty());
}

TEST(WindowCommands, ActOnTheLintel) {
  auto [backend, app] = fakes::LintelApp::make();
  auto& lintel = *backend->lintel;
  commands::set_window_position(app, "top-right");
  lintel.size.reset();  // falls back to 820 × scale
  lintel.monitor = shell::Monitor{{0, 0}, {2880, 1620}, 1.5};
  commands::set_window_position(app, "top-right");
  // First 1920 - 820 = 1100. With the size unreadable and a scale of 1.5 the width is taken as
  // 1230, and 2880 - 1230 = 1650.
  EXPECT_EQ(lintel.moves, (std::vector<shell::Point>{{1100, 0}, {1650, 0}}));

  // The largest 32-bit width reaches the window unchanged; the command does not limit it.
  commands::resize_window(app, 4'294'967'295u, 40);
  EXPECT_EQ(lintel.sizes, (std::vector<shell::Size>{{4'294'967'295u, 40}}));
  commands::start_dragging(app);
  EXPECT_EQ(lintel.drags, 1);

  // A process-wide flag, cleared before so that the command is what sets it, and again afterwards
  // for later tests.
  fullscreen_guard::user_hidden = false;
  commands::hide_window(app);
  EXPECT_TRUE(fullscreen_guard::user_hidden.load());
  EXPECT_FALSE(lintel.visible);
  fullscreen_guard::user_hidden = false;

  commands::quit_app(app);
  EXPECT_EQ(backend->exits, std::vector<int>{0});
}

TEST(WindowCommands, WithoutTheWindowDoNothing) {
  auto [backend, app] = fakes::LintelApp::make();
  // The application no longer finds the window, but the fake object still exists, so its records
  // can show that no command reached it.
  backend->has_window = false;
  commands::set_window_position(app, "top-left");
  commands::resize_window(app, 10, 10);
  commands::start_dragging(app);
  mouse_hook::set_hit_rect(app, 0, 0, 10, 10);
  EXPECT_TRUE(backend->lintel->moves.empty());
  EXPECT_TRUE(backend->lintel->sizes.empty());
  EXPECT_TRUE(backend->events().empty());
}

}  // namespace
}  // namespace tirvane_lib
