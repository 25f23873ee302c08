#pragma once
// Bluetooth devices as the device list and the connection watcher read them: the system's
// present device nodes with their raw properties, and a watch over paired devices' connections.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace tirvane_lib::platform {

// One present device node. A device may have several (one per profile or service).
struct RawNode {
  using Bytes = std::vector<std::uint8_t>;
  std::string instance_id;
  bool ok = true;                                 // located, and without a problem
  std::optional<std::string> name{};              // the friendly name, else the description
  std::optional<Bytes> battery_a{}, battery_b{};  // percent, unsigned little-endian
  std::optional<Bytes> connection{};              // first byte not 0: connected
  // Where the system knows them; otherwise they are read from the instance ID.
  std::optional<std::string> address{};  // twelve hexadecimal digits
  std::optional<bool> primary{};         // the device's own node rather than a profile's
  friend bool operator==(const RawNode&, const RawNode&) = default;
};

class NodeSource {
 public:
  virtual ~NodeSource() = default;
  // Classic Bluetooth nodes first, then Bluetooth LE ones; empty when there is no Bluetooth.
  virtual std::vector<RawNode> present_nodes() = 0;
};

// What a watch reports, from the thread that calls WatchSource::wait. `watcher` tells apart the
// watchers of one source (0, 1).
class WatchSink {
 public:
  virtual ~WatchSink() = default;
  // A paired device: found by the first enumeration, or paired since. nullopt: not known.
  virtual void added(int watcher, std::string id, std::string name,
                     std::optional<bool> connected) = 0;
  // nullopt: the update does not say whether it is connected.
  virtual void updated(int watcher, std::string id, std::optional<bool> connected) = 0;
  // Unpaired or gone.
  virtual void removed(std::string id) = 0;
  // Every device paired when the watch started has been added.
  virtual void enumeration_completed(int watcher) = 0;
  // The service went away; when it is back its devices are enumerated afresh.
  virtual void enumeration_restarted(int watcher) = 0;
};

class WatchSource {
 public:
  virtual ~WatchSource() = default;
  // Starts the watchers: one result per watcher, its failure text when it did not start.
  virtual std::vector<Result<void>> start(WatchSink& sink) = 0;
  // Delivers what the watchers see for `period`; false once stop() was called.
  virtual bool wait(std::chrono::milliseconds period) = 0;
  // Any thread.
  virtual void stop() = 0;
};

// The process's device nodes, for the device list.
NodeSource& system_bluetooth_nodes();

}  // namespace tirvane_lib::platform
