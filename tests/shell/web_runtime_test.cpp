/*
 * Checks whether the web runtime is found, and what the user is asked when it isn't. The version
 * lookup, the question and the page opener are passed in as functions, so no dialog or browser
 * appears.
 */
#include "shell/web_runtime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tirvane_lib::shell {
namespace {

// An empty version means the runtime is absent.
struct Case {
  const char* name;
  std::string version;
  bool user_says_ok;
  bool present;
  bool opens_page;
};

TEST(WebRuntime, AsksOnlyWhenAbsentAndOpensThePageOnlyOnOk) {
  const Case cases[] = {
      {"present", "2.50.6", true, true, false},
      {"absent, OK", "", true, false, true},
      {"absent, Cancel", "", false, false, false},
  };
  for (const auto& c : cases) {
    // Empty until the matching function is called, so they record whether it was.
    std::optional<std::string> asked, opened;
    const bool present = web_runtime_present({
        .version = [&] { return c.version; },
        .ask = [&](std::string_view text) { asked = std::string(text); return c.user_says_ok; },
        .open_page = [&](std::string_view url) { opened = std::string(url); },
    });
    EXPECT_EQ(present, c.present) << c.name;
    EXPECT_EQ(asked.has_value(), !c.present) << c.name;
    EXPECT_EQ(opened.has_value(), c.opens_page) << c.name;
    if (asked) {
      EXPECT_NE(asked->find("\n\nClick OK to open the download page"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tirvane_lib::shell
