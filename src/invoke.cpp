#include "invoke.h"

#include <array>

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
constexpr shell::CommandTable kCommands(std::array<Command, 0>{});

}  // namespace

bool invoke_handler(Request& request) {
  const Command* command = kCommands.find(request.name);
  if (!command) return false;
  shell::run(*command, std::move(request));
  return true;
}

}  // namespace tirvane_lib
