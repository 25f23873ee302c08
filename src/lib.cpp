#include "lib.h"

#include <gtk/gtk.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "app/assets.h"
#include "app/definition.h"
#include "commands/claude_settings.h"
#include "commands/control_center.h"
#include "commands/filedrop_server.h"
#include "commands/github_token.h"
#include "commands/google_calendar.h"
#include "commands/llm_usage.h"
#include "features.h"
#include "lintel/show_desktop_fix.h"
#include "lintel/window_manager.h"
#include "log/log.h"
#include "shell/dispatch.h"
#include "shell/gtk_shell.h"
#include "shell/main_loop.h"
#include "shell/packaging.h"
#include "shell/panic.h"
#include "shell/single_instance.h"
#include "shell/thread.h"
#include "shell/updater.h"
#include "shell/web_runtime.h"
#include "shell/webview_hardening.h"
#include "util/process.h"

namespace tirvane_lib {
namespace {

constexpr std::string_view kTarget = "tirvane_lib";
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// A later launch's arguments and working folder come from outside and are not used.
void on_second_instance(const std::weak_ptr<shell::App>& weak) {
  logging::info(kTarget, "second launch detected; focusing the running instance");
  if (auto app = weak.lock()) commands::open_control_center(app);
}

// The application context: the definition with its embedded table, and the window icon
// decoded from it, made once on a thread of its own with a large stack.
struct Context {
  shell::Icon icon;
};

Context build_context() { return {shell::decode_icon(app::default_icon_png())}; }

// No window composites, so GTK and WebKit are told before they start that nothing is drawn with
// OpenGL. WebKit's compositor would otherwise set it up, which with software rendering costs a
// tenth of a second of start-up; and GTK, choosing its visuals, and WebKit, looking for the
// render device, would each start Mesa in the core, with LLVM: about 50 MB resident, for
// nothing. The programs the core opens get none of this.
void draw_in_software() {
  util::set_own_env("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  util::set_own_env("GDK_GL", "disable");
  // Without the DMA-BUF renderer the device is never opened; naming one spares the search.
  util::set_own_env("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD128");
}

// The pages' scripts are small and mostly wait. JavaScriptCore's optimising compilers would keep
// about 5 MB more in the web process, and compile again at rest, to speed up code that runs for
// milliseconds a second; its interpreter and baseline compiler stay. WebKit's processes inherit
// it, so it is set before they start.
void skip_optimising_compilers() { util::set_own_env("JSC_useDFGJIT", "false"); }

int run_normal(int argc, char** argv, const RunHooks& hooks) {
  shell::mark_main_thread();
  // Most of the core's threads sleep, and an allocation arena of its own for each (glibc makes up
  // to eight per core) is memory held for nothing.
  mallopt(M_ARENA_MAX, 2);
  // Read before an update can replace the file, so that a restart starts the new one.
  const auto self = util::running_executable();
  // The lintel's placement, pointer and hotkeys are X11 facilities; Wayland sessions have XWayland.
  gdk_set_allowed_backends("x11");
  if (std::ranges::none_of(app::window_defs(), &app::WindowDef::accelerated)) draw_in_software();
  skip_optimising_compilers();
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs(
        "tirvane: cannot open the display: Tirvane needs a graphical X11 session "
        "(is DISPLAY set?)\n",
        stderr);
    return 1;
  }
  if (!shell::web_runtime_present(shell::system_web_runtime_check())) return 0;

  install_panic_hook();
  // A closed output pipe must not end the program; writes report it instead.
  std::signal(SIGPIPE, SIG_IGN);
  const shell::Paths paths = shell::Paths::for_identifier(app::identity().identifier);
  const logging::Config log_config{.dir = paths.log_dir};

  Context context;
  if (auto built = run_on_thread_and_wait([&] { context = build_context(); }, kContextStack);
      !built) {
    if (built.error() == JoinedFailure::spawn) panic("unable to create thread with 8MiB stack");
    std::fputs("error: the generated application context panicked during creation\n", stderr);
    return kPanicExitCode;
  }

  // Single instance first: a second launch must not touch the log file.
  std::error_code ignored;
  const std::vector<std::string> args(argv, argv + argc);
  auto instance = shell::SingleInstance::acquire(paths.runtime_dir, args,
                                                 std::filesystem::current_path(ignored));
  if (!instance) panic("error while running tirvane application: " + instance.error());
  auto* primary = std::get_if<shell::SingleInstance>(&*instance);
  if (!primary) return 0;

  if (auto opened = logging::init(log_config); !opened) {
    panic("error while running tirvane application: " + opened.error());
  }
  auto shell = shell::GtkShell::create(paths, std::move(context.icon));
  auto app = std::make_shared<shell::App>(paths, shell, shell::Runtime::shared());
  shell->set_app(app);
  if (auto served = primary->serve([weak = std::weak_ptr(app)](std::vector<std::string>,
                                                               std::string) {
        on_second_instance(weak);
      });
      !served) {
    logging::warn(kTarget, "later launches will not reach this instance: {}", served.error());
  }
  logging::set_page_sink([weak = std::weak_ptr(app)](const std::string& line, logging::Level level) {
    if (auto app = weak.lock()) {
      app->runtime().spawn([app, line, level] {
        app->emit("log://log", {{"message", line}, {"level", static_cast<int>(level)}});
      });
    }
  });

  app->manage(std::make_shared<commands::FileServerState>());
  commands::manage_data_protection(*app);
  commands::manage_google_calendar(*app);
  // Direct installations update themselves; a packaged one is updated by its package manager.
  if (!shell::is_packaged()) {
    const auto& settings = app::updater_settings();
    app->manage(std::make_shared<shell::Updater>(shell::UpdaterConfig{
        .endpoints = {settings.endpoints.begin(), settings.endpoints.end()},
        .public_key = std::string(settings.public_key),
        .current_version = std::string(app::identity().version),
        .executable = util::running_executable()}));
  }
  shell->set_dispatcher([](shell::Request request) {
    shell::dispatch(std::move(request), invoke_handler);
  });

  for (const auto& def : app::window_defs()) {
    if (!def.create_at_start) continue;
    if (auto created = shell->create_window(def); !created) {
      panic("error while running tirvane application: " + created.error());
    }
  }
  if (hooks.before_setup) hooks.before_setup(app);
  if (auto ready = setup_app(app); !ready) panic("Failed to setup app: " + ready.error());
  if (hooks.on_started) hooks.on_started(*shell, app);

  const int code = shell->run_loop();
  const bool restart = shell->restart_requested();
  logging::set_page_sink(nullptr);
  shell.reset();
  if (restart) {
    logging::shutdown();
    // In place: the instance lock and every listener are close-on-exec, so the new program
    // finds them free.
    const std::string why = util::exec_program(self, argv);
    std::fprintf(stderr, "tirvane: restart failed: %s\n", why.c_str());
    return 1;
  }
  return code;
}

}  // namespace

Result<void> setup_app(const shell::AppHandle& app) { return setup_app_with(app, start_steps()); }

Result<void> setup_app_with(const shell::AppHandle& app, const std::vector<StartStep>& steps) {
  logging::info(kTarget, "Tirvane starting up");
  auto main = app->window(app::kLintel);
  if (!main) panic("the lintel window main does not exist");
  if (auto placed = window_manager::place_at_start(*main); !placed) return placed;
  if (auto above = main->set_always_on_top(true); !above) return above;
  // Undecorated X11 windows cast no shadow: nothing to switch off.
  shell::harden_webview(*main);
  if (auto through = main->set_ignore_cursor_events(true); !through) return through;
  auto handle = main->native_handle();
  if (!handle) panic("window handle was not available");
  show_desktop_fix::install(*main, *handle);
  for (const auto& step : steps) {
    auto started = step.start(app, *handle);
    if (!started && step.on_failure == OnFailure::Panic) {
      panic(std::string(step.panic_prefix) + started.error());
    }
    if (!started && step.on_failure == OnFailure::StopStartup) return started;
  }
  logging::info(kTarget, "Tirvane setup complete");
  return {};
}

int run(int argc, char** argv, const RunHooks& hooks) {
  // The uninstall mode: only the clean-up and its own log; no display, logging or window.
  if (std::find(argv, argv + argc, std::string_view("--uninstall-cleanup")) != argv + argc) {
    const auto paths = shell::Paths::for_identifier(app::identity().identifier);
    commands::uninstall_cleanup(paths.log_dir, commands::unix_now);
    return 0;
  }
  try {
    return run_normal(argc, argv, hooks);
  } catch (...) {
    report_panic(std::current_exception());
    return kPanicExitCode;
  }
}

}  // namespace tirvane_lib
