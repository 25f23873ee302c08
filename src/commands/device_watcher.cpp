/*
 * Turns the reports of the Bluetooth watchers into connection events that have stopped flickering.
 * The watch calls WatcherCore, which keeps names and connection tracks under one lock, while the
 * thread's loop calls tick to debounce the tracks, build the events and emit them. What a watcher
 * adds before its enumeration completes is the silent baseline, and later differences become news.
 */
#include "commands/device_watcher.h"

#include <algorithm>
#include <exception>

#include "commands/device_names.h"
#include "log/log.h"
#include "shell/thread.h"

namespace tirvane_lib::commands {
namespace {

constexpr std::string_view kTarget = "tirvane_lib::device_watcher::imp";
constexpr auto kRest = std::chrono::seconds(4);
// With a look every 500 ms, a change is announced between 4 and about 4.5 seconds after it was
// recorded.
constexpr auto kTick = std::chrono::milliseconds(500);

}  // namespace

void to_json(Json& json, const DeviceConnectionEvent& e) {
  json = Json{
      {"id", e.id}, {"name", e.name}, {"connected", e.connected}, {"device_type", e.device_type}};
}

// Only a real change moves `last_change`, so repeated reports of the same state don't postpone the
// announcement. A new track has `reported` false: a device first seen connected is announced after
// the rest, one first seen disconnected is not.
void record_connection(std::map<std::string, ConnectionTrack>& states, const std::string& id,
                       bool connected, SteadyTime now) {
  auto [track, fresh] = states.try_emplace(id, ConnectionTrack{now, false, connected});
  if (fresh || track->second.current == connected) return;
  track->second.current = connected;
  track->second.last_change = now;
}

std::vector<std::pair<std::string, bool>> debounce_connection_changes(
    std::map<std::string, ConnectionTrack>& states, SteadyTime now) {
  std::vector<std::pair<std::string, bool>> changes;
  for (auto& [id, track] : states) {
    // A state that flips back before it settles equals `reported` again and is dropped: with
    // `reported` true, lost at 0 s and back at 3 s gives no event.
    if (track.current == track.reported || now < track.last_change) continue;
    if (now - track.last_change < kRest) continue;
    // Taken as reported here, before the events are built, so a change that
    // build_connection_events filters out is not offered again on the next tick.
    track.reported = track.current;
    changes.emplace_back(id, track.current);
  }
  return changes;
}

std::vector<DeviceConnectionEvent> build_connection_events(
    const WatcherState& state, const std::vector<std::pair<std::string, bool>>& changes) {
  std::vector<DeviceConnectionEvent> events;
  for (const auto& [id, connected] : changes) {
    const auto name = state.names.find(id);
    // An update can create a track for an ID that was not added, so the name may be missing; it
    // then reads as empty and the change is skipped.
    const std::string clean =
        strip_profile_suffix(name == state.names.end() ? std::string_view() : name->second);
    if (clean.empty()) continue;
    // The same device known twice (classic and LE): the connected identity speaks for it.
    const bool twin_connected = std::ranges::any_of(state.names, [&](const auto& other) {
      if (other.first == id || strip_profile_suffix(other.second) != clean) return false;
      const auto track = state.states.find(other.first);
      return track != state.states.end() && track->second.current;
    });
    if (twin_connected) continue;
    const bool repeated = std::ranges::any_of(events, [&](const DeviceConnectionEvent& e) {
      return e.name == clean && e.connected == connected;
    });
    if (repeated) continue;
    events.push_back({id, clean, connected, std::string(classify_device_kind(clean))});
  }
  return events;
}

WatcherCore::WatcherCore(Clock clock) : clock_(std::move(clock)) {}

void WatcherCore::added(int watcher, std::string id, std::string name,
                        std::optional<bool> connected) {
  const bool now_connected = connected.value_or(false);
  // `at` throws for an index outside 0 to kWatchers - 1.
  const bool enumerated = enumeration_done_.at(watcher).load();
  std::lock_guard lock(mutex_);
  // Read under the lock, as in tick, so stamps follow the order in which the state changes.
  const SteadyTime now = clock_();
  state_.names[id] = std::move(name);
  if (!enumerated) {
    // Already paired when the watch started: its state is known, not news.
    state_.states[id] = ConnectionTrack{now, now_connected, now_connected};
  } else {
    record_connection(state_.states, id, now_connected, now);
  }
}

void WatcherCore::updated(int watcher, std::string id, std::optional<bool> connected) {
  // A missing value says nothing about the connection here, whereas `added` takes it as not
  // connected.
  if (!enumeration_done_.at(watcher).load() || !connected) return;
  std::lock_guard lock(mutex_);
  record_connection(state_.states, id, *connected, clock_());
}

// Drops a pending change along with the track, so a removal by itself announces nothing.
void WatcherCore::removed(std::string id) {
  std::lock_guard lock(mutex_);
  state_.states.erase(id);
  state_.names.erase(id);
}

void WatcherCore::enumeration_completed(int watcher) { enumeration_done_.at(watcher).store(true); }

// Devices added from here on overwrite their tracks as known again, until the enumeration
// completes.
void WatcherCore::enumeration_restarted(int watcher) { enumeration_done_.at(watcher).store(false); }

std::vector<DeviceConnectionEvent> WatcherCore::tick() {
  std::lock_guard lock(mutex_);
  const auto changes = debounce_connection_changes(state_.states, clock_());
  if (changes.empty()) return {};
  return build_connection_events(state_, changes);
}

void device_watcher_thread(const shell::AppHandle& app, platform::WatchSource& watch,
                           WatcherCore::Clock clock) {
  try {
    WatcherCore core(std::move(clock));
    bool any_started = false;
    for (const auto& started : watch.start(core)) {
      if (started) {
        any_started = true;
      } else {
        logging::error(kTarget, "device watcher failed to start: {}", started.error());
      }
    }
    // One running watcher is enough to go on.
    if (!any_started) return;
    while (watch.wait(kTick)) {
      for (const auto& event : core.tick()) {
        // Caught per event, so one failed emission doesn't lose the rest of the batch.
        try {
          app->emit("device-connection", Json(event));
        } catch (const std::exception&) {
          // Undeliverable: dropped, the watch goes on.
        }
      }
    }
  } catch (...) {
    logging::error(kTarget, "device watcher thread panicked");
  }
}

Result<void> start_device_watcher(
    const shell::AppHandle& app,
    std::function<std::unique_ptr<platform::WatchSource>()> make_watch) {
  auto spawned = spawn_named("device-watcher", [app, make_watch = std::move(make_watch)] {
    std::unique_ptr<platform::WatchSource> watch;
    // Needs its own handler: the one in device_watcher_thread covers only that function's body.
    try {
      watch = make_watch();
    } catch (...) {
      logging::error(kTarget, "device watcher thread panicked");
      return;
    }
    device_watcher_thread(app, *watch);
  });
  if (!spawned)
    logging::error(kTarget, "could not spawn device watcher thread: {}", spawned.error());
  return spawned;
}

}  // namespace tirvane_lib::commands
