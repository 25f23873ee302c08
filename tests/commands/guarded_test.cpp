/*
 * Checks that guarded returns the value of the code it runs, and that a throw inside becomes an
 * empty result plus one error record. The record ends with the exception's text, or with the
 * fallback text when the thrown value is not a std::exception.
 */
#include "commands/guarded.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support.h"

namespace tirvane_lib::commands {
namespace {

TEST(Guarded, AFaultInsideIsLoggedInItsOwnWordsAndAnswersNoValue) {
  struct Case {
    const char* name;
    void (*body)();
    std::optional<std::string_view> unknown;
    const char* line;  // the record, empty when none is logged
  } cases[] = {
      {"no fault", [] {}, "unknown panic", ""},
      {"a std::exception", [] { throw std::runtime_error("boom"); }, "unknown panic",
       "[t][ERROR] Reading panicked: boom"},
      {"anything else", [] { throw 7; }, "unknown panic",
       "[t][ERROR] Reading panicked: unknown panic"},
      {"anything else, no why", [] { throw 7; }, std::nullopt, "[t][ERROR] Reading panicked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tirvane_test::LogCapture log;
    const auto value = guarded(
        "t", "Reading",
        [&] {
          c.body();
          return 42;
        },
        c.unknown);
    // An empty expected line means no fault, so 42 must come through; otherwise the result is
    // empty.
    EXPECT_EQ(value, *c.line ? std::nullopt : std::optional(42));
    // Records arrive in order on the logger's thread: once the marker is in, so is the rest.
    logging::info("t", "end of records");
    // Waits at most 2000 * 5 ms = 10 s, so a lost marker fails the test instead of hanging it.
    for (int i = 0; i < 2000 && log.count("end of records") == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // Drops the marker, leaving just what guarded logged.
    lines.pop_back();
    ASSERT_EQ(lines.size(), *c.line ? 1u : 0u);
    if (*c.line) {
      EXPECT_TRUE(lines[0].ends_with(c.line)) << lines[0];
    }
  }
}

}  // namespace
}  // namespace tirvane_lib::commands
