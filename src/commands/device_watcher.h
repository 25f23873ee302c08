#pragma once
// The connection watcher: the thread "device-watcher" keeps each paired device's connection
// state and announces a change as "device-connection" once it has rested for 4 seconds.
// No commands; event "device-connection"; start step "device-watcher" (start_device_watcher).
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bluetooth.h"
#include "shell/app.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::commands {

struct DeviceConnectionEvent {
  std::string id;
  std::string name;  // clean, never empty
  bool connected = false;
  std::string device_type;
  friend bool operator==(const DeviceConnectionEvent&, const DeviceConnectionEvent&) = default;
};
void to_json(Json& json, const DeviceConnectionEvent& event);

using SteadyTime = std::chrono::steady_clock::time_point;

struct ConnectionTrack {
  SteadyTime last_change{};  // when `current` last changed, or the track was made
  bool reported = false;     // announced, or taken as known
  bool current = false;      // last seen
};

// Ordered maps, so that a batch's order and which of two same-named devices speaks are fixed.
struct WatcherState {
  std::map<std::string, ConnectionTrack> states;
  std::map<std::string, std::string> names;  // as the device was added
};

// After the first enumeration: a change restarts the rest; an unknown device starts unreported.
void record_connection(std::map<std::string, ConnectionTrack>& states, const std::string& id,
                       bool connected, SteadyTime now);
// Devices whose new state has rested for 4 whole seconds, now taken as reported.
std::vector<std::pair<std::string, bool>> debounce_connection_changes(
    std::map<std::string, ConnectionTrack>& states, SteadyTime now);
// One event per clean name and state, none for a nameless device or while another device of
// the same clean name is connected.
std::vector<DeviceConnectionEvent> build_connection_events(
    const WatcherState& state, const std::vector<std::pair<std::string, bool>>& changes);

// What the watchers report, kept behind one lock; the thread collects the settled changes.
class WatcherCore final : public platform::WatchSink {
 public:
  using Clock = std::function<SteadyTime()>;
  static constexpr int kWatchers = 2;

  explicit WatcherCore(Clock clock = std::chrono::steady_clock::now);

  void added(int watcher, std::string id, std::string name, std::optional<bool> connected) override;
  void updated(int watcher, std::string id, std::optional<bool> connected) override;
  void removed(std::string id) override;
  void enumeration_completed(int watcher) override;
  void enumeration_restarted(int watcher) override;

  // The events that are due; the caller emits them outside the lock.
  std::vector<DeviceConnectionEvent> tick();

 private:
  Clock clock_;
  std::mutex mutex_;
  WatcherState state_;
  std::array<std::atomic<bool>, kWatchers> enumeration_done_{};
};

// The body of "device-watcher": starts the watch, then every 500 ms emits what is due to every
// window, until the watch stops.
void device_watcher_thread(const shell::AppHandle& app, platform::WatchSource& watch,
                           WatcherCore::Clock clock = std::chrono::steady_clock::now);

// Spawns "device-watcher" over `make_watch()` (made on that thread); a failure to spawn is
// logged and returned.
Result<void> start_device_watcher(
    const shell::AppHandle& app,
    std::function<std::unique_ptr<platform::WatchSource>()> make_watch);

}  // namespace tirvane_lib::commands
