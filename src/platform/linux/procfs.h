#pragma once
// The procfs backend of the system counters.
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/counters.h"

namespace tirvane_lib::platform {

// The parsers behind the procfs backend; malformed lines are skipped.
CpuTimes parse_proc_stat(std::string_view text);
MemInfo parse_meminfo(std::string_view text);
// Names and byte counters only; index, loopback and physical come from sysfs.
std::vector<IfCounters> parse_net_dev(std::string_view text);

std::unique_ptr<SystemCounters> make_procfs_counters(ProcfsSettings settings = {});

}  // namespace tirvane_lib::platform
