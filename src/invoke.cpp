#include "invoke.h"

#include <array>
#include <functional>

#include "commands/github_token.h"
#include "shell/command.h"

namespace tirvane_lib {
namespace {

using shell::arg;
using shell::call;
using shell::Command;
using shell::Mode;
using shell::Request;

// One row per command: its exact name, its mode and its arm, e.g.
//   Command{"resize_window", Mode::Inline, [](Request& r) {
//     return call(r, window::resize, arg<std::uint32_t>("width"), arg<std::uint32_t>("height"));
//   }},
// A command whose body is not there yet has no row: the shell then answers "not found".
constexpr shell::CommandTable kCommands(std::array{
    Command{"protect_github_token", Mode::Blocking,
            [](Request& r) {
              return call(r, std::bind_front(commands::protect_github_token, r.app),
                          arg<std::string>("token"));
            }},
    Command{"unprotect_github_token", Mode::Blocking,
            [](Request& r) {
              return call(r, std::bind_front(commands::unprotect_github_token, r.app),
                          arg<std::string>("blob"));
            }},
});

}  // namespace

bool invoke_handler(Request& request) {
  const Command* command = kCommands.find(request.name);
  if (!command) return false;
  shell::run(*command, std::move(request));
  return true;
}

}  // namespace tirvane_lib
