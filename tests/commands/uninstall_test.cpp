// The program started with --uninstall-cleanup: settings back as they were, its own log, exit 0.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/claude_settings.h"
#include "support.h"
#include "lib.h"

namespace {

using namespace tirvane_test;
namespace fs = std::filesystem;

TEST(UninstallMode, LeavesTheSettingsFolderAsBeforeInstallation) {
  TempDir home, data, config;
  ScopedEnv home_env("HOME", home.path().string());
  ScopedEnv data_env("XDG_DATA_HOME", data.path().string());
  ScopedEnv config_env("CLAUDE_CONFIG_DIR", config.path().string());
  ScopedEnv display("DISPLAY", std::nullopt);
  // A file in the settings form, as Claude Code's own edits leave it.
  const std::string original =
      "{\n  \"hooks\": {\n    \"Stop\": [\n      {\n        \"hooks\": [\n          {\n"
      "            \"command\": \"notify-send done\",\n            \"type\": \"command\"\n"
      "          }\n        ]\n      }\n    ]\n  },\n  \"model\": \"opus\",\n"
      "  \"statusLine\": {\n    \"command\": \"echo mine\",\n    \"type\": \"command\"\n  }\n}";
  spit(config.path() / "settings.json", original);
  ASSERT_TRUE(tirvane_lib::commands::set_claude_hooks(true));
  ASSERT_TRUE(tirvane_lib::commands::set_claude_statusline(true));
  ASSERT_NE(slurp(config.path() / "settings.json"), original);

  std::string program = "tirvane", other = "--autostart", flag = "--uninstall-cleanup";
  char* argv[] = {program.data(), other.data(), flag.data(), nullptr};
  EXPECT_EQ(tirvane_lib::run(3, argv), 0);

  EXPECT_EQ(slurp(config.path() / "settings.json"), original);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(config.path()))
    names.push_back(entry.path().filename());
  EXPECT_THAT(names, testing::ElementsAre("settings.json"));
  const std::string log = slurp(data.path() / "com.tirvane.app" / "logs" / "uninstall-cleanup.log");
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
