#include "lintel/mouse_hook.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fakes/fake_lintel.h"

namespace tirvane_lib {
namespace {

using fakes::ScriptedPointer;
using mouse_hook::HitRect;
constexpr auto kMax = std::numeric_limits<std::int32_t>::max();

TEST(HitRect, ToScreen) {
  struct Case {
    double x, y, w, h, scale;
    shell::Point origin;
    HitRect expected;
  } cases[] = {
      {250, 0, 320, 42, 1.5, {340, 0}, {715, 0, 480, 63}},
      {std::nan(""), 0, 10, std::nan(""), 1, {5, 5}, {5, 5, 10, 0}},
      {1e12, 0, 1e12, 1, 1, {100, 0}, {kMax, 0, kMax, 1}},  // saturated, also after the add
      {-20, 0, 10, 10, 1.25, {100, 0}, {75, 0, 12, 12}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mouse_hook::to_screen(c.x, c.y, c.w, c.h, c.scale, c.origin), c.expected);
  }
}

TEST(HitRect, ContainsHalfOpen) {
  const HitRect rect{10, 20, 30, 40};
  struct Case {
    shell::Point p;
    bool inside;
  } cases[] = {{{10, 20}, true},  {{39, 59}, true}, {{40, 20}, false},
               {{10, 60}, false}, {{9, 30}, false}, {{20, 19}, false}};
  for (auto c : cases) EXPECT_EQ(rect.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
  EXPECT_FALSE((HitRect{0, 0, 0, 10}.contains({0, 0})));
  EXPECT_FALSE((HitRect{0, 0, 10, -1}.contains({0, 0})));
  // The far edge lies beyond 32 bits: still inside, no overflow.
  EXPECT_TRUE((HitRect{kMax - 5, 0, kMax, 10}.contains({kMax, 5})));
}

TEST(HitRect, HoldGrowsWithTheDistanceToTheEdge) {
  using namespace std::chrono_literals;
  const HitRect rect{800, 0, 320, 42};  // 800..1119 × 0..41
  struct Case {
    shell::Point p;
    std::chrono::milliseconds hold;
  } cases[] = {
      {{799, 10}, 0ms},  // one step from entering
      {{1119 + 80, 10}, 10ms}, {{900, 41 + 400}, 50ms},
      {{0, 700}, 100ms},    // the longer axis counts
      {{-kMax, 0}, 250ms},  // capped, no overflow
      {{960, 20}, 2ms},     // inside: the nearest edge, to leave
      {{800, 20}, 0ms},
  };
  for (auto c : cases) EXPECT_EQ(mouse_hook::hold_for(rect, c.p), c.hold) << c.p.x << "," << c.p.y;
  EXPECT_EQ(mouse_hook::hold_for({}, {0, 0}), 250ms);  // nothing to cross yet
}

struct HoverTest : ::testing::Test {
  std::pair<std::shared_ptr<fakes::LintelApp>, shell::AppHandle> made = fakes::LintelApp::make();
  fakes::LintelApp& backend = *made.first;
  fakes::FakeLintel& lintel = *backend.lintel;
  mouse_hook::Hover hover{made.second};
};

TEST_F(HoverTest, NothingHappensBeforeTheFirstRectangle) {
  hover.pointer_moved({0, 0});
  hover.pointer_moved({500, 10});
  EXPECT_TRUE(backend.events().empty());
  EXPECT_TRUE(lintel.click_through.empty());
}

TEST_F(HoverTest, EachCrossingIsOneChangeAndOneEvent) {
  lintel.position = shell::Point{550, 0};
  lintel.cursor = shell::Point{0, 500};
  hover.set_hit_rect(250, 0, 320, 42);  // screen 800..1120 × 0..42
  hover.pointer_moved({900, 10});
  hover.pointer_moved({901, 11});
  hover.pointer_moved({1120, 10});
  hover.pointer_moved({1500, 10});
  EXPECT_EQ(backend.events(), (std::vector<std::string>{"lintel-enter", "lintel-leave"}));
  EXPECT_EQ(lintel.click_through, (std::vector<bool>{false, true}));
}

TEST_F(HoverTest, ANewRectangleRetestsTheRestingPointer) {
  lintel.cursor = shell::Point{100, 10};
  hover.set_hit_rect(0, 0, 320, 42);
  hover.set_hit_rect(0, 0, 320, 42);  // the same again: no second event
  EXPECT_EQ(backend.events(), std::vector<std::string>{"lintel-enter"});
  hover.set_hit_rect(0, 0, 0, 0);
  EXPECT_EQ(backend.events(), (std::vector<std::string>{"lintel-enter", "lintel-leave"}));
  EXPECT_EQ(lintel.click_through, (std::vector<bool>{false, true}));
  EXPECT_FALSE(hover.inside());
  // A pointer move reported before the shrink is judged against the new rectangle.
  EXPECT_FALSE(hover.would_change({100, 10}));
  hover.pointer_moved({100, 10});
  EXPECT_EQ(backend.events().size(), 2u);
}

TEST_F(HoverTest, TheWindowTakesThePointerOverTheRectangle) {
  lintel.scale = 1.5;
  lintel.position = shell::Point{550, 0};
  hover.set_hit_rect(250, 0, 320, 42);
  lintel.position.reset();  // relative to the window: its position is not needed
  hover.set_hit_rect(10, 2, 20, 4);
  EXPECT_EQ(lintel.pointer_areas, (std::vector<shell::Area>{{375, 0, 480, 63}, {15, 3, 30, 6}}));
}

// Warps and absolute XTest moves give no raw motion; the window's own crossings of its pointer
// area carry them, into the same hover state as the pointer thread's reports.
TEST_F(HoverTest, TheWindowsCrossingsAloneDriveTheHover) {
  ASSERT_TRUE(mouse_hook::start(made.second, fail("no XInput 2.1")));
  ASSERT_TRUE(lintel.pointer);
  auto shared = made.second->state<mouse_hook::Hover>();
  lintel.cursor = shell::Point{900, 900};
  shared->set_hit_rect(0, 0, 100, 20);
  lintel.pointer({50, 10});  // entered by a warp
  lintel.pointer({60, 12});  // moved within: no change
  lintel.pointer({50, 25});  // left through the bottom edge
  EXPECT_EQ(backend.events(), (std::vector<std::string>{"lintel-enter", "lintel-leave"}));
  // Click-through at start, clickable inside, click-through again.
  EXPECT_EQ(lintel.click_through, (std::vector<bool>{true, false, true}));
  // The hover state outlives no app: a late crossing after the state is gone does nothing.
  auto handler = lintel.pointer;
  made.second.reset();
  shared.reset();
  handler({50, 10});
}

TEST_F(HoverTest, UnreadableWindowKeepsTheOldRectangle) {
  lintel.cursor = shell::Point{5, 5};
  hover.set_hit_rect(0, 0, 10, 10);
  lintel.position.reset();
  hover.set_hit_rect(100, 100, 10, 10);  // ignored: the position cannot be read
  EXPECT_EQ(backend.events(), std::vector<std::string>{"lintel-enter"});
  EXPECT_TRUE(hover.inside());
  EXPECT_FALSE(hover.would_change({5, 5}));
}

TEST_F(HoverTest, WithoutAPointerPositionTheRectangleIsStoredOnly) {
  hover.set_hit_rect(0, 0, 10, 10);
  EXPECT_TRUE(backend.events().empty());
  EXPECT_TRUE(hover.would_change({5, 5}));
}

TEST_F(HoverTest, ThePointerThreadOnlyReportsMovesThatMayCross) {
  lintel.cursor = shell::Point{-1, -1};
  hover.set_hit_rect(0, 0, 100, 20);
  ScriptedPointer pointer({{500, 500}, {50, 10}, {60, 10}, {70, 10}, {500, 10}, {600, 10}});
  hover.follow(pointer);
  EXPECT_EQ(backend.events(), (std::vector<std::string>{"lintel-enter", "lintel-leave"}));
  EXPECT_EQ(lintel.click_through, (std::vector<bool>{false, true}));
  // Each answer sets the next one's hold: none at first, long while far, short near the edge.
  using namespace std::chrono_literals;
  EXPECT_EQ(pointer.holds,
            (std::vector<std::chrono::milliseconds>{0ms, 60ms, 1ms, 1ms, 1ms, 50ms, 62ms}));
}

}  // namespace
}  // namespace tirvane_lib
