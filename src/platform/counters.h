#pragma once
// Processor, memory and network-interface counters, read raw; the rates are worked out by the
// sampler.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tirvane_lib::platform {

struct CpuTimes {
  std::uint64_t busy = 0, total = 0;  // clock ticks since boot
  friend bool operator==(const CpuTimes&, const CpuTimes&) = default;
};

struct MemInfo {
  std::uint64_t total_bytes = 0, available_bytes = 0;
  friend bool operator==(const MemInfo&, const MemInfo&) = default;
};

struct IfCounters {
  std::string name;
  std::uint32_t index = 0;  // the kernel's ifindex; 0 when unknown
  std::uint64_t rx_bytes = 0, tx_bytes = 0;
  bool loopback = false;
  bool physical = false;  // backed by a device, not a bridge, tunnel or veth
  friend bool operator==(const IfCounters&, const IfCounters&) = default;
};

class SystemCounters {
 public:
  virtual ~SystemCounters() = default;
  virtual CpuTimes cpu() = 0;
  virtual MemInfo memory() = 0;
  virtual std::vector<IfCounters> interfaces() = 0;
};

// Where the system's counters are read: its process and device folders.
struct ProcfsSettings {
  std::filesystem::path proc_root = "/proc";
  std::filesystem::path sys_root = "/sys";
};

// Fresh counters of this computer, read under `settings` (a test host may point them elsewhere).
std::unique_ptr<SystemCounters> system_counters(ProcfsSettings settings = {});

}  // namespace tirvane_lib::platform
