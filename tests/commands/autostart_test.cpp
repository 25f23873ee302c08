#include "commands/autostart.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commands/support.h"
#include "fakes/fake_launch_at_login.h"

namespace tirvane_lib::commands {
namespace {

using platform::EntryState;
using platform::StartupTaskState;
using tirvane_test::slurp;
using tirvane_test::spit;
using tirvane_test::TempDir;

// What a desktop reads back from an Exec value: the string unescaped, then split as the
// Desktop Entry Specification quotes it, then "%%" as "%".
std::vector<std::string> exec_argv(const std::string& entry_text) {
  GKeyFile* file = g_key_file_new();
  EXPECT_TRUE(g_key_file_load_from_data(file, entry_text.data(), entry_text.size(),
                                        G_KEY_FILE_NONE, nullptr));
  gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  g_key_file_free(file);
  std::vector<std::string> argv;
  gchar** parsed = nullptr;
  EXPECT_TRUE(exec && g_shell_parse_argv(exec, nullptr, &parsed, nullptr)) << exec;
  for (gchar** a = parsed; a && *a; ++a) {
    std::string arg = *a;
    for (auto at = arg.find("%%"); at != std::string::npos; at = arg.find("%%", at + 1)) {
      arg.erase(at, 1);
    }
    argv.push_back(arg);
  }
  g_strfreev(parsed);
  g_free(exec);
  return argv;
}

// desktop-file-validate's verdict on a file: empty when it found nothing to complain about.
std::string validate(const std::filesystem::path& file) {
  const std::string command = "desktop-file-validate '" + file.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  const int status = pipe ? ::pclose(pipe) : -1;
  return status == 0 ? out : "exit " + std::to_string(status) + ": " + out;
}

TEST(DesktopExec, AnyProgramPathSurvivesTheRoundTripAndValidates) {
  const std::string paths[] = {
      "/opt/tirvane/tirvane",
      "/home/ann/My Apps/tirvane",
      "/home/ann/50% off/tirvane",
      "/home/ann/it's \"quoted\"/tirvane",
      "/home/ann/$HOME`x`/back\\slash/tirvane",
      "/home/ann/semi;colon&pipe|/t*?#(x)~<>",
      "/home/ann/tab\there/tirvane",
  };
  TempDir dir;
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    const std::string text = platform::autostart_entry_text("Tirvane", "live widgets", path);
    EXPECT_EQ(exec_argv(text), std::vector<std::string>{path});
    const auto file = dir.path() / "Tirvane.desktop";
    spit(file, text);
    EXPECT_EQ(validate(file), "");
  }
  EXPECT_EQ(platform::desktop_exec_value("/usr/bin/tirvane"), "/usr/bin/tirvane");
}

TEST(AutostartEntryState, ReadsTheUsersOffMarkers) {
  const std::pair<std::string, Result<EntryState>> cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=x\n", EntryState::Enabled},
      {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=true\n", EntryState::Enabled},
      {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n", EntryState::DisabledByUser},
      {"[Desktop Entry]\nExec=x\nHidden=true\n", EntryState::DisabledByUser},
      {"[Desktop Entry]\nExec=x\nHidden=false\n", EntryState::Enabled},
  };
  for (const auto& [text, state] : cases) EXPECT_EQ(platform::autostart_entry_state(text), state) << text;
  EXPECT_FALSE(platform::autostart_entry_state("not an entry"));
  EXPECT_FALSE(platform::autostart_entry_state("[Other]\nExec=x\n"));
}

// A direct installation on a real autostart folder.
struct Direct {
  TempDir dir;
  std::unique_ptr<platform::LaunchAtLogin> entry = platform::xdg_autostart(
      dir.path() / "autostart", "Tirvane", "Tirvane - live widgets", "/opt/My Apps/tirvane");
  fakes::FakeStartupTask task;
  LaunchAtLoginSystem system{false, *entry, task};
  std::filesystem::path flag = dir.path() / "com.tirvane.app" / "launch-at-login.flag";
  std::filesystem::path file = dir.path() / "autostart" / "Tirvane.desktop";
};

TEST(AutostartSet, DirectWritesOrRemovesTheEntryAndRecordsTheChoice) {
  Direct d;
  ASSERT_TRUE(autostart_set(d.system, d.flag, true));
  EXPECT_EQ(slurp(d.flag), "1");
  EXPECT_EQ(validate(d.file), "");
  EXPECT_EQ(exec_argv(slurp(d.file)), std::vector<std::string>{"/opt/My Apps/tirvane"});
  EXPECT_EQ(autostart_is_enabled(d.system), true);
  EXPECT_EQ(std::filesystem::status(d.file).permissions() & std::filesystem::perms::group_write,
            std::filesystem::perms::none);

  ASSERT_TRUE(autostart_set(d.system, d.flag, false));
  EXPECT_EQ(slurp(d.flag), "0");
  EXPECT_FALSE(std::filesystem::exists(d.file));
  EXPECT_EQ(autostart_is_enabled(d.system), false);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.flag.parent_path()), {}), 1);
}

TEST(AutostartSet, DirectEntrySwitchedOffByTheUserCountsAsOffUntilSwitchedOnAgain) {
  Direct d;
  spit(d.file, "[Desktop Entry]\nType=Application\nExec=x\nX-GNOME-Autostart-enabled=false\n");
  EXPECT_EQ(autostart_is_enabled(d.system), false);
  ASSERT_TRUE(autostart_set(d.system, d.flag, true));
  EXPECT_EQ(autostart_is_enabled(d.system), true);
}

TEST(AutostartSet, DirectFailureKeepsTheFlagAndAnUnwritableFlagOnlyWarns) {
  fakes::FakeLaunchEntry entry;
  fakes::FakeStartupTask task;
  LaunchAtLoginSystem system{false, entry, task};
  TempDir dir;
  const auto flag = dir.path() / "launch-at-login.flag";
  spit(flag, "0");
  entry.refuse = "cannot create /ro/autostart: Permission denied";
  EXPECT_EQ(autostart_set(system, flag, true),
            Result<void>(fail("cannot create /ro/autostart: Permission denied")));
  EXPECT_EQ(slurp(flag), "0");

  entry.refuse.clear();
  tirvane_test::LogCapture log;
  const auto blocked = dir.path() / "a-file" / "launch-at-login.flag";
  spit(dir.path() / "a-file", "");
  EXPECT_TRUE(autostart_set(system, blocked, true));
  EXPECT_TRUE(autostart_set(system, std::nullopt, true));
  logging::info("test", "end of records");
  for (int i = 0; i < 2000 && log.count("end of records") == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(log.count("[tirvane_lib::commands::autostart][WARN] autostart: could not remember "
                      "the choice: Failed to write"),
            1u);
}

TEST(RepairLaunchAtLogin, RestoresOnlyAMissingEntryWhenTheFlagSaysOn) {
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
    entry.refuse = c.refuse;
    fakes::FakeStartupTask task;
    const auto flag = dir.path() / "launch-at-login.flag";
    if (c.flag) spit(flag, *c.flag);

    repair_launch_at_login({c.packaged, entry, task}, flag);

    EXPECT_EQ(entry.entry, c.after);
    EXPECT_EQ(entry.enables, c.enables);
    logging::info("test", "end of records");
    for (int i = 0; i < 2000 && log.count("end of records") == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(log.count("autostart:"), std::string_view(c.record).empty() ? 0u : 1u);
    if (*c.record) EXPECT_EQ(log.count(c.record), 1u);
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
  fakes::FakeLaunchEntry entry;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    fakes::FakeStartupTask task;
    task.current = c.state;
    task.after_request = c.state;
    LaunchAtLoginSystem system{true, entry, task};
    EXPECT_EQ(autostart_is_enabled(system), c.enabled);
    EXPECT_EQ(autostart_set(system, flag, true), c.set_true);
    EXPECT_TRUE(autostart_set(system, flag, false));
    EXPECT_EQ(task.current, StartupTaskState::Disabled);
  }
  fakes::FakeStartupTask failing;
  failing.refuse = "no portal";
  LaunchAtLoginSystem system{true, entry, failing};
  EXPECT_EQ(autostart_is_enabled(system), Result<bool>(fail("StartupTask::GetAsync: no portal")));
  EXPECT_EQ(autostart_set(system, flag, true),
            Result<void>(fail("StartupTask::RequestEnableAsync: no portal")));
  EXPECT_EQ(autostart_set(system, flag, false),
            Result<void>(fail("StartupTask::Disable: no portal")));
  EXPECT_FALSE(std::filesystem::exists(flag));
  EXPECT_EQ(entry.enables, 0);
}

}  // namespace
}  // namespace tirvane_lib::commands
