#pragma once
// The system widget's load figures, and two facts about the installation.
// Commands get_system_stats, get_os_tag, install_kind; no events; no start step.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/counters.h"
#include "shell/command.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::commands {

struct SystemStats {
  float cpu_percent = 0;
  float ram_percent = 0;
  float ram_used_gb = 0;
  float ram_total_gb = 0;
  // gpu_percent is always null: there is no GPU source.
  float net_download_mbps = 0;
  float net_upload_mbps = 0;
  friend bool operator==(const SystemStats&, const SystemStats&) = default;
};
void to_json(Json& json, const SystemStats& stats);

// One process-wide sampler, shared by every poller: each sample's rates cover the time since
// the sample before it, whoever took it. The interfaces are listed at every sample, so an
// adapter that appears later is counted from its second reading.
class StatsSampler {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit StatsSampler(std::unique_ptr<platform::SystemCounters> counters,
                        Clock clock = std::chrono::steady_clock::now);

  // Never fails: a fault inside is logged, the sampler starts over from a new baseline and the
  // zero record is answered.
  SystemStats sample();

 private:
  struct Reading {
    std::uint64_t rx = 0, tx = 0;
  };
  SystemStats sample_locked();
  void reset_locked();

  std::unique_ptr<platform::SystemCounters> counters_;
  Clock clock_;
  std::mutex mutex_;
  bool primed_ = false;
  platform::CpuTimes cpu_{};
  std::chrono::steady_clock::time_point at_{};
  std::unordered_map<std::string, Reading> interfaces_;
};

StatsSampler& system_sampler();
// Where the process-wide sampler reads; a test host may set it before the first sample.
void set_system_sampler_roots(platform::ProcfsSettings roots);

// "linux-" and the distribution with its version, e.g. linux-debian12; at most 40 bytes of
// [A-Za-z0-9.+-].
std::string get_os_tag();
// "store" inside a Flatpak, else "direct".
std::string install_kind();

inline constexpr std::array kSystemCommands{
    shell::Command{
        "get_system_stats", shell::Mode::Blocking,
        [](shell::Request& r) { return shell::call(r, [] { return system_sampler().sample(); }); }},
    shell::Command{"get_os_tag", shell::Mode::Inline,
                   [](shell::Request& r) { return shell::call(r, get_os_tag); }},
    shell::Command{"install_kind", shell::Mode::Inline,
                   [](shell::Request& r) { return shell::call(r, install_kind); }},
};

}  // namespace tirvane_lib::commands
