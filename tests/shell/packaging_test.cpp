#include "shell/packaging.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <vector>

#include "support.h"

namespace {

using tirvane_lib::shell::compute_is_packaged;
using tirvane_lib::shell::is_packaged;

TEST(IsPackaged, MeansRunningInsideAFlatpak) {
  tirvane_test::TempDir root;
  EXPECT_FALSE(compute_is_packaged(root.path()));
  std::ofstream(root.path() / ".flatpak-info").close();
  EXPECT_TRUE(compute_is_packaged(root.path()));

  // Several first callers at once get one answer, the one for this system.
  std::vector<std::future<bool>> answers;
  for (int i = 0; i < 8; ++i) answers.push_back(std::async(std::launch::async, is_packaged));
  for (auto& answer : answers) EXPECT_EQ(answer.get(), compute_is_packaged("/"));
}

}  // namespace
