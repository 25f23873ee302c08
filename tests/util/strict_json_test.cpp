#include "util/strict_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.h"
#include "util/env_path.h"

namespace {

using namespace tirvane_lib;
using nlohmann::json;

TEST(StrictJson, RejectsWhatALenientReaderWouldGuess) {
  struct Case {
    std::string text;
    std::string error;  // empty: parses
  };
  const std::vector<Case> cases = {
      {R"({"a":{"b":1},"c":[{"b":2},{"b":3}]})", ""},
      {R"({"a":1,"a":2})", "a key is given twice in one object"},
      {R"({"a":{"b":1,"b":1}})", "a key is given twice in one object"},
      {R"({"a":1} {"b":2})", "line 1, column 9: "},
      {"{\n  \"k\": \"sk-SECRET", "line 2, column "},
      {"", "line 1, column 1: "},
  };
  for (const auto& c : cases) {
    const auto parsed = strict_json::parse(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed) << c.text << ": " << parsed.error();
      continue;
    }
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_THAT(parsed.error(), testing::StartsWith(c.error)) << c.text;
    EXPECT_THAT(parsed.error(), testing::Not(testing::HasSubstr("SECRET")));
  }
}

TEST(StrictJson, TypedFields) {
  const json o = json::parse(
      R"({"i":-5,"big":9223372036854775807,"over":9223372036854775808,"f":1.5,"e":1e3,"s":"x","n":null})");
  EXPECT_EQ(*strict_json::opt_i64(o, "i"), -5);
  EXPECT_EQ(*strict_json::opt_i64(o, "big"), INT64_MAX);
  EXPECT_FALSE(strict_json::opt_i64(o, "over"));
  EXPECT_FALSE(strict_json::opt_i64(o, "f"));
  EXPECT_FALSE(strict_json::opt_i64(o, "e"));
  EXPECT_EQ(*strict_json::opt_i64(o, "n"), std::nullopt);
  EXPECT_EQ(*strict_json::opt_i64(o, "missing"), std::nullopt);
  EXPECT_EQ(*strict_json::opt_number(o, "i"), -5.0);
  EXPECT_FALSE(strict_json::opt_number(o, "s"));
  EXPECT_FALSE(strict_json::opt_string(o, "i"));
  EXPECT_EQ(*strict_json::opt_string(o, "s"), "x");
}

TEST(EnvPath, TrimsAndRejectsBlankOrBadValues) {
  using tirvane_test::ScopedEnv;
  const char* name = "TIRVANE_TEST_PATH";
  {
    ScopedEnv env(name, "  /a b/c \t");
    EXPECT_EQ(env_path(name), std::filesystem::path("/a b/c"));
  }
  {
    ScopedEnv env(name, " \t ");
    EXPECT_EQ(env_path(name), std::nullopt);
  }
  {
    ScopedEnv env(name, "/bad\xff");
    EXPECT_EQ(env_path(name), std::nullopt);
  }
  ScopedEnv unset(name, std::nullopt);
  EXPECT_EQ(env_path(name), std::nullopt);
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));         // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));     // surrogate
  EXPECT_TRUE(is_valid_utf8("\xf0\x9f\x98\x80"));  // an emoji
}

}  // namespace
