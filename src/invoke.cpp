/*
 * Maps command names to the functions that carry them out, through a table assembled at compile
 * time. Each row pairs a name with a mode and an arm; the arm gives shell::call a callable and the
 * descriptions of the arguments to read from the request. invoke_handler finds the row by name and
 * lets shell::run take over the request. Adding a command means adding a row, either here or in
 * one of the two family arrays joined in front.
 */
#include "invoke.h"

#include <algorithm>
#include <array>
#include <functional>

#include "commands/audio.h"
#include "commands/battery.h"
#include "commands/brightness.h"
#include "commands/clipboard.h"
#include "commands/filedrop_server.h"
#include "commands/claude_settings.h"
#include "commands/fetch.h"
#include "commands/github_token.h"
#include "commands/network.h"
#include "commands/system.h"
#include "commands/window.h"
#include "platform/keyboard.h"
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
template <std::size_t... N>
consteval auto join(const std::array<Command, N>&... parts) {
  // The fold adds up the sizes of the parts, so the result has exactly one slot per row. At least
  // one part is needed, as a + fold over an empty pack does not compile.
  std::array<Command, (N + ...)> all{};
  // The offset of the next free slot. The comma fold below runs left to right: parts of 2 and 3
  // rows are copied to slots 0 and 2, and i ends at 5, the full size.
  std::size_t i = 0;
  ((std::ranges::copy(parts, all.begin() + i), i += N), ...);
  return all;
}

// The clipboard and file-server rows come first, then the rows written out here, whose number
// std::array deduces. As a constexpr object the whole table is built by the compiler, so every row
// must be a constant expression and its lambda can capture nothing.
constexpr shell::CommandTable kCommands(join(commands::kClipboardCommands,
                                             commands::kFileServerCommands, std::array{
    Command{"get_audio_info", Mode::Blocking,
            [](Request& r) { return call(r, [] { return commands::get_audio_info(); }); }},
    Command{"set_volume", Mode::Blocking,
            [](Request& r) {
              // The lambda fixes the signature at a single float, so call has one clear parameter
              // to match with "level".
              return call(
                  r, [](float level) { return commands::set_volume(level); }, arg<float>("level"));
            }},
    Command{"get_brightness", Mode::Blocking,
            [](Request& r) { return call(r, [] { return commands::get_brightness(); }); }},
    Command{"set_brightness", Mode::Blocking,
            [](Request& r) {
              // This level is an unsigned integer, whereas the volume's is a float; the type given
              // to arg has to follow the lambda's parameter.
              return call(
                  r, [](std::uint32_t level) { return commands::set_brightness(level); },
                  arg<std::uint32_t>("level"));
            }},
    Command{"get_battery_info", Mode::Inline,
            [](Request& r) { return call(r, [] { return commands::get_battery_info(); }); }},
    Command{"get_system_stats", Mode::Blocking,
            [](Request& r) { return call(r, commands::get_system_stats); }},
    Command{"get_network_status", Mode::Blocking,
            [](Request& r) { return call(r, [] { return commands::get_network_status(); }); }},
    Command{"get_os_tag", Mode::Inline, [](Request& r) { return call(r, commands::get_os_tag); }},
    Command{"install_kind", Mode::Inline,
            [](Request& r) { return call(r, commands::install_kind); }},
    // The lookups wait on outside services, so they hold a blocking thread, never a worker.
    Command{"fetch_stock_quote", Mode::Blocking,
            [](Request& r) {
              // The argument descriptions line up with the lambda's parameters by position. Both
              // are strings here, so swapping them would still compile and would look up the range
              // as a symbol.
              return call(
                  r,
                  [](const std::string& symbol, const std::string& range) {
                    return commands::fetch_stock_quote(symbol, range);
                  },
                  arg<std::string>("symbol"), arg<std::string>("range"));
            }},
    Command{"fetch_artist_pic", Mode::Blocking,
            [](Request& r) {
              return call(
                  r, [](const std::string& artist) { return commands::fetch_artist_pic(artist); },
                  arg<std::string>("artist"));
            }},
    Command{"protect_github_token", Mode::Blocking,
            [](Request& r) {
              // bind_front stores its own copy of the application handle as the first parameter,
              // which leaves the token as the one argument to be read from the request.
              return call(r, std::bind_front(commands::protect_github_token, r.app),
                          arg<std::string>("token"));
            }},
    Command{"unprotect_github_token", Mode::Blocking,
            [](Request& r) {
              // Bound in the same way, but the argument is called "blob" here, not "token".
              return call(r, std::bind_front(commands::unprotect_github_token, r.app),
                          arg<std::string>("blob"));
            }},
    Command{"quit_app", Mode::Inline,
            [](Request& r) { return call(r, [&] { commands::quit_app(r.app); }); }},
    Command{"hide_window", Mode::Inline,
            [](Request& r) { return call(r, [&] { commands::hide_window(r.app); }); }},
    Command{"resize_window", Mode::Inline,
            [](Request& r) {
              // The lambda captures the request by reference to reach its application, so it must
              // run while the request still exists. Width and height share a type, and only their
              // order keeps them apart.
              return call(
                  r,
                  [&](std::uint32_t w, std::uint32_t h) { commands::resize_window(r.app, w, h); },
                  arg<std::uint32_t>("width"), arg<std::uint32_t>("height"));
            }},
    Command{"set_window_position", Mode::Inline,
            [](Request& r) {
              // The position is passed on as text; set_window_position has
              // window_manager::position_x turn it into an x coordinate.
              return call(
                  r, [&](const std::string& p) { commands::set_window_position(r.app, p); },
                  arg<std::string>("position"));
            }},
    Command{"start_dragging", Mode::Inline,
            [](Request& r) { return call(r, [&] { commands::start_dragging(r.app); }); }},
    Command{"set_hit_rect", Mode::Inline,
            [](Request& r) {
              // Four doubles in a row: the compiler cannot catch a mix-up, so the order x, y, w, h
              // must be the same in the lambda, the inner call and the argument list.
              return call(
                  r,
                  [&](double x, double y, double w, double h) {
                    commands::set_hit_rect(r.app, x, y, w, h);
                  },
                  arg<double>("x"), arg<double>("y"), arg<double>("w"), arg<double>("h"));
            }},
    Command{"fullscreen_app_active", Mode::Inline,
            [](Request& r) { return call(r, commands::fullscreen_app_active); }},
    Command{"set_fullscreen_hide_enabled", Mode::Inline,
            [](Request& r) {
              // The function is passed directly, with no lambda around it, because it takes just
              // the switch value and needs no application handle.
              return call(r, commands::set_fullscreen_hide_enabled, arg<bool>("enabled"));
            }},
    Command{"set_hotkey_enabled", Mode::Inline,
            [](Request& r) { return call(r, commands::set_hotkey_enabled, arg<bool>("enabled")); }},
    Command{"set_usage_meter_hotkey_enabled", Mode::Inline,
            [](Request& r) {
              return call(r, commands::set_usage_meter_hotkey_enabled, arg<bool>("enabled"));
            }},
    Command{"set_claude_hooks", Mode::Inline,
            [](Request& r) { return call(r, commands::set_claude_hooks, arg<bool>("enabled")); }},
    Command{"set_claude_statusline", Mode::Inline,
            [](Request& r) {
              return call(r, commands::set_claude_statusline, arg<bool>("enabled"));
            }},
    Command{"get_claude_config_dir", Mode::Inline,
            [](Request& r) {
              // The directory is turned into Json inside the lambda, so call receives a ready JSON
              // value and not the function's own return type.
              return call(r, [] { return Json(commands::get_claude_config_dir()); });
            }},
    Command{"paste_after_delay", Mode::Task,
            [](Request& r) {
              // Argument names are those the caller sends, hence "delayMs" in camel case beside
              // the C++ name delay_ms; renaming the parameter is harmless, renaming the string
              // breaks callers.
              return call(
                  r,
                  [&](std::uint64_t delay_ms) {
                    commands::paste_after_delay(r.app, platform::system_keyboard(), delay_ms,
                                                shell::take_reply(r));
                  },
                  arg<std::uint64_t>("delayMs"));
            }},
}));

}  // namespace

bool invoke_handler(Request& request) {
  // Points into the static table, not into the request, so it stays valid when the request is
  // moved from below.
  const Command* command = kCommands.find(request.name);
  // Returning before the move leaves the request intact for the caller, which still has to answer
  // it.
  if (!command) return false;
  // From here the request belongs to the shell and must not be read again; true says that the name
  // was known, not that the command succeeded.
  shell::run(*command, std::move(request));
  return true;
}

}  // namespace tirvane_lib
