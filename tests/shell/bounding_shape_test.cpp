#include "shell/bounding_shape.h"

#include <gtest/gtest.h>

#include <limits>

namespace tirvane_lib::shell {
namespace {

constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
constexpr auto kMin = std::numeric_limits<std::int32_t>::min();

TEST(BoundingShape, OnlyWithoutACompositorAndOnceThePageHasDrawn) {
  EXPECT_EQ(bounding_shape(true, Area{250, 0, 320, 42}), std::nullopt);
  EXPECT_EQ(bounding_shape(false, std::nullopt), std::nullopt);
  EXPECT_EQ(bounding_shape(true, std::nullopt), std::nullopt);
}

TEST(BoundingShape, TheDrawnAreaWithinWhatXCarries) {
  struct Case {
    Area drawn;
    Area shape;
  } cases[] = {
      {{250, 0, 320, 42}, {250, 0, 320, 42}},
      {{-20, -5, 100, 30}, {0, 0, 80, 25}},  // cut at the window's origin
      {{0, 0, 0, 42}, {}},                   // nothing drawn: nothing shown
      {{10, 10, 50, -1}, {}},
      {{-200, 0, 100, 40}, {}},                      // wholly left of the window
      {{30000, 0, kMax, 40}, {30000, 0, 2767, 40}},  // 16-bit edges, no overflow
      {{kMin, kMin, kMax, kMax}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bounding_shape(false, c.drawn), c.shape)
        << c.drawn.x << "," << c.drawn.y << " " << c.drawn.w << "x" << c.drawn.h;
  }
}

}  // namespace
}  // namespace tirvane_lib::shell
