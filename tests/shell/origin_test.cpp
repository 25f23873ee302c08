/*
 * Checks is_own_origin, which must match the scheme and the whole host, with no port, whatever
 * path or query follows.
 */
#include <gtest/gtest.h>

#include "shell/webkit_bridge.h"

namespace tirvane_lib::shell {
namespace {

TEST(OwnOrigin, AcceptsOnlyThePagesOfTheProgram) {
  // The bare origin without a slash counts, while localhost.evil.example shares its leading text
  // and must still fail.
  const std::pair<const char*, bool> cases[] = {
      {"tirvane://localhost/index.html", true},
      {"tirvane://localhost/control-center.html?x=1", true},
      {"tirvane://localhost", true},
      {"tirvane://localhost.evil.example/index.html", false},
      {"tirvane://localhost:8080/index.html", false},
      {"tirvane://other/index.html", false},
      {"https://localhost/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (auto [uri, own] : cases) EXPECT_EQ(is_own_origin(uri), own) << uri;
}

}  // namespace
}  // namespace tirvane_lib::shell
