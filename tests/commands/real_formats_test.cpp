// The coding assistants' own formats, kept as files in tests/fixtures: each line holds what the
// client writes or posts next to what the core makes of it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "commands/claude_activity.h"
#include "commands/llm_usage.h"
#include "fakes/fake_app.h"
#include "support.h"

namespace {

using namespace tirvane_lib;
using namespace tirvane_test;
namespace fs = std::filesystem;

std::vector<Json> fixture(std::string_view name) {
  std::ifstream in(fs::path(TIRVANE_SOURCE_DIR) / "tests/fixtures" / name);
  std::vector<Json> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(Json::parse(line));
  EXPECT_FALSE(rows.empty()) << name;
  return rows;
}

std::string dump_or_none(const std::optional<Json>& value) { return value ? value->dump() : "none"; }
std::optional<Json> expected(const Json& row, const char* key) {
  return row.at(key).is_null() ? std::nullopt : std::optional(row.at(key));
}

TEST(RealFormats, AClaudeCodeSessionsHookCallsInOrder) {
  for (const auto& row : fixture("claude_hook_session.jsonl")) {
    // The hook posts its input as the client wrote it: one compact JSON object.
    const auto event = commands::activity_event(row.at("input").dump());
    EXPECT_EQ(dump_or_none(event ? std::optional(commands::to_json(*event)) : std::nullopt),
              dump_or_none(expected(row, "event")))
        << row.at("note");
  }
}

TEST(RealFormats, StatusLinePayloads) {
  for (const auto& row : fixture("claude_statusline.jsonl")) {
    fakes::FakeApp fake;
    LogCapture log;
    std::once_flag first;
    commands::handle_claude_statusline(fake.app, row.at("input").dump(), first);
    const auto sent = fake.backend->emitted();
    std::optional<Json> update;
    if (!sent.empty()) update = sent.back().payload;
    EXPECT_LE(sent.size(), 1u) << row.at("note");
    EXPECT_EQ(dump_or_none(update), dump_or_none(expected(row, "update"))) << row.at("note");
    EXPECT_EQ(log.count("didn't parse"), 0u) << row.at("note");
  }
}

TEST(RealFormats, CodexSessionLines) {
  // Every line carries its own time, so the clock must not matter.
  const commands::UnixClock clock = [] { return std::int64_t(4'000'000'000); };
  for (const auto& row : fixture("codex_rollout.jsonl")) {
    const auto limits = commands::codex_line_rate_limits(row.at("line").dump());
    EXPECT_EQ(dump_or_none(limits ? std::optional(commands::to_json(commands::codex_update(*limits, clock)))
                                  : std::nullopt),
              dump_or_none(expected(row, "update")))
        << row.at("note");
  }
}

TEST(RealFormats, CodexSessionFilesReadWhole) {
  // Each fixture file as Codex leaves it on disk, read by the watcher's reader: the answer is
  // the file's last line that gives a reading.
  std::map<std::string, std::vector<Json>> files;
  for (auto& row : fixture("codex_rollout.jsonl")) files[row.at("file")].push_back(std::move(row));
  for (const auto& [name, rows] : files) {
    TempDir dir;
    std::string text;
    std::optional<Json> last;
    for (const auto& row : rows) {
      text += row.at("line").dump() + "\n";
      if (auto update = expected(row, "update")) last = update;
    }
    spit(dir.path() / "2026/03/01" / ("rollout-" + name + ".jsonl"), text);
    const auto limits = commands::read_codex_rate_limits(dir.path());
    EXPECT_EQ(dump_or_none(limits ? std::optional(commands::to_json(commands::codex_update(*limits)))
                                  : std::nullopt),
              dump_or_none(last))
        << name;
  }
}

}  // namespace
