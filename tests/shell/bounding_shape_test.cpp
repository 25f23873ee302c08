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
    const auto expected = c.shape.w > 0 ? std::vector<Area>{c.shape} : std::vector<Area>{};
    EXPECT_EQ(bounding_shape(false, c.drawn), expected)
        << c.drawn.x << "," << c.drawn.y << " " << c.drawn.w << "x" << c.drawn.h;
  }
}

// The collapsed pill's 14 px corners: square on top, each pixel row of the bottom inset to the
// arc, so no corner pixel outside the drawn curve shows black.
TEST(BoundingShape, BottomCornersFollowTheRadius) {
  const auto bands = bounding_shape(false, Area{352, 0, 116, 36}, 14);
  ASSERT_TRUE(bands);
  ASSERT_GT(bands->size(), 2u);
  EXPECT_EQ(bands->front(), (Area{352, 0, 116, 22}));  // full width down to the corners
  std::int32_t covered = 0, last_inset = 0;
  for (std::size_t i = 1; i < bands->size(); ++i) {
    const Area& band = (*bands)[i];
    const std::int32_t inset = band.x - 352;
    EXPECT_EQ(band.w, 116 - 2 * inset) << "symmetric";
    EXPECT_GE(inset, last_inset) << "narrowing downwards";
    EXPECT_EQ(band.y, 22 + covered) << "no gaps";
    covered += band.h;
    last_inset = inset;
  }
  EXPECT_EQ(covered, 14);
  EXPECT_EQ((*bands)[1].x, 352);  // the top row of the arc is all but full
  EXPECT_GE(last_inset, 8);       // the bottom row is well inside the corner
  EXPECT_LE(last_inset, 10);
  // A radius beyond half the shape is cut to it; none gives one band.
  EXPECT_EQ(bounding_shape(false, Area{0, 0, 10, 4}, 50)->front(), (Area{0, 0, 10, 2}));
  EXPECT_EQ(bounding_shape(false, Area{0, 0, 10, 4}, 0), (std::vector<Area>{{0, 0, 10, 4}}));
}

}  // namespace
}  // namespace tirvane_lib::shell
