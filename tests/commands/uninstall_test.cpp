// The program started with --uninstall-cleanup: settings back as they were, its own log, exit 0.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/claude_settings.h"
#include "lib.h"
#include "support.h"

namespace {

using namespace tirvane_test;
namespace fs = std::filesystem;

// Installs both settings into temporary folders, runs the cleanup in this process and compares the
// file byte for byte. The folders are declared before the variables, so the environment is
// restored before they are destroyed.
TEST(UninstallMode, LeavesTheSettingsFolderAsBeforeInstallation) {
  TempDir home, data, config;
  ScopedEnv home_env("HOME", home.path().string());
  ScopedEnv data_env("XDG_DATA_HOME", data.path().string());
  ScopedEnv config_env("CLAUDE_CONFIG_DIR", config.path().string());
  ScopedEnv display("DISPLAY", std::nullopt);
  // A file in the settings form, its keys in the user's order and numbers in the user's text.
  const std::string original =
      "{\n  \"model\": \"opus\",\n  \"hooks\": {\n    \"Stop\": [\n      {\n"
      "        \"hooks\": [\n          {\n            \"type\": \"command\",\n"
      "            \"command\": \"notify-send done\",\n            \"timeout\": 3.0E1\n"
      "          }\n        ]\n      }\n    ]\n  },\n  \"statusLine\": {\n"
      "    \"type\": \"command\",\n    \"command\": \"echo mine\",\n    \"padding\": -0\n  },\n"
      "  \"feedbackSurveyState\": {\n    \"lastShownTime\": 17537174459180000000000\n  }\n}";
  spit(config.path() / "settings.json", original);
  ASSERT_TRUE(tirvane_lib::commands::set_claude_hooks(true));
  ASSERT_TRUE(tirvane_lib::commands::set_claude_statusline(true));
  // Without this, setters that changed nothing would let the final comparison pass with no cleanup
  // done.
  ASSERT_NE(slurp(config.path() / "settings.json"), original);

  // The flag comes second on purpose: it has to be found behind another argument. The strings own
  // the writable characters that argv points to.
  std::string program = "tirvane", other = "--autostart", flag = "--uninstall-cleanup";
  char* argv[] = {program.data(), other.data(), flag.data(), nullptr};
  EXPECT_EQ(tirvane_lib::run(3, argv), 0);

  // Equal text, not just equal JSON: 3.0E1, -0 and an integer too large for 64 bits would easily
  // change if read as numbers and written again.
  EXPECT_EQ(slurp(config.path() / "settings.json"), original);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(config.path()))
    names.push_back(entry.path().filename());
  // No backup or temporary file may stay beside the settings.
  EXPECT_THAT(names, testing::ElementsAre("settings.json"));
  const std::string log = slurp(data.path() / "com.tirvane.app" / "logs" / "uninstall-cleanup.log");
  // MatchesRegex has to match the whole text, so an extra, missing or reordered line fails.
  EXPECT_THAT(
      log,
      testing::MatchesRegex(
          "\\[[0-9]+\\] uninstall-cleanup: starting\n"
          "\\[[0-9]+\\] uninstall-cleanup: Claude Code hooks removed \\(or were already absent\\)\n"
          "\\[[0-9]+\\] uninstall-cleanup: statusLine restored to its prior value \\(or was "
          "already absent\\)\n"
          "\\[[0-9]+\\] uninstall-cleanup: done\n"));
  // No other log: the logging facility never started.
  EXPECT_FALSE(fs::exists(data.path() / "com.tirvane.app" / "logs" / "tirvane.log"));
}

}  // namespace
