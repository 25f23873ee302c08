/*
 * Checks the set that remembers dropped file paths and the handler that fills it from drop events.
 * The set shows its members only to a callback passed to `read`, so small helpers copy a size or a
 * yes/no answer out of it. The tests move from comparing path keys, through the size limit, to the
 * handler, run against a fake app that collects the events it emits. The last test first makes the
 * set unusable by throwing inside `read`.
 */
#include "commands/filedrop.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <stdexcept>

#include "fakes/fake_app.h"

namespace tirvane_lib::commands {
namespace {

// As when a holder threw while holding the set.
void break_holder(DroppedPaths& set) {
  try {
    set.read([](const DroppedPaths::Members&) { throw std::runtime_error("holder failed"); });
  } catch (const std::runtime_error&) {
  }
}

using shell::FileDrop;

std::vector<std::string> numbered(std::size_t n, std::string_view prefix) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(fmt::format("/{}/{}", prefix, i));
  return out;
}

// Gives 0 for an unusable set as well: `read` then skips the callback and `n` keeps its first
// value.
std::size_t size_of(const DroppedPaths& set) {
  std::size_t n = 0;
  set.read([&](const DroppedPaths::Members& m) { n = m.size(); });
  return n;
}

bool holds(const DroppedPaths& set, std::string_view path) {
  bool in = false;
  set.read([&](const DroppedPaths::Members& m) { in = m.contains(path); });
  return in;
}

// Doubled slashes, `.` components and a trailing slash don't count, but `..` stays a component.
// Resolving it would make /dropped/../secret equal to /secret, a path nobody dropped.
TEST(PathKey, ComparesComponentsLexicallyAndNeverResolvesParents) {
  struct Case {
    std::string_view a, b;
    bool same;
  } cases[] = {
      {"/home/u/a.txt", "/home//u/./a.txt", true},
      {"a/./b", "a/b", true},
      {"/home/u/dir/", "/home/u/dir", true},
      {"/dropped/../secret", "/secret", false},
      {"/dropped/x/..", "/dropped", false},
      {"/Home/a", "/home/a", false},
      {"a\\b", "a/b", false},  // a backslash is a character of the name here
      {"/a", "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_key(c.a) == path_key(c.b), c.same) << c.a << " vs " << c.b;
  }
}

TEST(DroppedPaths, EmptiesBeforeADropThatWouldPassTheLimit) {
  struct Case {
    std::string name;
    std::size_t held;
    std::vector<std::string> drop;
    std::size_t after;
  };
  // Held and dropped are added up before duplicates are merged: 990 + 20 = 1010 and 1000 + 1 =
  // 1001 both pass the limit, so the old members go and just the new drop stays. The drop itself
  // is not cut, which is why 1500 remain.
  const std::vector<Case> cases = {
      {"990 held, 20 dropped", 990, numbered(20, "new"), 20},
      {"1000 held, one already there", 1000, {"/held/7"}, 1},
      {"1500 onto an empty set", 0, numbered(1500, "new"), 1500},
      {"an empty drop below the limit", 10, {}, 10},
      {"the same file twice", 0, {"/a/f", "/a//f"}, 1},
  };
  for (const auto& c : cases) {
    DroppedPaths set;
    set.record(numbered(c.held, "held"));
    set.record(c.drop);
    EXPECT_EQ(size_of(set), c.after) << c.name;
  }
  DroppedPaths over;
  over.record(numbered(1500, "new"));
  over.record({});  // even an empty drop empties a set above the limit
  EXPECT_EQ(size_of(over), 0u);
}

TEST(FileDrop, RecordsAndAnnouncesOnlyCompletedDrops) {
  fakes::FakeApp app;
  DroppedPaths set;
  // Each phase carries a path, so the empty set below is due to the phase.
  for (auto phase : {FileDrop::Phase::Enter, FileDrop::Phase::Over, FileDrop::Phase::Leave}) {
    on_file_drop(app.app, set, FileDrop{phase, {"/tmp/x"}, {}});
  }
  EXPECT_TRUE(app.backend->emitted().empty());
  EXPECT_EQ(size_of(set), 0u);

  const std::string bad = "/tmp/caf\xC3\x28.txt";  // not UTF-8
  on_file_drop(app.app, set, FileDrop{FileDrop::Phase::Drop, {"/tmp/a", bad, "/tmp/a"}, {}});
  const auto emitted = app.backend->emitted();
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].label, "");
  EXPECT_EQ(emitted[0].event, "filedrop://dropped");
  // The list keeps order and duplicates, while the set merges them to two. \xC3 opens a two-byte
  // sequence that `(` (\x28) can't continue, so that one byte becomes U+FFFD and `(` survives.
  EXPECT_EQ(emitted[0].payload, Json({"/tmp/a", "/tmp/caf\xEF\xBF\xBD(.txt", "/tmp/a"}));
  // Recorded as the true bytes: the listed text does not name it.
  EXPECT_TRUE(holds(set, bad));
  EXPECT_FALSE(holds(set, emitted[0].payload[1].get<std::string>()));
  EXPECT_EQ(size_of(set), 2u);
}

TEST(FileDrop, AnUnusableSetStillAnnouncesButRecordsNothing) {
  fakes::FakeApp app;
  DroppedPaths set;
  set.record({"/tmp/before"});
  break_holder(set);
  EXPECT_FALSE(set.usable());
  on_file_drop(app.app, set, FileDrop{FileDrop::Phase::Drop, {"/tmp/b"}, {}});
  EXPECT_EQ(app.backend->emitted().size(), 1u);
  // The false result is how `read` reports that it did not run the callback.
  EXPECT_FALSE(set.read([](const DroppedPaths::Members&) { FAIL() << "read an unusable set"; }));
}

}  // namespace
}  // namespace tirvane_lib::commands
