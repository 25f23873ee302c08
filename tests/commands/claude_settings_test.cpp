/*
 * Exercises reading, editing and restoring a settings.json that belongs to the user, with real
 * files in temporary folders. Most tests prepare a file, call an install function with true or
 * false, and then compare the returned error and the bytes on disk. Hooks are edited inside the
 * settings file itself, while the status line also uses a backup, a sidecar and a script beside
 * it. Later tests run the same removal through legacy cleanup, uninstall and the command handlers,
 * which find their folder from CLAUDE_CONFIG_DIR and HOME. Those variables are process-wide, so
 * ScopedEnv objects must outlive the calls that depend on them.
 */
#include "commands/claude_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "support.h"
#include "util/atomic_file.h"
#include "util/strict_json.h"

namespace {

using namespace tirvane_lib;
using namespace tirvane_test;
using nlohmann::json;
using testing::HasSubstr;
namespace fs = std::filesystem;

// The .claude folder is not created up front, so a test can start from a missing folder as well as
// a missing file. write is also used right after the folder has been removed, and so relies on
// spit creating parent folders.
class SettingsFolder : public testing::Test {
 protected:
  fs::path folder() const { return dir_.path() / ".claude"; }
  fs::path file() const { return folder() / "settings.json"; }
  void write(std::string_view text) const { spit(file(), text); }
  std::string text() const { return slurp(file()); }
  // nlohmann::json keeps object keys sorted, so comparisons through doc ignore key order. Tests
  // that care about order or number spelling compare text, or use the strict parser.
  json doc() const { return json::parse(text()); }
  TempDir dir_;
};

// Resolved against the source tree, so the result does not depend on the directory the tests are
// started from.
std::string golden(std::string_view name) {
  return slurp(fs::path(TIRVANE_SOURCE_DIR) / "tests/commands/golden" / name);
}

// A missing file, an object and an unreadable file are three separate results, and callers need to
// tell them apart: a missing file may be created, while an unreadable one has to be left as it is.
TEST_F(SettingsFolder, ReadTable) {
  struct Case {
    std::optional<std::string> content;  // none: no file
    // Matched as a prefix, so the parser's own wording after the position is not pinned.
    std::string outcome;                 // "absent", the object's dump, or the error's start
  };
  const std::vector<Case> cases = {
      {std::nullopt, "absent"},
      {"", "{}"},
      {"\xEF\xBB\xBF\n\n", "{}"},
      {R"({"b":1,"a":[2]})", "{\n  \"b\": 1,\n  \"a\": [\n    2\n  ]\n}"},
      {"[]", file().string() + " does not contain a JSON object, so Tirvane left it untouched."},
      {"{\"a\": 1,\n}", file().string() + " is not valid JSON (line 2, column 1: "},
      {R"({"key":"sk-SECRET)", file().string() + " is not valid JSON (line 1, column "},
      {R"({"a":1,"a":2})", file().string() + " is not valid JSON (a key is given twice"},
      {"{\"a\":\"\xff\"}", "Failed to read " + file().string() + ": "},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder());
    if (c.content) write(*c.content);
    const auto read = commands::read_claude_settings(file());
    // Two levels are unwrapped here: the outer one tells failure from success, the inner one tells
    // a missing file from a document.
    const std::string got = !read ? read.error() : !*read ? "absent" : *settings_text(**read);
    EXPECT_TRUE(got.starts_with(c.outcome)) << got;
    // Parser messages tend to quote the text they stopped at. The row with the unterminated key
    // would show it here if such a quote got into the error.
    EXPECT_THAT(got, testing::Not(HasSubstr("SECRET")));
    if (c.content) {
      EXPECT_EQ(text(), *c.content);  // never touched
    }
  }
}

TEST_F(SettingsFolder, AtomicWriteKeepsModeFollowsLinksAndCleansUp) {
  // A plain json object sorts its keys, which is why the expected text starts with "command"
  // although "type" was set first.
  json value = json::object();
  value["type"] = "command";
  value["command"] = "x";
  value["empty"] = json::object();
  value["list"] = json::array();
  fs::create_directories(folder());
  ASSERT_TRUE(write_json_atomically(file(), value));
  // Pins the layout byte for byte: two spaces of indent, empty containers on one line, and no
  // newline at the end.
  EXPECT_EQ(
      text(),
      "{\n  \"command\": \"x\",\n  \"empty\": {},\n  \"list\": [],\n  \"type\": \"command\"\n}");
  struct stat info {};
  ::stat(file().c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // new files may hold secrets
  ::chmod(file().c_str(), 0640);
  // The new content arrives in a new file that is renamed over the old one, so the old mode
  // survives only if the writer copies it. Without that, 0640 would drop back to 0600.
  ASSERT_TRUE(write_json_atomically(file(), json::object()));
  ::stat(file().c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  // A symlinked settings file stays a link; its target gets the content.
  const fs::path real = dir_.path() / "dotfiles" / "settings.json";
  spit(real, "{}");
  // The name must be free, as create_symlink fails on an existing one.
  fs::remove(file());
  fs::create_symlink(real, file());
  ASSERT_TRUE(write_json_atomically(file(), json{{"a", 1}}));
  // Renaming onto the link itself would put a plain file in its place and leave the target with
  // the old content.
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(slurp(real), "{\n  \"a\": 1\n}");

  // A failed rename leaves no temporary file and reports the target.
  const fs::path blocked = folder() / "blocked.json";
  // A file cannot be renamed over a directory, so this write gets through its earlier steps and
  // fails at the last one, when the temporary file already exists.
  fs::create_directories(blocked / "inside");
  const auto failed = write_json_atomically(blocked, json::object());
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error(), HasSubstr("Failed to replace " + blocked.string() + ": "));
  EXPECT_FALSE(fs::exists(folder() / "blocked.json.tirvane-tmp"));
}

TEST_F(SettingsFolder, ReadOnlyFolderGivesTheWriteErrorAndLosesNothing) {
  // Permission bits do not hold root back, so the 0500 folder used below would not produce an
  // error for it.
  if (::geteuid() == 0) {
    // Root writes into any folder it may read, but not into this one.
    const auto hooks = commands::install_claude_hooks("/proc/self", true);
    ASSERT_FALSE(hooks);
    EXPECT_THAT(hooks.error(), HasSubstr("Failed to write /proc/self/settings.json.tirvane-tmp: "));
    return;
  }
  write(R"({"model":"x"})");
  ::chmod(folder().c_str(), 0500);
  // Both results are kept and checked after the folder is writable again. An ASSERT that returned
  // earlier would leave a folder whose content cannot be deleted.
  const auto hooks = commands::install_claude_hooks(folder(), true);
  const auto status = commands::install_statusline_wrapper(folder(), true);
  ::chmod(folder().c_str(), 0700);
  ASSERT_FALSE(hooks);
  EXPECT_THAT(hooks.error(), HasSubstr("Failed to write " + file().string() +
                                       ".tirvane-tmp: Permission denied (os error 13)"));
  ASSERT_FALSE(status);
  // The backup is written before the settings are changed, so it is the first write to fail. In
  // the other order, a failure between the two could lose the user's status line.
  EXPECT_THAT(status.error(), HasSubstr("Failed to write statusline backup: "));
  EXPECT_EQ(text(), R"({"model":"x"})");
}

TEST_F(SettingsFolder, HooksOnAMissingFileMatchGolden) {
  ASSERT_TRUE(commands::install_claude_hooks(folder(), true));
  EXPECT_EQ(text(), golden("hooks_on.json"));
  struct stat before {};
  ::stat(file().c_str(), &before);
  ASSERT_TRUE(commands::install_claude_hooks(folder(), true));  // no write at all
  struct stat after {};
  ::stat(file().c_str(), &after);
  // A rewrite renames a new file into place while the old one still exists, so it would show up as
  // a different inode. Equal numbers mean that nothing was written.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(text(), golden("hooks_on.json"));
  // Once the last own entry is gone, the empty hooks object goes too, but the file stays.
  ASSERT_TRUE(commands::install_claude_hooks(folder(), false));
  EXPECT_EQ(text(), "{}");
}

TEST_F(SettingsFolder, HookEditTable) {
  // Dumping a json string adds the quotes and escapes, so a command can be pasted into the raw
  // documents below whatever characters it holds.
  const std::string legacy = json(commands::kLegacyActivityHookCommand).dump();
  const std::string own = json(commands::activity_hook_command()).dump();
  const std::string entry = R"({"hooks":[{"command":)" + own + R"(,"type":"command"}]})";
  const std::string user = R"({"hooks":[{"command":"notify","type":"command"}]})";
  // Here the own command follows a user's hook in the same group. Such a group counts as the
  // user's: enabling adds a separate entry after it, and disabling leaves it whole.
  const std::string second = R"({"hooks":[{"command":"notify"},{"command":)" + own + R"(}]})";
  struct Case {
    std::string name, before;
    bool enable;
    // Also takes "no file", "PreToolUse kept" and "Stop=[...]", which the loop below turns into
    // checks of their own. Anything else is parsed as the expected document.
    std::string after;  // the document, or "error: ..." / "untouched"
  };
  // Disabling drops an event's array once it is empty, but only for events this program installs:
  // the empty "Stop" goes and the empty "Other" stays.
  const std::vector<Case> cases = {
      {"user entry stays first", R"({"hooks":{"Stop":[)" + user + "]}}", true, "Stop=[user,own]"},
      {"second hook is not own", R"({"hooks":{"Stop":[)" + second + "]}}", true,
       "Stop=[second,own]"},
      {"hooks array: enable fails", R"({"hooks":[]})", true, "error: hooks is not an object"},
      {"hooks array: disable", R"({"hooks":[]})", false, "untouched"},
      {"event holding an object", R"({"hooks":{"PreToolUse":{}}})", true, "PreToolUse kept"},
      {"only own entries", R"({"model":"m","hooks":{"Stop":[)" + entry + "]}}", false,
       R"({"model":"m"})"},
      {"legacy entry is own", R"({"hooks":{"Stop":[{"hooks":[{"command":)" + legacy + "}]}]}}",
       false, "{}"},
      {"second stays on disable", R"({"hooks":{"Stop":[)" + second + "]}}", false, "untouched"},
      {"empty arrays", R"({"hooks":{"Stop":[],"Other":[]}})", false, R"({"hooks":{"Other":[]}})"},
      {"no file, disable", "", false, "no file"},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder());
    // A row with an empty before gets no file at all, not an empty one.
    if (!c.before.empty()) write(c.before);
    const auto result = commands::install_claude_hooks(folder(), c.enable);
    if (c.after.starts_with("error: ")) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), c.after.substr(7)) << c.name;
      // A refused edit must leave the exact bytes, so this compares text and not parsed documents.
      EXPECT_EQ(text(), c.before) << c.name;
      continue;
    }
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    if (c.after == "untouched") {
      EXPECT_EQ(text(), c.before) << c.name;
    } else if (c.after == "no file") {
      // Disabling must not create the folder merely to find nothing in it.
      EXPECT_FALSE(fs::exists(folder())) << c.name;
    } else if (c.after.starts_with("Stop=")) {
      // doc returns a temporary, so the array is copied out. A reference into it would dangle
      // after this statement.
      const json stop = doc()["hooks"]["Stop"];
      ASSERT_EQ(stop.size(), 2u) << c.name;
      // The row's label picks the document expected first: "Stop=[user,own]" selects user,
      // "Stop=[second,own]" selects second.
      EXPECT_EQ(stop[0], json::parse(c.after.find("user") != std::string::npos ? user : second))
          << c.name;
      EXPECT_EQ(stop[1], json::parse(entry)) << c.name;
      // Eleven events make up the full set, Stop among them, so the other ten were added next to
      // the user's entry.
      EXPECT_EQ(doc()["hooks"].size(), 11u) << c.name;
    } else if (c.after == "PreToolUse kept") {
      // A value of the wrong shape is neither replaced nor extended. The count is still eleven
      // because this event is one of the set.
      EXPECT_EQ(doc()["hooks"]["PreToolUse"], json::object());
      EXPECT_EQ(doc()["hooks"].size(), 11u);
    } else {
      EXPECT_EQ(doc(), json::parse(c.after)) << c.name;
    }
  }
}

// Switching both features on and off again gives the user's file back byte for byte: key order,
// number texts and the statusLine's place are the user's, not the writer's.
TEST_F(SettingsFolder, OnAndOffGiveTheUsersFileBack) {
  // The numbers are ones that a round trip through int or double would respell: 1.50 would lose
  // its zero, 1E+2 its form, and the 30-digit integer most of its digits. "Later" is an empty
  // array under an event that is not installed here, so it must survive the switch off.
  const std::string users =
      "{\n  \"model\": \"opus\",\n  \"statusLine\": {\n    \"type\": \"command\",\n"
      "    \"command\": \"echo mine\",\n    \"padding\": -0\n  },\n  \"hooks\": {\n"
      "    \"Stop\": [\n      {\n        \"hooks\": [\n          {\n"
      "            \"type\": \"command\",\n            \"command\": \"notify-send done\",\n"
      "            \"timeout\": 1.50\n          }\n        ]\n      }\n    ],\n"
      "    \"Later\": []\n  },\n  \"cleanupPeriodDays\": 123456789012345678901234567890,\n"
      "  \"alpha\": 1E+2\n}";
  // The second document has neither hooks nor statusLine, so both are added from scratch and must
  // vanish again.
  for (const std::string& original : {users, std::string(R"({"zeta":-0,"alpha":1e3})")}) {
    fs::remove_all(folder());
    write(original);
    ASSERT_TRUE(commands::install_claude_hooks(folder(), true));
    ASSERT_TRUE(commands::install_statusline_wrapper(folder(), true));
    const std::string on = text();
    for (const std::string_view kept :
         {"1E+2", "1.50", "123456789012345678901234567890", "-0,", "1e3"}) {
      // Asks for presence in both texts or in neither, so one list serves both documents. "-0,"
      // occurs only in the second original; in the first, padding is the last member, and a comma
      // after it would mean that something was appended behind it.
      EXPECT_EQ(on.find(kept) != std::string::npos, original.find(kept) != std::string::npos)
          << kept;
    }
    // This parser keeps the order of the keys, which json::parse into a plain json would sort
    // away.
    const auto on_doc = *strict_json::parse_document(on);
    std::vector<std::string> keys;
    for (const auto& [key, value] : on_doc.items()) keys.push_back(key);
    if (original == users) {
      // An existing statusLine is replaced where it stands. In the other document both members are
      // new and go to the end in the order of the two install calls.
      EXPECT_THAT(
          keys, testing::ElementsAre("model", "statusLine", "hooks", "cleanupPeriodDays", "alpha"));
      // The backup has to carry the number's text as well, since switching off restores the value
      // from there.
      EXPECT_THAT(slurp(folder() / commands::kStatusLineBackup), HasSubstr("\"padding\": -0\n"));
      EXPECT_EQ(on_doc["hooks"].begin().key(), "Stop");
    } else {
      EXPECT_THAT(keys, testing::ElementsAre("zeta", "alpha", "hooks", "statusLine"));
    }
    ASSERT_TRUE(commands::install_statusline_wrapper(folder(), false));
    ASSERT_TRUE(commands::install_claude_hooks(folder(), false));
    // The second original is a single line, so the comparison is with its text as the writer lays
    // it out. Whitespace is not preserved, but order and numbers are.
    EXPECT_EQ(text(), *settings_text(*strict_json::parse_document(original)));
  }
  EXPECT_EQ(text(), "{\n  \"zeta\": -0,\n  \"alpha\": 1e3\n}");
}

// A folder where the settings file belongs is an error to report, not an empty file to fill.
TEST_F(SettingsFolder, AFolderInPlaceOfTheFileIsAReadFailure) {
  // Creating a child makes settings.json itself a directory, and one that is not empty.
  fs::create_directories(file() / "inside");
  const std::string error = "Failed to read " + file().string() + ": Is a directory (os error 21)";
  const auto read = commands::read_claude_settings(file());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), error);
  // All four calls must stop at the read. Taking the failure for a missing file would lead
  // enabling to write and disabling to report success.
  for (const bool enable : {true, false}) {
    const auto hooks = commands::install_claude_hooks(folder(), enable);
    ASSERT_FALSE(hooks);
    EXPECT_EQ(hooks.error(), error);
    const auto status = commands::install_statusline_wrapper(folder(), enable);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), error);
  }
  EXPECT_TRUE(fs::is_directory(file() / "inside"));
}

// A write that fails on the way (here the file-size limit, as a full disk would) leaves the old
// file and no temporary file; one left by a killed write is replaced, never written through.
TEST_F(SettingsFolder, FailedAndInterruptedWritesLeaveNoTemporaryFile) {
  const fs::path tmp = folder() / "settings.json.tirvane-tmp";
  write(R"({"model":"m"})");
  // In a child of its own, since the limit holds for the whole process.
  const auto write_with_little_room = [&] {
    // By default this signal ends the process when the limit is crossed. Ignored, it lets the
    // write return an error, which is the path under test.
    std::signal(SIGXFSZ, SIG_IGN);
    // In bytes, and far less than the settings with eleven hooks need, so the write breaks off
    // partway.
    const rlimit small{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &small);
    const auto result = commands::install_claude_hooks(folder(), true);
    const bool reported =
        !result && result.error().starts_with("Failed to write " + tmp.string() + ": ");
    // The three conditions are folded into the exit code for the parent to check. _Exit ends the
    // child at once, without running destructors or exit handlers.
    std::_Exit(reported && !fs::exists(tmp) && text() == R"({"model":"m"})" ? 0 : 1);
  };
  // In this style the child starts the test binary afresh and runs this test again from its
  // beginning, so the setup above must be repeatable.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(write_with_little_room(), testing::ExitedWithCode(0), "");
  EXPECT_EQ(text(), R"({"model":"m"})");
  EXPECT_FALSE(fs::exists(tmp));

  const fs::path victim = dir_.path() / "victim";
  spit(victim, "not yours");
  // Opening the temporary name for writing would follow this link and overwrite the victim. The
  // writer has to remove the name first.
  fs::create_symlink(victim, tmp);
  ASSERT_TRUE(commands::install_claude_hooks(folder(), true));
  EXPECT_EQ(slurp(victim), "not yours");
  // symlink_status looks at the name itself, so a link left behind would count even if its target
  // were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
  EXPECT_EQ(doc()["hooks"].size(), 11u);
}

TEST_F(SettingsFolder, HookFolderCreationFailure) {
  // A plain file stands where a parent folder is needed, so creating the folder fails for root
  // too.
  spit(dir_.path() / "file", "x");
  const auto result = commands::install_claude_hooks(dir_.path() / "file" / ".claude", true);
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error(), HasSubstr("Failed to create .claude dir: "));
}

// Walks the status line through its states. Switching on saves the earlier value in the backup,
// copies its command to the sidecar for the script to replay, and points the settings at the
// wrapper. Switching off puts the earlier value back and removes all three helper files.
TEST_F(SettingsFolder, StatusLineStateTable) {
  const std::string wrapper = json(commands::statusline_command(folder())).dump();
  const std::string ours = R"({"command":)" + wrapper + R"(,"type":"command"})";
  const fs::path backup = folder() / commands::kStatusLineBackup;
  const fs::path sidecar = folder() / commands::kStatusLineSidecar;
  const fs::path script = folder() / commands::kStatusLineScript;
  struct Case {
    std::string name;
    // Empty means that the file does not exist before the call.
    std::optional<std::string> settings, backup;
    bool enable;
    std::optional<std::string> status_after;   // statusLine after; none: no member
    std::optional<std::string> sidecar_after;  // none: no sidecar
    std::optional<std::string> backup_after;
  };
  // With no backup and the wrapper already set, the backup records that there was no status line;
  // saving the wrapper as the earlier value would make switching off restore it. An existing
  // backup wins on a second switch on, and the sidecar is rebuilt from it as "old". On the way
  // off, had_statusline must be the boolean true, so "yes" restores nothing. A setting that is no
  // longer the wrapper is the user's newer choice and stays, whatever the backup holds.
  const std::vector<Case> cases = {
      {"first on, object",
       R"({"statusLine":{"command":"echo hi","type":"command"}})",
       {},
       true,
       ours,
       "echo hi",
       R"({"had_statusline":true,"prior_value":{"command":"echo hi","type":"command"}})"},
      {"first on, none",
       "{}",
       {},
       true,
       ours,
       {},
       R"({"had_statusline":false,"prior_value":null})"},
      {"first on, no file",
       {},
       {},
       true,
       ours,
       {},
       R"({"had_statusline":false,"prior_value":null})"},
      {"first on, text",
       R"({"statusLine":"plain"})",
       {},
       true,
       ours,
       {},
       R"({"had_statusline":true,"prior_value":"plain"})"},
      {"first on, blank",
       R"({"statusLine":{"command":"  "}})",
       {},
       true,
       ours,
       {},
       R"({"had_statusline":true,"prior_value":{"command":"  "}})"},
      {"on while already the wrapper",
       R"({"statusLine":)" + ours + "}",
       {},
       true,
       ours,
       {},
       R"({"had_statusline":false,"prior_value":null})"},
      {"on again keeps the backup", R"({"statusLine":)" + ours + "}",
       R"({"had_statusline":true,"prior_value":{"command":"old"}})", true, ours, "old",
       R"({"had_statusline":true,"prior_value":{"command":"old"}})"},
      {"off restores",
       R"({"statusLine":)" + ours + "}",
       R"({"had_statusline":true,"prior_value":{"command":"old","padding":1}})",
       false,
       R"({"command":"old","padding":1})",
       {},
       {}},
      {"off, had false",
       R"({"statusLine":)" + ours + "}",
       R"({"had_statusline":false,"prior_value":null})",
       false,
       {},
       {},
       {}},
      {"off, had text",
       R"({"statusLine":)" + ours + "}",
       R"({"had_statusline":"yes","prior_value":{"command":"x"}})",
       false,
       {},
       {},
       {}},
      {"off, no backup, ours", R"({"statusLine":)" + ours + "}", {}, false, {}, {}, {}},
      {"off, legacy flavour",
       R"({"statusLine":{"command":"powershell -File \"C:/u/.claude/tirvane-statusline.ps1\""}})",
       {},
       false,
       {},
       {},
       {}},
      {"off, no backup, user's",
       R"({"statusLine":{"command":"mine"}})",
       "broken",
       false,
       R"({"command":"mine"})",
       {},
       {}},
      {"off keeps a newer user setting",
       R"({"statusLine":{"command":"newer"}})",
       R"({"had_statusline":true,"prior_value":{"command":"old"}})",
       false,
       R"({"command":"newer"})",
       {},
       {}},
      {"off, no settings file",
       {},
       R"({"had_statusline":false,"prior_value":null})",
       false,
       {},
       {},
       {}},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder());
    fs::create_directories(folder());
    if (c.settings) write(*c.settings);
    if (c.backup) spit(backup, *c.backup);
    // Rows that switch off start with both helper files in place, so their absence afterwards
    // shows that they were deleted.
    if (!c.enable) {
      spit(script, "old script");
      spit(sidecar, "old");
    }
    const auto result = commands::install_statusline_wrapper(folder(), c.enable);
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    // Switching off must not create a settings file, and there is then no document to parse.
    if (!c.settings && !c.enable) {
      EXPECT_FALSE(fs::exists(file())) << c.name;
    } else {
      const json after = doc();
      if (c.status_after) {
        EXPECT_EQ(after["statusLine"], json::parse(*c.status_after)) << c.name;
      } else {
        EXPECT_FALSE(after.contains("statusLine")) << c.name;
      }
    }
    EXPECT_EQ(fs::exists(sidecar), c.sidecar_after.has_value()) << c.name;
    if (c.sidecar_after) {
      // The sidecar holds the bare command, without JSON quoting, so it is compared as text.
      EXPECT_EQ(slurp(sidecar), *c.sidecar_after) << c.name;
    }
    EXPECT_EQ(fs::exists(backup), c.backup_after.has_value()) << c.name;
    if (c.backup_after) {
      // Parsed first, so the backup's layout and key order are left open.
      EXPECT_EQ(json::parse(slurp(backup)), json::parse(*c.backup_after)) << c.name;
    }
    EXPECT_EQ(fs::exists(script), c.enable) << c.name;
    if (c.enable) {
      EXPECT_EQ(slurp(script), commands::statusline_script_text()) << c.name;
    }
  }
}

TEST_F(SettingsFolder, StatusLineOffWithNothingDoesNothing) {
  ASSERT_TRUE(commands::install_statusline_wrapper(folder(), false));
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(SettingsFolder, StatusLineOnTwiceWritesSettingsOnce) {
  write(R"({"statusLine":{"command":"echo hi","type":"command"}})");
  ASSERT_TRUE(commands::install_statusline_wrapper(folder(), true));
  struct stat first {};
  ::stat(file().c_str(), &first);
  ASSERT_TRUE(commands::install_statusline_wrapper(folder(), true));
  struct stat second {};
  ::stat(file().c_str(), &second);
  // The first install has already put the wrapper in place, so the second has nothing to change
  // and must not replace the file.
  EXPECT_EQ(first.st_ino, second.st_ino);
}

TEST_F(SettingsFolder, StatusLineKeepsTheUsersOtherSettings) {
  // padding and refreshInterval say how the client shows the line, not what it runs. They have to
  // stay in force while the wrapper is on, so only the command is swapped.
  const json before = json::parse(
      R"({"statusLine":{"command":"echo hi","padding":2,"refreshInterval":5,"type":"command"}})");
  write(before.dump());
  ASSERT_TRUE(commands::install_statusline_wrapper(folder(), true));
  const json on = doc()["statusLine"];
  EXPECT_EQ(on["command"], commands::statusline_command(folder()));
  EXPECT_EQ(on["padding"], 2);
  EXPECT_EQ(on["refreshInterval"], 5);
  ASSERT_TRUE(commands::install_statusline_wrapper(folder(), false));
  EXPECT_EQ(doc(), before);
}

// A stand-in `claude` on PATH that prints the given version, or none at all.
TEST_F(SettingsFolder, HooksFollowTheInstalledClientsVersion) {
  const fs::path bin = dir_.path() / "bin";
  fs::create_directories(bin);
  // set_claude_hooks takes no folder, so this variable is what points it at the fixture's files.
  ScopedEnv config("CLAUDE_CONFIG_DIR", folder().string());
  ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  const auto events = [&] {
    std::vector<std::string> names;
    // Copied into a named value because items refers to its object, and the temporary from doc
    // would be gone before the loop ran.
    const json hooks = doc()["hooks"];
    for (const auto& [name, _] : hooks.items()) names.push_back(name);
    return names;
  };
  const auto client = [&](std::string_view version) {
    spit(bin / "claude", fmt::format("#!/bin/sh\necho '{} (Claude Code)'\n", version));
    // Without the execute bit, the lookup on PATH could not start the script.
    fs::permissions(bin / "claude", fs::perms::owner_all);
  };

  // 2.1.75 and 2.1.76 sit on either side of the version that brings PostCompact, hence ten events
  // here and eleven below.
  client("2.1.75");
  ASSERT_TRUE(commands::set_claude_hooks(true));
  EXPECT_EQ(events().size(), 10u);
  EXPECT_FALSE(doc()["hooks"].contains("PostCompact"));

  client("2.1.76");
  ASSERT_TRUE(commands::set_claude_hooks(true));
  EXPECT_EQ(events().size(), 11u);

  // Back on an older client, the event it does not know leaves again; the user's entry stays.
  json d = doc();
  // Placed before the own entry, so the next install has to pick its own one out and not simply
  // drop the first or the whole array.
  d["hooks"]["PostCompact"].insert(d["hooks"]["PostCompact"].begin(),
                                   json::parse(R"({"hooks":[{"command":"mine","type":"command"}]})"));
  write(d.dump());
  client("1.0.0");
  ASSERT_TRUE(commands::set_claude_hooks(true));
  EXPECT_EQ(doc()["hooks"]["PostCompact"].size(), 1u);
  EXPECT_EQ(doc()["hooks"]["PostCompact"][0]["hooks"][0]["command"], "mine");

  // No client to ask, or one that hangs: the whole set.
  fs::remove(file());
  fs::remove(bin / "claude");
  ASSERT_TRUE(commands::set_claude_hooks(true));
  EXPECT_EQ(events().size(), 11u);
  // Starting without a file makes the count below come from this install and not from the one
  // before.
  fs::remove(file());
  // exec turns the shell into the sleep, so the client is a single process and ending it leaves no
  // child behind.
  spit(bin / "claude", "#!/bin/sh\nexec sleep 30\n");
  fs::permissions(bin / "claude", fs::perms::owner_all);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(commands::set_claude_hooks(true));
  // Well below the 30 seconds the client sleeps, so passing means the query was cut short and not
  // waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(events().size(), 11u);
}

TEST(ClientVersion, Parse) {
  using V = commands::ClientVersion;
  // Text after the numbers is ignored, and so is a leading "v". Output without a version gives no
  // value, which is different from version zero.
  EXPECT_EQ(commands::parse_client_version("2.1.76 (Claude Code)\n"), (V{2, 1, 76}));
  EXPECT_EQ(commands::parse_client_version("v10.0.3"), (V{10, 0, 3}));
  EXPECT_FALSE(commands::parse_client_version("Claude Code"));
  EXPECT_FALSE(commands::parse_client_version(""));
}

TEST_F(SettingsFolder, StatusLineCommandIsQuotedForTheShell) {
  // Single quotes keep $(x) from being expanded. A quote in the path cannot stand inside them, so
  // it closes the string, adds an escaped quote and opens the string again: o'neil becomes
  // o'\''neil.
  EXPECT_EQ(commands::statusline_command("/home/o'neil/$(x)/.claude"),
            "sh '/home/o'\\''neil/$(x)/.claude/tirvane-statusline.sh'");
}

// Real sh and curl: the wrapper forwards its input and prints the earlier command's output.
TEST_F(SettingsFolder, WrapperForwardsAndReplays) {
  TempDir odd;
  // Holds a quote, a space and a command substitution, so one missing pair of quotes in the
  // command or the script would break the run.
  const fs::path weird = odd.path() / "it's $(here)" / ".claude";
  fs::create_directories(weird);
  // The earlier command reads a line from its input and prints it back. It can do so only if the
  // wrapper hands on the same input that it forwards.
  spit(weird / "settings.json",
       R"({"statusLine":{"command":"read x; printf 'prev:%s' \"$x\"","type":"command"}})");
  ASSERT_TRUE(commands::install_statusline_wrapper(weird, true));
  const json settings = json::parse(slurp(weird / "settings.json"));
  // Taken from the written settings, so the string that runs is the one the client would run,
  // quoting included.
  const std::string command = settings["statusLine"]["command"];
  // Nothing listens on the port: the forward fails quietly, the status line still renders.
  EXPECT_EQ(run_sh(command, "{\"a\":1}\n"), "prev:{\"a\":1}");
}

TEST(ClaudeDirs, EnvironmentAndComparison) {
  {
    // A variable holding only blanks counts as unset, so the folder comes from HOME. The blocks
    // limit how long each setting lasts.
    ScopedEnv env("CLAUDE_CONFIG_DIR", "   ");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(commands::claude_config_dir(), fs::path("/home/u/.claude"));
    EXPECT_EQ(commands::get_claude_config_dir(), "/home/u/.claude");
  }
  {
    ScopedEnv env("CLAUDE_CONFIG_DIR", "  /x/y  ");
    EXPECT_EQ(commands::claude_config_dir(), fs::path("/x/y"));
  }
  // Neither path exists, so nothing can be resolved on disk and the names decide: a trailing slash
  // is ignored, a difference in case is not. Existing folders are compared after following links,
  // as the last check shows.
  EXPECT_TRUE(commands::same_folder("/no/such/dir/", "/no/such/dir"));
  EXPECT_FALSE(commands::same_folder("/no/such/Dir", "/no/such/dir"));
  TempDir dir;
  fs::create_directories(dir.path() / "real");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  EXPECT_TRUE(commands::same_folder(dir.path() / "link", dir.path() / "real/"));
}

// Sets up two folders: the default one under HOME and the one CLAUDE_CONFIG_DIR names. Cleanup
// applies to the first because the second is the one in use.
class LegacyCleanup : public testing::Test {
 protected:
  fs::path old_dir() const { return home_.path() / ".claude"; }
  fs::path active() const { return other_.path() / "claude"; }
  // Must stay above the ScopedEnv members, since members are initialised in order of declaration
  // and those two read these paths.
  TempDir home_, other_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv config_env_{"CLAUDE_CONFIG_DIR", active().string()};
  LogCapture log_;
};

TEST_F(LegacyCleanup, OnlyABackupLeft) {
  // The command names a script in another folder, so it has to be recognised by the script's name
  // and not by its full path.
  spit(old_dir() / "settings.json",
       R"({"statusLine":{"command":"sh '/x/tirvane-statusline.sh'"}})");
  spit(old_dir() / commands::kStatusLineBackup,
       R"({"had_statusline":true,"prior_value":{"command":"mine"}})");
  commands::cleanup_legacy_install();
  EXPECT_EQ(log_.count(fmt::format(
                "Legacy Tirvane install found in {}; Claude Code reads {}. Removing it.",
                old_dir().string(), active().string())),
            1u);
  // Logged although the file holds no hooks: a removal that finds nothing still counts as done.
  EXPECT_EQ(log_.count("Legacy cleanup: hooks removed from " + old_dir().string()), 1u);
  EXPECT_EQ(log_.count("Legacy cleanup: statusLine restored in " + old_dir().string()), 1u);
  EXPECT_EQ(json::parse(slurp(old_dir() / "settings.json")),
            json::parse(R"({"statusLine":{"command":"mine"}})"));
  EXPECT_FALSE(fs::exists(old_dir() / commands::kStatusLineBackup));
}

TEST_F(LegacyCleanup, BrokenSettingsWithTheScript) {
  spit(old_dir() / "settings.json", "{broken");
  // The settings cannot be parsed, so the script alone marks this folder as a legacy install.
  spit(old_dir() / commands::kLegacyStatusLineScript, "x");
  commands::cleanup_legacy_install();
  EXPECT_EQ(log_.count("Legacy cleanup: hooks removal failed: " +
                       (old_dir() / "settings.json").string() + " is not valid JSON"),
            1u);
  // The second step runs although the first one failed. The script stays, so a later run can still
  // recognise the install.
  EXPECT_EQ(log_.count("Legacy cleanup: statusLine restore failed: "), 1u);
  EXPECT_TRUE(fs::exists(old_dir() / commands::kLegacyStatusLineScript));
  EXPECT_EQ(slurp(old_dir() / "settings.json"), "{broken");
}

TEST_F(LegacyCleanup, LeavesUsersHooksAndTheSameFolderAlone) {
  spit(old_dir() / "settings.json", R"({"hooks":{"Stop":[{"hooks":[{"command":"notify"}]}]}})");
  commands::cleanup_legacy_install();
  // Now both variables lead to the same folder, apart from a trailing slash. The script planted
  // next would count as a legacy trace if the paths were compared as text.
  ScopedEnv same("CLAUDE_CONFIG_DIR", old_dir().string() + "/");
  spit(old_dir() / commands::kStatusLineScript, "x");
  commands::cleanup_legacy_install();
  // Covers both calls: no trace in the first, the active folder in the second.
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_TRUE(fs::exists(old_dir() / commands::kStatusLineScript));
}

TEST(Uninstall, LogsEachStepAndGoesOnAfterFailures) {
  TempDir home, logs;
  ScopedEnv home_env("HOME", home.path().string());
  ScopedEnv config("CLAUDE_CONFIG_DIR", std::nullopt);
  const fs::path dir = home.path() / ".claude";
  spit(dir / "settings.json", "[]");
  // The clock is passed in, which fixes the number in brackets and lets the whole log be compared.
  commands::uninstall_cleanup(logs.path(), [] { return std::int64_t(42); });
  const std::string not_object = (dir / "settings.json").string() +
                                 " does not contain a JSON object, so Tirvane left it untouched.";
  // Both steps report the same refusal and the run still reaches its last line, so neither failure
  // stops the other step.
  EXPECT_EQ(slurp(logs.path() / "uninstall-cleanup.log"),
            "[42] uninstall-cleanup: starting\n"
            "[42] uninstall-cleanup: hook removal reported (non-fatal): " +
                not_object +
                "\n"
                "[42] uninstall-cleanup: statusline removal reported (non-fatal): " +
                not_object +
                "\n"
                "[42] uninstall-cleanup: done\n");
  // A folder where the file belongs is reported as such, not taken for an empty file.
  fs::remove(dir / "settings.json");
  fs::create_directories(dir / "settings.json");
  // A separate folder, because the log is appended to and the earlier lines would mix with these.
  TempDir more_logs;
  commands::uninstall_cleanup(more_logs.path(), [] { return std::int64_t(42); });
  const std::string is_folder =
      "Failed to read " + (dir / "settings.json").string() + ": Is a directory (os error 21)";
  EXPECT_THAT(slurp(more_logs.path() / "uninstall-cleanup.log"),
              HasSubstr("hook removal reported (non-fatal): " + is_folder +
                        "\n[42] "
                        "uninstall-cleanup: statusline removal reported (non-fatal): " +
                        is_folder + "\n"));
  // Files the reader refuses, rather than crash on: each step reports it, the mode goes on.
  const std::string own_hook =
      R"({"hooks":[{"command":)" + nlohmann::json(commands::activity_hook_command()).dump() + "}]}";
  // The first document has a number too large for a double, the second nests arrays 100,000 deep.
  // Both contain an own hook, so there is something to remove, and an unchanged file shows that
  // the edit was refused as a whole.
  for (const std::string& hostile :
       {R"({"n":1e400,"hooks":{"Stop":[)" + own_hook + "]}}",
        R"({"hooks":{"Stop":[)" + own_hook + "]},\"x\":" + std::string(100'000, '[') +
            std::string(100'000, ']') + "}"}) {
    // On the first round this name is still a directory, which remove_all can delete as well.
    fs::remove_all(dir / "settings.json");
    spit(dir / "settings.json", hostile);
    TempDir hostile_logs;
    commands::uninstall_cleanup(hostile_logs.path(), [] { return std::int64_t(42); });
    const std::string log = slurp(hostile_logs.path() / "uninstall-cleanup.log");
    EXPECT_THAT(log, HasSubstr("hook removal reported (non-fatal): " +
                               (dir / "settings.json").string() + " is not valid JSON ("));
    EXPECT_THAT(log, HasSubstr("[42] uninstall-cleanup: done\n"));
    EXPECT_EQ(slurp(dir / "settings.json"), hostile);
  }
  ScopedEnv no_home("HOME", std::nullopt);
  // Without a home the password database still names one; the log file is appended to.
  commands::uninstall_cleanup(logs.path(), [] { return std::int64_t(-5); });
  // Goes to the same log as the first run. A clock value below zero is written as 0, so -5 appears
  // as [0].
  EXPECT_THAT(slurp(logs.path() / "uninstall-cleanup.log"),
              HasSubstr("[0] uninstall-cleanup: done\n"));
}

}  // namespace

#include "fakes/fake_app.h"
#include "features.h"

namespace {

// Goes through the command table by name, so it covers the registration and the decoding of
// arguments on top of the functions tested above.
TEST(ClaudeCommands, RowsDecodeTheirArgumentsAndAnswer) {
  TempDir home;
  ScopedEnv home_env("HOME", home.path().string());
  ScopedEnv config("CLAUDE_CONFIG_DIR", (home.path() / "cfg").string());
  tirvane_lib::fakes::FakeApp fake;
  // Hands the request to the dispatcher, which must accept the name, and then waits for the reply.
  // A handler that never answered would show up here.
  const auto answer = [&](std::string name, tirvane_lib::Json args) {
    auto call = fake.request(std::move(name), std::move(args));
    EXPECT_TRUE(tirvane_lib::invoke_handler(call.request));
    return call.reply->wait();
  };
  EXPECT_EQ(answer("get_claude_config_dir", tirvane_lib::Json::object()),
            tirvane_lib::fakes::Answer::resolved((home.path() / "cfg").string()));
  EXPECT_EQ(answer("set_claude_hooks", {{"enabled", true}}),
            tirvane_lib::fakes::Answer::resolved(nullptr));
  // The folder did not exist before, so the handler has created it in the place the variable
  // names.
  EXPECT_TRUE(fs::exists(home.path() / "cfg" / "settings.json"));
  // A string is not taken for a boolean: the call is answered with a failure instead of being read
  // as true.
  EXPECT_EQ(answer("set_claude_statusline", {{"enabled", "yes"}})->ok, false);
  EXPECT_EQ(answer("set_claude_statusline", {{"enabled", false}}),
            tirvane_lib::fakes::Answer::resolved(nullptr));
}

}  // namespace
