// The pointer source on an X server of our own, moved by xdotool's relative (raw) motion.
#include "platform/linux/x11_pointer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fakes/private_x_server.h"

namespace tirvane_lib::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

bool move_by(const std::string& steps) { return std::system(("xdotool " + steps).c_str()) == 0; }

TEST(X11Pointer, EachBurstIsOneAnswerAndAHoldFoldsItsMoves) {
  fakes::PrivateXServer x;
  if (!x.up()) GTEST_SKIP() << "Xvfb is not installed";
  auto opened = x11::open_pointer_source();
  ASSERT_TRUE(opened) << opened.error();
  auto& source = **opened;

  ASSERT_TRUE(move_by("mousemove_relative 5 0"));
  const auto first = source.next(milliseconds{0});
  ASSERT_TRUE(first);
  const auto answered = steady_clock::now();

  // Three moves sent within the hold: one answer, at its end, where the last one left it.
  ASSERT_TRUE(move_by("mousemove_relative 4 0 mousemove_relative 4 0 mousemove_relative 0 3"));
  const auto held = source.next(milliseconds{300});
  ASSERT_TRUE(held);
  EXPECT_GE(steady_clock::now() - answered, milliseconds{300});
  EXPECT_EQ(*held, (Point{first->x + 8, first->y + 3}));

  // Nothing of the hold is left over: the next answer is the next move.
  ASSERT_TRUE(move_by("mousemove_relative 0 2"));
  EXPECT_EQ(source.next(milliseconds{0}), (Point{first->x + 8, first->y + 5}));
}

}  // namespace
}  // namespace tirvane_lib::platform
