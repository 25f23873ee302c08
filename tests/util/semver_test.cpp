/*
 * Checks the ordering of semantic versions and the refusal of malformed ones.
 */
#include "util/semver.h"

#include <gtest/gtest.h>

namespace tirvane_lib::util {
namespace {

TEST(SemVer, OrdersByPrecedence) {
  // Each below the next, as semver.org lists them.
  const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                             "1.0.1",        "1.1.0",         "1.10.0",           "2.0.0",
                             "10.0.0"};
  // Comparing neighbours is enough, as the order is transitive. Numeric parts compare as numbers:
  // beta.2 is below beta.11, and 1.1.0 below 1.10.0, where text order would put 11 before 2.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto a = parse_semver(ascending[i]);
    const auto b = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(*a, *b) << ascending[i] << " < " << ascending[i + 1];
  }
  // Build metadata takes no part in comparison.
  EXPECT_EQ(parse_semver("1.2.3+build.7"), parse_semver("1.2.3"));
}

// Among the refused are leading zeros, empty identifiers, surrounding text and a number of 20
// nines, which exceeds 64 bits.
TEST(SemVer, RefusesWhatIsNoSemanticVersion) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01",
                           "1.2.3-a..b", "v1.2.3", "1.2.x", "1.2.3+", " 1.2.3",
                           "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semver(text)) << text;
  }
}

}  // namespace
}  // namespace tirvane_lib::util
