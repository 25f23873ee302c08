/*
 * Covers turning launch at login on and off, and repairing it afterwards, along two routes chosen
 * by the first member of LaunchAtLoginSystem. When it is false, the choice goes to an autostart
 * entry and is remembered in a flag file; when true, a startup task holds the state and the flag
 * file plays no part. Fakes stand in for both the entry and the task, while flags are real files
 * in a temporary directory. The repair reads the flag and recreates an entry that has gone
 * missing.
 */
#include "commands/autostart.h"

#include <gtest/gtest.h>

#include "fakes/fake_launch_at_login.h"
#include "support.h"

namespace tirvane_lib::commands {
namespace {

using platform::EntryState;
using platform::StartupTaskState;
using tirvane_test::slurp;
using tirvane_test::spit;
using tirvane_test::TempDir;

TEST(AutostartSet, DirectFailureKeepsTheFlagAndAnUnwritableFlagOnlyWarns) {
  fakes::FakeLaunchEntry entry;
  fakes::FakeStartupTask task;
  // Unpackaged, so the entry is what gets changed; the task is there just to fill the struct.
  LaunchAtLoginSystem system{false, entry, task};
  TempDir dir;
  const auto flag = dir.path() / "launch-at-login.flag";
  // Starting from "0" makes a wrongly written "1" visible. The entry has to succeed before the
  // flag is touched, or the flag would record a choice that never took effect.
  spit(flag, "0");
  entry.refuse = "cannot create /ro/autostart: Permission denied";
  EXPECT_EQ(autostart_set(system, flag, true),
            Result<void>(fail("cannot create /ro/autostart: Permission denied")));
  EXPECT_EQ(slurp(flag), "0");

  entry.refuse.clear();
  tirvane_test::LogCapture log;
  // The parent of this path is a plain file, so the flag can't be written there even by a
  // privileged user.
  const auto blocked = dir.path() / "a-file" / "launch-at-login.flag";
  spit(dir.path() / "a-file", "");
  EXPECT_TRUE(autostart_set(system, blocked, true));
  EXPECT_TRUE(autostart_set(system, std::nullopt, true));
  log.settle();
  // Two calls, one warning: the blocked path warns, while having no flag path at all is silent.
  // Both calls still succeed, because the entry itself was set.
  EXPECT_EQ(log.count("[tirvane_lib::commands::autostart][WARN] autostart: could not remember "
                      "the choice: Failed to write"),
            1u);
}

TEST(RepairLaunchAtLogin, RestoresOnlyAMissingEntryWhenTheFlagSaysOn) {
  // Surrounding white space in the flag is ignored, so "1\n" and " 1 " mean on, but "11" and
  // "true" don't. Even with the flag on, an entry is restored only from Absent, and a packaged
  // system is left alone.
  struct Case {
    const char* name;
    std::optional<std::string> flag;  // none: no flag file
    bool packaged;
    EntryState entry;
    std::string refuse;
    EntryState after;
    int enables;
    const char* record;  // the one record expected, or ""
  } cases[] = {
      {"on, entry missing", "1\n", false, EntryState::Absent, "", EntryState::Enabled, 1,
       "[INFO] autostart: Launch at login was on but its autostart entry was missing; restored"},
      {"on, entry present", "1", false, EntryState::Enabled, "", EntryState::Enabled, 0, ""},
      // The user's own "off" in the desktop's startup settings stays off.
      {"on, switched off by the user", " 1 ", false, EntryState::DisabledByUser, "",
       EntryState::DisabledByUser, 0, ""},
      {"off", "0", false, EntryState::Absent, "", EntryState::Absent, 0, ""},
      {"true", "true", false, EntryState::Absent, "", EntryState::Absent, 0, ""},
      {"11", "11", false, EntryState::Absent, "", EntryState::Absent, 0, ""},
      {"no flag", std::nullopt, false, EntryState::Absent, "", EntryState::Absent, 0, ""},
      {"packaged", "1", true, EntryState::Absent, "", EntryState::Absent, 0, ""},
      {"unreadable entry", "1", false, EntryState::Absent, "broken", EntryState::Absent, 0,
       "[WARN] autostart: could not read the autostart entry: broken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tirvane_test::LogCapture log;
    TempDir dir;
    fakes::FakeLaunchEntry entry;
    entry.entry = c.entry;
    // A non-empty text makes the entry fail when it is read, so the repair warns and doesn't try
    // to enable it.
    entry.refuse = c.refuse;
    fakes::FakeStartupTask task;
    const auto flag = dir.path() / "launch-at-login.flag";
    if (c.flag) spit(flag, *c.flag);

    repair_launch_at_login({c.packaged, entry, task}, flag);

    EXPECT_EQ(entry.entry, c.after);
    EXPECT_EQ(entry.enables, c.enables);
    log.settle();
    // Counting the common prefix catches unexpected records too, such as a second message beside
    // the right one. Cases that change nothing must also log nothing.
    EXPECT_EQ(log.count("autostart:"), std::string_view(c.record).empty() ? 0u : 1u);
    if (*c.record) {
      EXPECT_EQ(log.count(c.record), 1u);
    }
  }
}

TEST(Autostart, PackagedMapsTheStartupTaskStatesAndWritesNoFlag) {
  struct Case {
    StartupTaskState state;
    bool enabled;
    Result<void> set_true;
  } cases[] = {
      {StartupTaskState::Enabled, true, {}},
      {StartupTaskState::EnabledByPolicy, true, {}},
      {StartupTaskState::Disabled, false, fail("Couldn't enable launch at login.")},
      {StartupTaskState::DisabledByUser, false,
       fail("Launch at login was turned off in your desktop's settings for background apps. "
            "Only you can turn it back on there -- Tirvane isn't allowed to.")},
      {StartupTaskState::DisabledByPolicy, false,
       fail("Launch at login is disabled by a policy on this PC.")},
  };
  TempDir dir;
  const auto flag = dir.path() / "launch-at-login.flag";
  // Shared by the whole test, so the final count of enables covers the successful calls as well as
  // the failing ones.
  fakes::FakeLaunchEntry entry;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    fakes::FakeStartupTask task;
    task.current = c.state;
    // The request leaves the state where it was, as if the system had declined to change it. For
    // Disabled this yields the general "Couldn't enable" text, while the two refusing states have
    // their own explanations.
    task.after_request = c.state;
    LaunchAtLoginSystem system{true, entry, task};
    EXPECT_EQ(autostart_is_enabled(system), c.enabled);
    EXPECT_EQ(autostart_set(system, flag, true), c.set_true);
    // Turning off succeeds from each listed state, including those set by policy, and ends in
    // Disabled.
    EXPECT_TRUE(autostart_set(system, flag, false));
    EXPECT_EQ(task.current, StartupTaskState::Disabled);
  }
  // With the task refusing, each operation puts the name of its own step before the task's text,
  // so the three errors can be told apart.
  fakes::FakeStartupTask failing;
  failing.refuse = "no portal";
  LaunchAtLoginSystem system{true, entry, failing};
  EXPECT_EQ(autostart_is_enabled(system), Result<bool>(fail("StartupTask::GetAsync: no portal")));
  EXPECT_EQ(autostart_set(system, flag, true),
            Result<void>(fail("StartupTask::RequestEnableAsync: no portal")));
  EXPECT_EQ(autostart_set(system, flag, false),
            Result<void>(fail("StartupTask::Disable: no portal")));
  // The flag path was passed to each call that sets the state, yet no file may appear: the startup
  // task is the sole record on this route.
  EXPECT_FALSE(std::filesystem::exists(flag));
  EXPECT_EQ(entry.enables, 0);
}

}  // namespace
}  // namespace tirvane_lib::commands
