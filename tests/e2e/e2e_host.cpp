// The program itself, with a driver that exercises the real pages through the real bridge and
// prints what it saw as one JSON line ("E2E-RESULT {...}"). With E2E_MEASURE set it only reports
// the wall-clock time at which the lintel page finished loading ("LOADED <ns>") and keeps running,
// for bench/startup.sh. With E2E_LINTEL set it runs each line of standard input as a script in the
// lintel page ("E2E-REPLY <json>") and prints the lintel's events as they come ("E2E-EVENT
// <name>", unless E2E_EVENTS=0, for benchmarks of the page at rest); a line "@open <label>" opens
// another window of the program ("E2E-LOADED <label>" once its page is in), and "@<label> <script>"
// runs the script in that window's page; for each page that finishes loading it prints its web
// view's switches ("E2E-SWITCHES <label> <json>"). E2E_PROC_ROOT points the system sampler at a
// folder of fixture counters, E2E_BACKLIGHT_ROOT the brightness commands at a fixture backlight
// folder; E2E_ICAL_PIN ("name:port:127.0.0.1:port") lets fetch_ical reach a fake feed server under
// that name; E2E_GOOGLE_BASE points the calendar at a stand-in for Google's services, with a client
// of its own. The web views capture from the engine's mock cameras.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/definition.h"
#include "commands/calendar.h"
#include "commands/claude_activity.h"
#include "commands/google_calendar.h"
#include "commands/system.h"
#include "lib.h"
#include "log/log.h"
#include "platform/brightness.h"
#include "shell/gtk_shell.h"
#include "shell/media_permission.h"
#include "util/json.h"

namespace {

using tirvane_lib::Json;
using tirvane_lib::Result;
using tirvane_lib::shell::AppHandle;
using tirvane_lib::shell::GtkShell;

constexpr const char* kProbe = R"JS(
  const t = window.__TIRVANE__;
  const out = { href: location.href, secure: window.isSecureContext,
                root: !!document.getElementById('root') };
  out.version = await t.invoke('plugin:app|version');
  try { await t.invoke('no_such_command', {}); } catch (e) { out.notFound = e; }
  try { await t.invoke('plugin:clipboard-manager|read_text'); } catch (e) { out.acl = e; }
  out.monitors = { stats: await t.invoke('get_system_stats'),
                   battery: await t.invoke('get_battery_info'),
                   os: await t.invoke('get_os_tag'), kind: await t.invoke('install_kind'),
                   net: await t.invoke('get_network_status') };
  try { await t.invoke('get_brightness'); } catch (e) { out.monitors.brightness = e; }
  out.storedBefore = localStorage.getItem('tirvane-e2e');
  localStorage.setItem('tirvane-e2e', stamp);
  out.sealed = await t.invoke('protect_github_token', { token: 'ghp_e2e' });
  out.opened = await t.invoke('unprotect_github_token', { blob: out.sealed });
  const kept = localStorage.getItem('tirvane-e2e-sealed');
  out.openedKept = kept && await t.invoke('unprotect_github_token', { blob: kept });
  localStorage.setItem('tirvane-e2e-sealed', out.sealed);
  out.calendar = { status: await t.invoke('gcal_status') };
  try { await t.invoke('fetch_ical', { url: 'http://127.0.0.1:7422/' }); }
  catch (e) { out.calendar.feed = e; }
  try { await t.invoke('gcal_open_meeting', { url: 'https://zoom.us.evil.example/j/1' }); }
  catch (e) { out.calendar.meeting = e; }
  window.__e2e = {
    event: new Promise(res => t.listen('e2e-core-event', e => res(e.payload))),
    log: new Promise(res => t.listen('log://log', e => {
      if (e.payload.message.includes('e2e-marker')) res(e.payload);
    })),
  };
  return out;
)JS";

constexpr const char* kAwaitEvents = R"JS(
  const limit = ms => new Promise((_, reject) => setTimeout(() => reject('timed out'), ms));
  return { event: await Promise.race([window.__e2e.event, limit(5000)]),
           log: await Promise.race([window.__e2e.log, limit(5000)]) };
)JS";

void finish(const AppHandle& app, Json result) {
  std::printf("E2E-RESULT %s\n", result.dump().c_str());
  std::fflush(stdout);
  app->exit(0);
}

void drive(GtkShell& shell, const AppHandle& app) {
  const char* stamp = std::getenv("E2E_STAMP");
  const std::string probe = "const stamp = " + Json(stamp ? stamp : "").dump() + ";\n" + kProbe;
  shell.run_script("main", probe, [&shell, app](Result<std::string> probed) {
    if (!probed) return finish(app, {{"error", probed.error()}});
    Json result = {{"probe", Json::parse(*probed)}};
    app->emit("e2e-core-event", {{"n", 7}});
    tirvane_lib::logging::info("tirvane_lib", "e2e-marker");
    shell.run_script("main", kAwaitEvents, [app, result](Result<std::string> events) mutable {
      result["events"] = events ? Json::parse(*events) : Json(events.error());
      finish(app, std::move(result));
    });
  });
}

constexpr const char* kListen = R"JS(
  const t = window.__TIRVANE__;
  window.__e2eEvents = [];
  for (const name of ['lintel-enter', 'lintel-leave', 'lintel-moved', 'toggle-lintel',
                      'toggle-usage-meter']) {
    await t.listen(name, () => window.__e2eEvents.push(name));
  }
  return true;
)JS";

void print_line(const char* kind, const std::string& text) {
  std::printf("%s %s\n", kind, text.c_str());
  std::fflush(stdout);
}

void print_switches(const AppHandle& app, std::string_view label) {
  auto window = app->window(label);
  if (!window) return;
  (void)window->with_webview([&](tirvane_lib::shell::WebView& view) {
    const Json switches = {{"dev_tools", view.dev_tools_enabled()},
                           {"menus", view.default_context_menus_enabled()},
                           {"keys", view.browser_accelerator_keys_enabled()}};
    print_line("E2E-SWITCHES", std::string(label) + " " + switches.dump());
  });
}

void run_line(GtkShell& shell, std::string_view line) {
  std::string_view label = "main";
  if (line.starts_with("@open ")) {
    line.remove_prefix(6);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    const tirvane_lib::app::WindowDef* def = tirvane_lib::app::window_def(line);
    if (!def) return print_line("E2E-REPLY", Json("no such window").dump());
    if (auto created = shell.create_window(*def); !created) {
      print_line("E2E-REPLY", Json(created.error()).dump());
    }
    return;
  }
  if (line.starts_with('@')) {
    const auto space = line.find(' ');
    label = line.substr(1, space - 1);
    line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
  }
  shell.run_script(label, line, [](Result<std::string> reply) {
    print_line("E2E-REPLY", reply ? *reply : Json(reply.error()).dump());
  });
}

// Runs each line of standard input as a script (see run_line).
void follow_input(GtkShell& shell) {
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(
      input, GIOCondition(G_IO_IN | G_IO_HUP),
      [](GIOChannel* channel, GIOCondition, gpointer data) -> gboolean {
        gchar* line = nullptr;
        if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) !=
            G_IO_STATUS_NORMAL) {
          return G_SOURCE_REMOVE;
        }
        run_line(*static_cast<GtkShell*>(data), line);
        g_free(line);
        return G_SOURCE_CONTINUE;
      },
      &shell);
  g_io_channel_unref(input);
}

void follow_lintel(GtkShell& shell) {
  shell.run_script("main", kListen, [&shell](Result<std::string> listening) {
    print_line("E2E-READY", listening ? *listening : listening.error());
    // The benchmarks measure the page at rest: the event poll below would be most of its cost.
    const char* events = std::getenv("E2E_EVENTS");
    if (events && std::string_view(events) == "0") return follow_input(shell);
    g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
          static_cast<GtkShell*>(data)->run_script(
              "main", "return window.__e2eEvents.splice(0);", [](Result<std::string> events) {
                if (!events) return;
                for (const auto& name : Json::parse(*events))
                  print_line("E2E-EVENT", name.get<std::string>());
              });
          return G_SOURCE_CONTINUE;
        },
        &shell);
    follow_input(shell);
  });
}

}  // namespace

int main(int argc, char** argv) {
  // No camera on a test machine: the lintel's web view captures from the engine's mock devices.
  tirvane_lib::shell::use_mock_capture_devices();
  if (const char* root = std::getenv("E2E_PROC_ROOT")) {
    tirvane_lib::commands::set_system_sampler_roots({.proc_root = root});
  }
  if (const char* root = std::getenv("E2E_BACKLIGHT_ROOT")) {
    tirvane_lib::platform::set_system_backlight_root(root);
  }
  if (const char* pin = std::getenv("E2E_ICAL_PIN")) {
    tirvane_lib::commands::set_ical_command_options({.connect_to = {pin}, .trust_pins = true});
  }
  if (const char* google = std::getenv("E2E_GOOGLE_BASE")) {
    tirvane_lib::commands::set_google_calendar_setup_override(
        [base = std::string(google)](tirvane_lib::commands::GcalSetup& setup) {
          setup.endpoints = {base + "/o/oauth2/v2/auth", base + "/token", base + "/revoke",
                             base + "/calendar/v3", "https://myaccount.example/permissions"};
          setup.client = tirvane_lib::commands::OAuthClient{"e2e-client", "e2e-secret"};
        });
  }
  bool started = false;
  // E2E_ACTIVITY_PORT: the activity endpoint's port, so that its checks never depend on 7422.
  const auto before_setup = [](const AppHandle& app) {
    if (const char* port = std::getenv("E2E_ACTIVITY_PORT")) {
      app->manage(std::make_shared<tirvane_lib::commands::ActivityPort>(
          static_cast<std::uint16_t>(std::atoi(port))));
    }
  };
  return tirvane_lib::run(
      argc, argv,
      {.before_setup = before_setup, .on_started = [&](GtkShell& shell, const AppHandle& app) {
         shell.on_page_loaded([&, app](std::string_view label) {
           if (std::getenv("E2E_LINTEL")) print_switches(app, label);
           if (label != "main") {
             if (std::getenv("E2E_LINTEL")) print_line("E2E-LOADED", std::string(label));
             return;
           }
           if (started) return;
           started = true;
           if (std::getenv("E2E_MEASURE")) {
             timespec now{};
             clock_gettime(CLOCK_REALTIME, &now);
             std::printf("LOADED %lld\n", now.tv_sec * 1'000'000'000LL + now.tv_nsec);
             std::fflush(stdout);
             return;
           }
           if (std::getenv("E2E_LINTEL")) return follow_lintel(shell);
           drive(shell, app);
         });
       }});
}
