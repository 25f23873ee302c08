/*
 * Exercises the strict JSON readers, the typed field getters and the reading of paths from the
 * environment. Each bad text goes through both parse and parse_document, which must agree on the
 * error. Good documents are also written out with settings_text and compared byte for byte, so a
 * lost number spelling or a changed member order shows up.
 */
#include "util/strict_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.h"
#include "util/atomic_file.h"
#include "util/env_path.h"

namespace {

using namespace tirvane_lib;
using nlohmann::json;

std::string nested(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// Both readers: the record reader and the one for files written back.
TEST(StrictJson, RejectsWhatALenientReaderWouldGuess) {
  struct Case {
    std::string text;
    std::string error;  // empty: parses
  };
  const std::string too_deep = "arrays and objects nested more than 512 deep";
  // Depth counts objects and arrays together, so an object around nested(511) is exactly 512 deep
  // and still parses. Columns count from 1: in the fourth row the first object fills 1 to 7, and
  // the second starts at 9. In "[1e400]" column 6 is the number's last digit. A number too small
  // for a double, such as 1e-400, is no error.
  const std::vector<Case> cases = {
      {R"({"a":{"b":1},"c":[{"b":2},{"b":3}]})", ""},
      {R"({"a":1,"a":2})", "a key is given twice in one object"},
      {R"({"a":{"b":1,"b":1}})", "a key is given twice in one object"},
      {R"({"a":1} {"b":2})", "line 1, column 9: "},
      {"{\n  \"k\": \"sk-SECRET", "line 2, column "},
      {"", "line 1, column 1: "},
      {nested(512), ""},
      {"{\"a\":" + nested(511) + "}", ""},
      {nested(513), too_deep},
      {"{\"a\":" + nested(512) + "}", too_deep},
      {nested(300'000), too_deep},
      {"[1e400]", "line 1, column 6: number out of range"},
      {R"({"SECRET":-1e400})", "line 1, column 16: number out of range"},
      {"[1e-400, 123456789012345678901234567890, -0]", ""},
  };
  for (const auto& c : cases) {
    // Shortened because the deepest case is 600,000 characters long.
    const std::string label = c.text.substr(0, 60);
    const auto parsed = strict_json::parse(c.text);
    const auto document = strict_json::parse_document(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed) << label << ": " << parsed.error();
      EXPECT_TRUE(document) << label << ": " << document.error();
      continue;
    }
    ASSERT_FALSE(parsed) << label;
    ASSERT_FALSE(document) << label;
    EXPECT_EQ(document.error(), parsed.error());
    EXPECT_THAT(parsed.error(), testing::StartsWith(c.error)) << label;
    // Errors give a position and a reason but must not quote the input, which may hold secrets.
    EXPECT_THAT(parsed.error(), testing::Not(testing::HasSubstr("SECRET")));
    EXPECT_THAT(parsed.error(), testing::Not(testing::HasSubstr("1e400")));
  }
}

// A file read and written back keeps its members' order and its numbers' texts; only the
// layout may change, to the settings form.
TEST(StrictJson, DocumentsKeepTheWritersText) {
  const std::string pretty =
      "{\n  \"zeta\": -0,\n  \"alpha\": [\n    123456789012345678901234567890,\n"
      "    18446744073709551616,\n    -9223372036854775809,\n    1E+2,\n    1.50,\n"
      "    0.1e-3,\n    -12\n  ],\n  \"m\": {\n    \"\u00e9t\u00e9\": \"\\\"q\\\"\\n\",\n"
      "    \"empty\": {},\n    \"none\": [],\n    \"b\": true,\n    \"a\": null\n  }\n}";
  const auto document = strict_json::parse_document(pretty);
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(*settings_text(*document), pretty);
  EXPECT_EQ(strict_json::number_text((*document)["zeta"]), "-0");

  // Compact, the same document in the settings form.
  const auto compact = strict_json::parse_document(
      R"({"zeta":-0,"alpha":[123456789012345678901234567890,18446744073709551616,)"
      R"(-9223372036854775809,1E+2,1.50,0.1e-3,-12],"m":{"été":"\"q\"\n","empty":{},)"
      R"("none":[],"b":true,"a":null}})");
  ASSERT_TRUE(compact) << compact.error();
  EXPECT_EQ(*settings_text(*compact), pretty);
  // Numbers kept as text are still the same values to the record reader.
  EXPECT_EQ(*strict_json::parse(*settings_text(*compact)), *strict_json::parse(pretty));
  // And a text that names a number is no number.
  EXPECT_EQ(*settings_text(Json{{"n", "12"}, {"m", strict_json::number_value("12")}}),
            "{\n  \"n\": \"12\",\n  \"m\": 12\n}");
  // The same two characters as a string and as a number must stay unequal, or quotes could be lost
  // or gained on writing.
  EXPECT_NE(Json("12"), strict_json::number_value("12"));
}

TEST(StrictJson, TypedFields) {
  const json o = json::parse(
      R"({"i":-5,"big":9223372036854775807,"over":9223372036854775808,"f":1.5,"e":1e3,"s":"x","n":null})");
  // The getters answer in two layers. The outer one fails when the field has the wrong type or
  // range, and the inner one is empty when the field is null or missing, which is no error.
  EXPECT_EQ(*strict_json::opt_i64(o, "i"), -5);
  EXPECT_EQ(*strict_json::opt_i64(o, "big"), INT64_MAX);
  // One above INT64_MAX: it must be refused, not wrapped to a negative number.
  EXPECT_FALSE(strict_json::opt_i64(o, "over"));
  EXPECT_FALSE(strict_json::opt_i64(o, "f"));
  // 1e3 is a whole number in value but is read as floating point, so it does not pass as an
  // integer.
  EXPECT_FALSE(strict_json::opt_i64(o, "e"));
  EXPECT_EQ(*strict_json::opt_i64(o, "n"), std::nullopt);
  EXPECT_EQ(*strict_json::opt_i64(o, "missing"), std::nullopt);
  // An integer is accepted where any number will do, and is converted to a double.
  EXPECT_EQ(*strict_json::opt_number(o, "i"), -5.0);
  EXPECT_FALSE(strict_json::opt_number(o, "s"));
  EXPECT_FALSE(strict_json::opt_string(o, "i"));
  EXPECT_EQ(*strict_json::opt_string(o, "s"), "x");
}

TEST(EnvPath, TrimsAndRejectsBlankOrBadValues) {
  using tirvane_test::ScopedEnv;
  const char* name = "TIRVANE_TEST_PATH";
  {
    // Blanks are trimmed at the ends only, and the space inside the path stays.
    ScopedEnv env(name, "  /a b/c \t");
    EXPECT_EQ(env_path(name), std::filesystem::path("/a b/c"));
  }
  {
    ScopedEnv env(name, " \t ");
    EXPECT_EQ(env_path(name), std::nullopt);
  }
  {
    // The byte FF cannot occur in UTF-8, so the value counts as not set instead of being passed on
    // damaged.
    ScopedEnv env(name, "/bad\xff");
    EXPECT_EQ(env_path(name), std::nullopt);
  }
  ScopedEnv unset(name, std::nullopt);
  EXPECT_EQ(env_path(name), std::nullopt);
  // C0 AF would decode to 0x2F, a slash, which must be written as one byte. Accepting the long
  // form would let a separator go unnoticed by a search for the plain byte.
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));         // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));     // surrogate
  EXPECT_TRUE(is_valid_utf8("\xf0\x9f\x98\x80"));  // an emoji
}

}  // namespace
