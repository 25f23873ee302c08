// The XDG autostart entry on a real folder, checked as desktops read it.
#include "platform/linux/xdg_autostart.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "commands/autostart.h"
#include "fakes/fake_launch_at_login.h"
#include "support.h"

namespace tirvane_lib::commands {
namespace {

using platform::EntryState;
using tirvane_test::slurp;
using tirvane_test::spit;
using tirvane_test::TempDir;

// What a desktop reads back from an Exec value: the string unescaped, then split as the
// Desktop Entry Specification quotes it, then "%%" as "%".
std::vector<std::string> exec_argv(const std::string& entry_text) {
  GKeyFile* file = g_key_file_new();
  // The whole text must parse as a key file; g_key_file_get_string then undoes the file format's
  // own backslash escapes, which is the first of the two quoting layers.
  EXPECT_TRUE(g_key_file_load_from_data(file, entry_text.data(), entry_text.size(),
                                        G_KEY_FILE_NONE, nullptr));
  gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  // The string returned for Exec is a separate copy, so the key file can go first.
  g_key_file_free(file);
  std::vector<std::string> argv;
  gchar** parsed = nullptr;
  EXPECT_TRUE(exec && g_shell_parse_argv(exec, nullptr, &parsed, nullptr)) << exec;
  // When the parse fails, parsed stays null and the result is an empty list, which no expected
  // value here equals.
  for (gchar** a = parsed; a && *a; ++a) {
    std::string arg = *a;
    // After one sign of a pair is erased, the search goes on behind the one that is left, so each
    // pair gives one sign: "%%%%" becomes "%%", not "%".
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
  // pclose gives the raw wait status, so on Linux an exit code of 1 reads as 256. If the tool is
  // not installed, the shell's own failure status shows up here and the check fails.
  const int status = pipe ? ::pclose(pipe) : -1;
  // Output is returned even on success, so a mere warning also fails a comparison with the empty
  // string.
  return status == 0 ? out : "exit " + std::to_string(status) + ": " + out;
}

TEST(DesktopExec, AnyProgramPathSurvivesTheRoundTripAndValidates) {
  // The paths strain different layers: spaces and quotes the argument splitting, the percent sign
  // the field codes, the dollar sign, backquotes and backslash the escapes inside quotes, and the
  // tab the key file's escapes.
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
    // One element is expected: a path with spaces must come back as a single argument, unchanged.
    EXPECT_EQ(exec_argv(text), std::vector<std::string>{path});
    const auto file = dir.path() / "Tirvane.desktop";
    spit(file, text);
    EXPECT_EQ(validate(file), "");
  }
  // A path without special characters is left unquoted.
  EXPECT_EQ(platform::desktop_exec_value("/usr/bin/tirvane"), "/usr/bin/tirvane");
}

TEST(AutostartEntryState, ReadsTheUsersOffMarkers) {
  // Only an explicit marker switches an entry off: X-GNOME-Autostart-enabled=false or Hidden=true.
  // A missing marker, or one with the opposite value, leaves it enabled.
  const std::pair<std::string, Result<EntryState>> cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=x\n", EntryState::Enabled},
      {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=true\n", EntryState::Enabled},
      {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n", EntryState::DisabledByUser},
      {"[Desktop Entry]\nExec=x\nHidden=true\n", EntryState::DisabledByUser},
      {"[Desktop Entry]\nExec=x\nHidden=false\n", EntryState::Enabled},
  };
  for (const auto& [text, state] : cases) EXPECT_EQ(platform::autostart_entry_state(text), state) << text;
  // Text that is no key file, and a key file without the Desktop Entry group, give an error and
  // not a state.
  EXPECT_FALSE(platform::autostart_entry_state("not an entry"));
  EXPECT_FALSE(platform::autostart_entry_state("[Other]\nExec=x\n"));
}

// A direct installation on a real autostart folder.
struct Direct {
  // The order of the members matters: entry and the two paths are built from dir, and system from
  // entry and task. Destruction runs backwards, so the folder goes last.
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
  // The test makes neither the autostart folder nor the flag's folder, so the code under test has
  // to create both.
  ASSERT_TRUE(autostart_set(d.system, d.flag, true));
  EXPECT_EQ(slurp(d.flag), "1");
  EXPECT_EQ(validate(d.file), "");
  EXPECT_EQ(exec_argv(slurp(d.file)), std::vector<std::string>{"/opt/My Apps/tirvane"});
  EXPECT_EQ(autostart_is_enabled(d.system), true);
  EXPECT_EQ(std::filesystem::status(d.file).permissions() & std::filesystem::perms::group_write,
            std::filesystem::perms::none);

  ASSERT_TRUE(autostart_set(d.system, d.flag, false));
  // Switching off writes "0" and keeps the flag file, so a recorded "off" differs from no choice
  // at all.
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
  // An entry already exists here, so switching on must also get rid of the user's marker; finding
  // the file in place is not enough.
  ASSERT_TRUE(autostart_set(d.system, d.flag, true));
  EXPECT_EQ(autostart_is_enabled(d.system), true);
}

}  // namespace
}  // namespace tirvane_lib::commands
