// /proc/stat, /proc/meminfo and /proc/net/dev, with sysfs telling the interfaces apart.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <unordered_map>

#include "platform/linux/procfs.h"
#include "platform/linux/sysfs.h"
#include "util/text.h"

namespace tirvane_lib::platform {
namespace {

namespace fs = std::filesystem;

std::string_view next_field(std::string_view& rest) {
  const auto start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const auto end = std::min(rest.find_first_of(" \t"), rest.size());
  const auto field = rest.substr(0, end);
  rest.remove_prefix(end);
  return field;
}

bool to_u64(std::string_view text, std::uint64_t& out) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

using util::for_each_line;

// procfs files report a size of 0, so they are read to their end, within `buffer`'s size; the
// buffer is kept between polls.
std::string_view read_proc(const fs::path& file, std::string& buffer) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::size_t length = 0;
  while (length < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + length, buffer.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    length += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return {buffer.data(), length};
}

}  // namespace

CpuTimes parse_proc_stat(std::string_view text) {
  CpuTimes times;
  for_each_line(text, [&](std::string_view line) {
    if (!line.starts_with("cpu ")) return;
    line.remove_prefix(4);
    // user nice system idle iowait irq softirq steal; guest time is already in user and nice.
    std::uint64_t v[8] = {};
    for (int i = 0; i < 8; ++i) {
      const auto field = next_field(line);
      if (field.empty()) break;
      if (!to_u64(field, v[i])) return;
    }
    const std::uint64_t idle = v[3] + v[4];
    times.total = v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7];
    times.busy = times.total - idle;
  });
  return times;
}

MemInfo parse_meminfo(std::string_view text) {
  MemInfo info;
  for_each_line(text, [&](std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const auto key = line.substr(0, colon);
    std::string_view rest = line.substr(colon + 1);
    std::uint64_t kib = 0;
    if (!to_u64(next_field(rest), kib)) return;
    if (key == "MemTotal") info.total_bytes = kib * 1024;
    if (key == "MemAvailable") info.available_bytes = kib * 1024;
  });
  return info;
}

std::vector<IfCounters> parse_net_dev(std::string_view text) {
  std::vector<IfCounters> list;
  for_each_line(text, [&](std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;  // the two header lines
    std::string_view name = line.substr(0, colon);
    name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
    std::string_view rest = line.substr(colon + 1);
    // rx: bytes packets errs drop fifo frame compressed multicast; tx: bytes ...
    std::uint64_t fields[9] = {};
    for (auto& field : fields) {
      if (!to_u64(next_field(rest), field)) return;
    }
    if (name.empty()) return;
    list.push_back(IfCounters{std::string(name), 0, fields[0], fields[8], false, false});
  });
  return list;
}

namespace {

class ProcfsCounters final : public SystemCounters {
 public:
  explicit ProcfsCounters(ProcfsSettings settings) : settings_(std::move(settings)) {}

  CpuTimes cpu() override {
    std::lock_guard lock(mutex_);
    return parse_proc_stat(read_proc(settings_.proc_root / "stat", small_));
  }
  MemInfo memory() override {
    std::lock_guard lock(mutex_);
    return parse_meminfo(read_proc(settings_.proc_root / "meminfo", small_));
  }

  std::vector<IfCounters> interfaces() override {
    std::lock_guard lock(mutex_);
    auto list = parse_net_dev(read_proc(settings_.proc_root / "net" / "dev", large_));
    // What sysfs says of an interface stays as long as it is listed; reading it at every poll
    // would cost more than the whole sample.
    std::unordered_map<std::string, Facts> seen;
    for (auto& entry : list) {
      auto known = facts_.find(entry.name);
      const Facts facts = known != facts_.end() ? known->second : read_facts(entry.name);
      entry.index = facts.index;
      entry.loopback = facts.loopback;
      entry.physical = facts.physical;
      seen.emplace(entry.name, facts);
    }
    facts_ = std::move(seen);
    return list;
  }

 private:
  struct Facts {
    std::uint32_t index = 0;
    bool loopback = false, physical = false;
  };

  Facts read_facts(const std::string& name) const {
    const fs::path dir = settings_.sys_root / "class" / "net" / name;
    constexpr std::uint64_t kArphrdLoopback = 772;
    Facts facts;
    facts.index = static_cast<std::uint32_t>(linux_fs::read_u64(dir / "ifindex").value_or(0));
    const auto type = linux_fs::read_u64(dir / "type");
    facts.loopback = type ? *type == kArphrdLoopback : name == "lo";
    std::error_code ec;
    facts.physical = fs::exists(dir / "device", ec);
    return facts;
  }

  ProcfsSettings settings_;
  std::mutex mutex_;
  std::string small_ = std::string(16 * 1024, '\0');  // /proc/stat's first line, /proc/meminfo
  std::string large_ = std::string(256 * 1024, '\0');
  std::unordered_map<std::string, Facts> facts_;
};

}  // namespace

std::unique_ptr<SystemCounters> make_procfs_counters(ProcfsSettings settings) {
  return std::make_unique<ProcfsCounters>(std::move(settings));
}

std::unique_ptr<SystemCounters> system_counters(ProcfsSettings settings) {
  return make_procfs_counters(std::move(settings));
}

}  // namespace tirvane_lib::platform
