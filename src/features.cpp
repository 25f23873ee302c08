#include "features.h"

#include "commands/audio.h"
#include "commands/battery.h"
#include "commands/brightness.h"
#include "commands/claude_settings.h"
#include "commands/fetch.h"
#include "commands/github_token.h"
#include "commands/network.h"
#include "commands/system.h"
#include "commands/window.h"
#include "shell/command.h"

namespace tirvane_lib {
namespace {

// One line per family. A family whose commands are not there yet has no line: the shell then
// answers "not found". A name that two families define stops the build.
constexpr shell::CommandTable kCommands(shell::join(
    commands::kWindowCommands, commands::kAudioCommands, commands::kBrightnessCommands,
    commands::kBatteryCommands, commands::kSystemCommands, commands::kNetworkCommands,
    commands::kFetchCommands, commands::kGithubTokenCommands, commands::kClaudeSettingsCommands));

}  // namespace

bool invoke_handler(shell::Request& request) {
  const shell::Command* command = kCommands.find(request.name);
  if (!command) return false;
  shell::run(*command, std::move(request));
  return true;
}

}  // namespace tirvane_lib
