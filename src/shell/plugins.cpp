/*
 * Carries out the shell's built-in plugin calls. A call is first held against the permission
 * table, then looked up by its full name in a constant table that gives its handler and the mode
 * it runs in. Handlers that take arguments read them by name from the request, and a failed check
 * comes back as an error result instead of an exception. No window is kept between calls: a
 * handler that needs one looks it up by the caller's label each time.
 */
#include "shell/plugins.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "app/definition.h"
#include "app/permissions.h"
#include "log/log.h"
#include "shell/command.h"
#include "shell/opener.h"
#include "shell/scale.h"
#include "shell/updater.h"

namespace tirvane_lib::shell {
namespace {

bool valid_event_name(std::string_view name) {
  // The empty name needs its own test, because all_of is true for an empty range. The ranges are
  // spelled out so that the locale has no say: "drag:start" passes, "drag start" fails on its
  // space.
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

Result<void> check_event(std::string_view command, std::string_view event) {
  if (valid_event_name(event)) return {};
  return fail(invalid_args(command, "event",
                           "an event name is one or more letters, digits, '-', '/', ':' or '_'"));
}

Result<Json> emit(Request& r) {
  return call(
      r,
      [&](const std::string& event, const Json& payload) -> Result<void> {
        auto checked = check_event(r.name, event);
        // The event goes out only after its name has passed; a refused name is returned as the
        // error and nothing is sent.
        if (checked) r.app->emit(event, payload);
        return checked;
      },
      arg<std::string>("event"), arg<Json>("payload"));
}

Result<Json> emit_to(Request& r) {
  return call(
      r,
      [&](const std::string& target, const std::string& event,
          const Json& payload) -> Result<void> {
        // An empty label would reach every window.
        if (target.empty()) return fail(invalid_args(r.name, "target", "no window label"));
        auto checked = check_event(r.name, event);
        if (checked) r.app->emit_to(target, event, payload);
        return checked;
      },
      arg<std::string>("target"), arg<std::string>("event"), arg<Json>("payload"));
}

Result<Json> version(Request&) { return Json(app::identity().version); }

Result<Json> log(Request& r) {
  return call(
      r,
      [&](std::uint32_t level, const std::string& message,
          const std::optional<std::string>& location) -> Result<void> {
        // Must stay ahead of the cast below, which takes the page's number as a Level value
        // unchanged. A change to the numbering of Level therefore changes what pages have to send.
        if (level < 1 || level > 5) {
          return fail(invalid_args(
              r.name, "level", fmt::format("invalid value: integer `{}`, expected 1 to 5", level)));
        }
        const auto severity = static_cast<logging::Level>(level);
        if (location) {
          // The page's text is passed as an argument, never as the format string, so braces in it
          // are printed as they are. Message "lost" with location "a.js:3" gives "lost (a.js:3)".
          logging::log(severity, "webview", "{} ({})", message, *location);
        } else {
          logging::write(severity, "webview", message);
        }
        return {};
      },
      arg<std::uint32_t>("level"), arg<std::string>("message"),
      arg<std::optional<std::string>>("location"));
}

Result<Json> open_url(Request& r) {
  return call(
      r,
      [&](const std::string& url) -> Result<void> {
        // GioOpener itself turns away only empty URLs and those with a NUL, so the scope has to be
        // tested before the URL is handed over.
        if (!app::opener_allows(url)) {
          return fail(fmt::format("url not allowed by the opener scope: {}", url));
        }
        return url_opener(*r.app)->open(url);
      },
      arg<std::string>("url"));
}

// Only ever the calling window: a page cannot move the other one.
Result<Json> start_dragging(Request& r) {
  // The label comes from the request, not from the page's arguments. The window can be gone by the
  // time the call is handled, hence the null test.
  auto window = r.app->window(r.window);
  if (!window) return fail(fmt::format("window {} not found", r.window));
  window->start_dragging();
  return Json();
}

// Where the calling window's page draws, in logical pixels of the window; the window is cut to
// it where nothing blends its transparent pixels.
Result<Json> set_drawn_area(Request& r) {
  return call(
      r,
      [&](double x, double y, double w, double h, double radius) -> Result<void> {
        auto window = r.app->window(r.window);
        if (!window) return fail(fmt::format("window {} not found", r.window));
        const double s = window->scale_factor();
        // Each value is scaled and then cut toward zero on its own: at scale 1.25, x 10.5 becomes
        // 13.125 and then 13, and a radius of 9 becomes 11. NaN turns into 0 and huge values stop
        // at the 32-bit limits, so odd numbers from a page still convert.
        window->set_drawn_area(
            {to_i32_trunc(x * s), to_i32_trunc(y * s), to_i32_trunc(w * s), to_i32_trunc(h * s)},
            to_i32_trunc(radius * s));
        return {};
      },
      arg<double>("x"), arg<double>("y"), arg<double>("w"), arg<double>("h"),
      arg<double>("radius"));
}

// A new command needs an entry here and a grant in the permission table, since routing asks for
// both. Choose Blocking for a handler that may wait, as an Inline one holds up the event loop.
constexpr CommandTable kPlugins(std::array{
    Command{"plugin:event|emit", Mode::Inline, emit},
    Command{"plugin:event|emit_to", Mode::Inline, emit_to},
    Command{"plugin:app|version", Mode::Inline, version},
    Command{"plugin:log|log", Mode::Inline, log},
    // The launch may wait on the desktop; keep it off the event loop.
    Command{"plugin:opener|open_url", Mode::Blocking, open_url},
    Command{"plugin:window|start_dragging", Mode::Inline, start_dragging},
    Command{"plugin:window|set_drawn_area", Mode::Inline, set_drawn_area},
    // Both wait on the network.
    Command{"plugin:updater|check", Mode::Blocking, updater_check},
    Command{"plugin:updater|download_and_install", Mode::Blocking, updater_download_and_install},
    Command{"plugin:resources|close", Mode::Inline, resources_close},
});

}  // namespace

void route_plugin(Request&& request) {
  // The permission test comes first, so a name that is not granted gets the same refusal whether
  // or not it exists. "Not found" is left for granted names without an entry in the table.
  if (!app::plugin_allowed(request.window, request.name)) {
    request.reply->reject(fmt::format("Command {} not allowed by ACL", request.name));
  } else if (const Command* command = kPlugins.find(request.name)) {
    // The reply moves along with the request, so from here on answering is up to the command's
    // run; the other two branches reject on the spot.
    run(*command, std::move(request));
  } else {
    request.reply->reject(fmt::format("Command {} not found", request.name));
  }
}

}  // namespace tirvane_lib::shell
