/*
 * Checks that variables the program sets for itself stay visible to it but are withheld from what
 * it starts. The same two variables are followed through three ways out: the environment list, a
 * child process and a GLib launch context.
 */
#include "util/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace tirvane_lib::util {
namespace {

using namespace std::chrono_literals;

// Matches a whole "NAME=value" entry, so a different value counts as absent.
bool has(const std::vector<std::string>& environment, const std::string& entry) {
  return std::ranges::find(environment, entry) != environment.end();
}

// The variables are process-wide, so one test holds the whole story.
TEST(OwnEnvironment, ReachesNothingTheProgramStartsOrOpens) {
  ::setenv("TIRVANE_TEST_USERS", "theirs", 1);
  // Runs after the setenv above, because a variable that already exists must keep its value and
  // still be passed on.
  set_own_env("TIRVANE_TEST_OWN", "ours");
  set_own_env("TIRVANE_TEST_USERS", "ours");

  EXPECT_STREQ(std::getenv("TIRVANE_TEST_OWN"), "ours");
  EXPECT_STREQ(std::getenv("TIRVANE_TEST_USERS"), "theirs") << "a value the user set is kept";

  const auto environment = user_environment();
  EXPECT_FALSE(has(environment, "TIRVANE_TEST_OWN=ours"));
  EXPECT_TRUE(has(environment, "TIRVANE_TEST_USERS=theirs"));
  EXPECT_TRUE(has(environment, std::string("PATH=") + std::getenv("PATH")));

  const auto output = run_for_output({"env"}, 10s);
  ASSERT_TRUE(output);
  EXPECT_EQ(output->find("TIRVANE_TEST_OWN="), std::string::npos);
  EXPECT_NE(output->find("TIRVANE_TEST_USERS=theirs\n"), std::string::npos);

  GAppLaunchContext* context = user_launch_context();
  gchar** launched = g_app_launch_context_get_environment(context);
  // The returned pointers lie inside launched, so they are checked before it is freed.
  EXPECT_EQ(g_environ_getenv(launched, "TIRVANE_TEST_OWN"), nullptr);
  EXPECT_STREQ(g_environ_getenv(launched, "TIRVANE_TEST_USERS"), "theirs");
  g_strfreev(launched);
  g_object_unref(context);
}

}  // namespace
}  // namespace tirvane_lib::util
