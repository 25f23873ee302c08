/*
 * Decides whether a full-screen window is in front of the lintel and turns successive verdicts
 * into hiding and showing it. A background thread waits on the probe and passes each test to
 * Guard::tick; an action that comes back is posted to the main loop, which is where the window is
 * touched. The atomics carry the state between that thread and the rest of the program, and poke
 * cuts a wait short.
 */
#include "lintel/fullscreen_guard.h"

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "app/definition.h"
#include "log/log.h"
#include "shell/main_loop.h"
#include "shell/thread.h"

namespace tirvane_lib::fullscreen_guard {

std::atomic<bool> user_hidden{false};
std::atomic<bool> guard_hidden{false};
std::atomic<bool> fullscreen_active{false};
std::atomic<bool> fullscreen_hide_enabled{true};

namespace {
constexpr std::string_view kTarget = "tirvane_lib::fullscreen_guard";
constexpr auto kTick = std::chrono::milliseconds(300);
// Settled, the guard waits for the window system's notices; this only bounds the wait.
constexpr auto kSettledLimit = std::chrono::seconds(30);
std::atomic<ForegroundProbe*> running_probe{nullptr};

// Overhang counts as covering: on a monitor from 0,0 to 1920,1080 a window from -1,-1 to 1921,1081
// passes, one whose bottom is 1079 does not.
bool covers(const Rect& r, const Rect& m) {
  return r.left <= m.left && r.top <= m.top && r.right >= m.right && r.bottom >= m.bottom;
}
}  // namespace

bool is_fullscreen_in_front(const ForegroundInfo& info) {
  if (!info.present || info.is_lintel || !info.visible || info.own_process) return false;
  if (info.shell_surface) return false;
  if (!info.lintel_monitor || !info.window_monitor) return false;
  if (*info.lintel_monitor != *info.window_monitor) return false;
  if (info.fullscreen_state) return true;
  // A maximized window can fill the monitor too, and its title bar tells it apart. A window that
  // declares the full-screen state has already passed above.
  if (info.has_title_bar) return false;
  if (!info.rect) return false;
  return covers(*info.rect, *info.lintel_monitor);
}

// The exchange reads and clears the flag in one step, so each hiding ends with at most one Show.
// When the user has hidden the lintel, `show` is false: count and flags are reset, but the window
// stays hidden.
Action Guard::stop_hiding(bool show) {
  count_ = 0;
  const bool was_hiding = fullscreen_active.exchange(false);
  // Whatever ends the hiding, the guard no longer explains a hidden lintel; a flag left set
  // would let every later show-desktop hide it.
  guard_hidden.store(false);
  return show && was_hiding ? Action::Show : Action::None;
}

Result<void> start(const shell::AppHandle& app, Result<std::unique_ptr<ForegroundProbe>> opened) {
  if (!opened) {
    logging::warn(kTarget, "fullscreen_guard: could not start the watcher thread: {}",
                  opened.error());
    return fail(std::move(opened.error()));
  }
  // The loop has no exit, so a strong pointer here would keep the app alive for good.
  auto spawned = spawn_named(
      "fullscreen-guard", [weak = std::weak_ptr(app), probe = std::shared_ptr(std::move(*opened))] {
        Guard guard;
        bool started = false;
        running_probe.store(probe.get());
        for (;;) {
          // A first sighting is confirmed a tick later, as it always was; otherwise nothing
          // the test reads changes until a notice or a switch says so.
          if (guard.count() == 1) {
            std::this_thread::sleep_for(kTick);
          } else {
            probe->wait(std::exchange(started, true) ? kSettledLimit : kTick);
          }
          // While a full-screen window stays in front, the first tick counts 1 and gives None, the
          // second counts 2 and gives Hide, and later ones give None because fullscreen_active is
          // set.
          const Action action = guard.tick([&] { return is_fullscreen_in_front(probe->probe()); });
          if (action == Action::None) continue;
          shell::post_to_main([weak, action] {
            auto app = weak.lock();
            auto window = app ? app->window(app::kLintel) : nullptr;
            if (!window) return;
            if (action == Action::Hide) {
              window->hide();
            } else {
              window->show_unraised();
            }
          });
          if (action == Action::Hide) {
            logging::info(kTarget, "fullscreen_guard: full-screen app in front, lintel hidden");
          } else {
            logging::info(kTarget, "fullscreen_guard: full-screen app gone, lintel shown again");
          }
        }
      });
  if (!spawned) {
    logging::warn(kTarget, "fullscreen_guard: could not start the watcher thread: {}",
                  spawned.error());
    return fail(std::move(spawned.error()));
  }
  return {};
}

void poke() {
  if (ForegroundProbe* probe = running_probe.load()) probe->wake();
}

bool fullscreen_app_active() { return fullscreen_active.load(); }
void set_fullscreen_hide_enabled(bool enabled) {
  fullscreen_hide_enabled.store(enabled);
  // Woken after the store: the other way round, the guard could test the old value and then settle
  // into its long wait.
  poke();
}

}  // namespace tirvane_lib::fullscreen_guard
