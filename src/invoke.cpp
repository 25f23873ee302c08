#include "invoke.h"

#include <array>

#include "commands/claude_settings.h"
#include "shell/command.h"

namespace tirvane_lib {
namespace {

using shell::Command;
using shell::Request;

// One row per command: its exact name, its mode and its arm, e.g.
//   Command{"resize_window", Mode::Inline, [](Request& r) {
//     return call(r, window::resize, arg<std::uint32_t>("width"), arg<std::uint32_t>("height"));
//   }},
// A command whose body is not there yet has no row: the shell then answers "not found".
using shell::arg;
using shell::call;
using shell::Mode;

constexpr shell::CommandTable kCommands(std::array{
    Command{"set_claude_hooks", Mode::Inline, [](Request& r) {
      return call(r, commands::set_claude_hooks, arg<bool>("enabled")); }},
    Command{"set_claude_statusline", Mode::Inline, [](Request& r) {
      return call(r, commands::set_claude_statusline, arg<bool>("enabled")); }},
    Command{"get_claude_config_dir", Mode::Inline, [](Request& r) {
      return call(r, [] { return Json(commands::get_claude_config_dir()); }); }},
});

}  // namespace

bool invoke_handler(Request& request) {
  const Command* command = kCommands.find(request.name);
  if (!command) return false;
  shell::run(*command, std::move(request));
  return true;
}

}  // namespace tirvane_lib
