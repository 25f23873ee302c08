/*
 * Looks windows up by label; an unknown label gives a null pointer.
 */
#include <gtest/gtest.h>

#include "app/definition.h"

TEST(Definition, FindsWindowsByLabel) {
  ASSERT_NE(tirvane_lib::app::window_def("main"), nullptr);
  EXPECT_EQ(tirvane_lib::app::window_def("main")->width, 820);
  EXPECT_EQ(tirvane_lib::app::window_def("nope"), nullptr);
}
