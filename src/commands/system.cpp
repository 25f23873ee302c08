/*
 * Measures processor, memory and network load, and names the system and the kind of installation.
 * Processor and network figures are differences between two readings, so StatsSampler keeps the
 * previous counters and their time under its mutex. sample() takes the lock, runs sample_locked()
 * and clears the baseline if that faults. The first sample after a start or reset therefore has
 * real memory figures but zero rates.
 */
#include "commands/system.h"

#include <algorithm>
#include <exception>

#include "commands/float_json.h"
#include "commands/guarded.h"
#include "platform/os_info.h"
#include "shell/packaging.h"
#include "log/log.h"

namespace tirvane_lib::commands {
namespace {

constexpr std::string_view kTarget = "tirvane_lib::commands::system::windows_impl";
// One million bits divided by 8 bits per byte.
constexpr double kBytesPerMegabit = 125'000.0;
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// The index is preferred because it survives a renaming, which would otherwise lose the baseline;
// index 0 counts as absent.
std::string key_of(const platform::IfCounters& i) {
  return i.index ? std::to_string(i.index) : i.name;
}

// Loopback never counts. Where devices are present only they count, so that a bridge and its
// member, or a tunnel and the link under it, are not summed twice; a machine with virtual
// links only (a container) counts those.
bool counted(const platform::IfCounters& i, bool any_physical) {
  return !i.loopback && (i.physical || !any_physical);
}

}  // namespace

void to_json(Json& json, const SystemStats& s) {
  json = Json{{"cpu_percent", float_json(s.cpu_percent)},
              {"ram_percent", float_json(s.ram_percent)},
              {"ram_used_gb", float_json(s.ram_used_gb)},
              {"ram_total_gb", float_json(s.ram_total_gb)},
              {"gpu_percent", nullptr},
              {"net_download_mbps", float_json(s.net_download_mbps)},
              {"net_upload_mbps", float_json(s.net_upload_mbps)}};
}

StatsSampler::StatsSampler(std::unique_ptr<platform::SystemCounters> counters, Clock clock)
    : counters_(std::move(counters)), clock_(std::move(clock)) {}

SystemStats StatsSampler::sample() {
  std::lock_guard lock(mutex_);
  if (auto stats = guarded(kTarget, "System stats", [&] { return sample_locked(); })) return *stats;
  reset_locked();
  return SystemStats{};
}

// at_ can keep its old value, since it is not used for rates until primed_ is set again.
void StatsSampler::reset_locked() {
  primed_ = false;
  cpu_ = {};
  interfaces_.clear();
}

// The caller holds mutex_. A throw midway can leave cpu_ newer than the network readings, which is
// why sample() resets afterwards.
SystemStats StatsSampler::sample_locked() {
  SystemStats stats;
  const platform::CpuTimes cpu = counters_->cpu();
  // The counters are compared before subtracting, as an unsigned difference would wrap if they
  // went back. Busy 100 to 150 with total 1000 to 1200 gives 50 / 200, or 25 percent.
  if (primed_ && cpu.total > cpu_.total && cpu.busy >= cpu_.busy) {
    stats.cpu_percent = static_cast<float>(100.0 * static_cast<double>(cpu.busy - cpu_.busy) /
                                           static_cast<double>(cpu.total - cpu_.total));
  }
  cpu_ = cpu;

  const platform::MemInfo mem = counters_->memory();
  const std::uint64_t used =
      mem.total_bytes > mem.available_bytes ? mem.total_bytes - mem.available_bytes : 0;
  stats.ram_percent = mem.total_bytes == 0
                          ? 0.0f
                          : static_cast<float>(static_cast<double>(used) /
                                               static_cast<double>(mem.total_bytes) * 100.0);
  stats.ram_used_gb = static_cast<float>(static_cast<double>(used) / kGiB);
  stats.ram_total_gb = static_cast<float>(static_cast<double>(mem.total_bytes) / kGiB);

  const auto list = counters_->interfaces();
  const auto now = clock_();
  const bool any_physical = std::ranges::any_of(
      list, [](const platform::IfCounters& i) { return i.physical && !i.loopback; });
  // Built afresh so that vanished adapters drop out; one that returns starts from a new baseline.
  std::unordered_map<std::string, Reading> next;
  std::uint64_t rx = 0, tx = 0;
  for (const auto& i : list) {
    if (!counted(i, any_physical)) continue;
    const std::string key = key_of(i);
    if (const auto before = interfaces_.find(key); before != interfaces_.end()) {
      // A counter that went back, as after an adapter reset, adds nothing for this interval.
      rx += i.rx_bytes > before->second.rx ? i.rx_bytes - before->second.rx : 0;
      tx += i.tx_bytes > before->second.tx ? i.tx_bytes - before->second.tx : 0;
    }
    next[key] = {i.rx_bytes, i.tx_bytes};
  }
  const double seconds = std::chrono::duration<double>(now - at_).count();
  // Before priming, at_ is no real earlier time. For example, 2,500,000 bytes in 2 seconds are 20
  // megabits, so 10 Mbps.
  if (primed_ && seconds > 0) {
    stats.net_download_mbps =
        static_cast<float>(static_cast<double>(rx) / kBytesPerMegabit / seconds);
    stats.net_upload_mbps =
        static_cast<float>(static_cast<double>(tx) / kBytesPerMegabit / seconds);
  }
  interfaces_ = std::move(next);
  at_ = now;
  primed_ = true;

  logging::debug(kTarget, "System: CPU={:.1f}% RAM={:.1f}% NET↓{:.1f} ↑{:.1f} Mbps",
                 stats.cpu_percent, stats.ram_percent, stats.net_download_mbps,
                 stats.net_upload_mbps);
  return stats;
}

namespace {
platform::ProcfsSettings& sampler_roots() {
  static platform::ProcfsSettings roots;
  return roots;
}
}  // namespace

void set_system_sampler_roots(platform::ProcfsSettings roots) {
  sampler_roots() = std::move(roots);
}

StatsSampler& system_sampler() {
  static StatsSampler sampler(platform::system_counters(sampler_roots()));
  return sampler;
}

std::string get_os_tag() {
  // Read once and kept, so a system upgrade shows only after a restart of the process.
  static const std::string tag = platform::linux_os_tag(platform::read_os_release());
  return tag;
}

std::string install_kind() { return shell::is_packaged() ? "store" : "direct"; }

}  // namespace tirvane_lib::commands
