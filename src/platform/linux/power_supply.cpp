// sysfs power_supply read as one power status: mains supplies, system batteries, nothing else.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/power_supply.h"
#include "platform/linux/sysfs.h"
#include "platform/linux/sysfs_watch.h"

namespace tirvane_lib::platform {
namespace {

namespace fs = std::filesystem;
using linux_fs::read_attr;
using linux_fs::read_u64;

struct Battery {
  std::string status;  // "Charging", "Discharging", "Full", "Not charging", "Unknown"
  std::optional<std::uint64_t> capacity;
  // Energy (µWh, µW) or charge (µAh, µA): whichever pair the driver gives.
  std::optional<std::uint64_t> now, full, rate;
  std::optional<std::uint64_t> time_to_empty, time_to_full;
};

Battery read_battery(const fs::path& dir) {
  Battery b;
  b.status = read_attr(dir / "status").value_or("Unknown");
  b.capacity = read_u64(dir / "capacity");
  if (auto energy = read_u64(dir / "energy_now")) {
    b.now = energy;
    b.full = read_u64(dir / "energy_full");
    b.rate = read_u64(dir / "power_now");
  } else if (auto charge = read_u64(dir / "charge_now")) {
    b.now = charge;
    b.full = read_u64(dir / "charge_full");
    b.rate = read_u64(dir / "current_now");
  }
  b.time_to_empty = read_u64(dir / "time_to_empty_now");
  b.time_to_full = read_u64(dir / "time_to_full_now");
  return b;
}

std::uint32_t seconds_or_unknown(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0 || seconds >= kUnknownSeconds) return kUnknownSeconds;
  return static_cast<std::uint32_t>(seconds);
}

// One battery's own estimate when it gives one, else energy ÷ rate over all batteries.
std::uint32_t estimate(const std::vector<Battery>& batteries,
                       std::optional<std::uint64_t> Battery::*direct, bool to_full) {
  if (batteries.size() == 1 && batteries[0].*direct) {
    return seconds_or_unknown(static_cast<double>(*(batteries[0].*direct)));
  }
  double energy = 0, rate = 0;
  for (const auto& b : batteries) {
    if (!b.now || !b.rate || (to_full && !b.full)) return kUnknownSeconds;
    energy += to_full ? static_cast<double>(*b.full) - static_cast<double>(*b.now)
                      : static_cast<double>(*b.now);
    rate += static_cast<double>(*b.rate);
  }
  if (rate <= 0) return kUnknownSeconds;
  return seconds_or_unknown(energy / rate * 3600.0);
}

std::uint8_t percent_of(const std::vector<Battery>& batteries) {
  double now = 0, full = 0;
  bool energy = true;
  for (const auto& b : batteries) {
    if (!b.now || !b.full) {
      energy = false;
      break;
    }
    now += static_cast<double>(*b.now);
    full += static_cast<double>(*b.full);
  }
  if (batteries.size() > 1 && energy && full > 0) {
    return static_cast<std::uint8_t>(std::min(100.0, std::round(now / full * 100.0)));
  }
  if (batteries.size() == 1 && batteries[0].capacity) {
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(100, *batteries[0].capacity));
  }
  if (energy && full > 0) {
    return static_cast<std::uint8_t>(std::min(100.0, std::round(now / full * 100.0)));
  }
  return kUnknownByte;
}

}  // namespace

PowerStatus read_power_supplies(const fs::path& class_dir) {
  std::vector<Battery> batteries;
  bool mains_online = false, mains_offline = false;
  std::error_code ec;
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(class_dir, ec)) entries.push_back(entry.path());
  std::ranges::sort(entries);
  for (const auto& dir : entries) {
    const std::string type = read_attr(dir / "type").value_or("");
    if (type == "Battery") {
      if (read_attr(dir / "scope").value_or("") == "Device") continue;
      if (read_attr(dir / "present").value_or("1") == "0") continue;
      batteries.push_back(read_battery(dir));
    } else if (type == "Mains" || type.starts_with("USB")) {
      const auto online = read_u64(dir / "online");
      if (online && *online != 0) mains_online = true;
      if (online && *online == 0) mains_offline = true;
    }
  }

  PowerStatus status;
  if (batteries.empty()) {
    // A desktop: on mains, so that no low-battery alert can fire for a battery that is not there.
    status.ac_line = kAcOnline;
    status.battery_flag = kNoSystemBattery;
    return status;
  }

  const auto any = [&](std::string_view s) {
    return std::ranges::any_of(batteries, [&](const Battery& b) { return b.status == s; });
  };
  const bool charging = any("Charging");
  const bool discharging = any("Discharging");
  if (mains_online || charging) {
    status.ac_line = kAcOnline;
  } else if (discharging || mains_offline) {
    status.ac_line = kAcOffline;
  } else {
    status.ac_line = kUnknownByte;
  }

  status.life_percent = percent_of(batteries);
  std::uint8_t flag = charging ? kBatteryCharging : 0;
  if (status.life_percent != kUnknownByte) {
    if (status.life_percent > 66) flag |= kBatteryHigh;
    if (status.life_percent < 33) flag |= kBatteryLow;
    if (status.life_percent < 5) flag |= kBatteryCritical;
  }
  status.battery_flag = flag;
  if (status.ac_line == kAcOffline) {
    status.life_seconds = estimate(batteries, &Battery::time_to_empty, false);
  }
  if (charging) status.to_full_seconds = estimate(batteries, &Battery::time_to_full, true);
  return status;
}

namespace {

// Some batteries tell of a changed charge only at a few levels: the reading is renewed at least
// this often.
constexpr auto kMaxAge = std::chrono::seconds(30);

// The reading kept until a supply changes, appears or goes, or it grows old.
class SysfsPowerSource final : public PowerSource {
 public:
  SysfsPowerSource(fs::path root, bool machine)
      : dir_(std::move(root) / "class" / "power_supply"),
        changes_(machine ? "power_supply" : "") {}

  Result<PowerStatus> status() override {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (changes_.changed() || now - read_at_ >= kMaxAge) {
      changes_.forget();
      changes_.watch(dir_);
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(dir_, ec)) changes_.watch(entry.path());
      status_ = read_power_supplies(dir_);
      read_at_ = now;
    }
    return status_;
  }

 private:
  fs::path dir_;
  std::mutex mutex_;
  linux_fs::SysfsChanges changes_;
  PowerStatus status_;
  std::chrono::steady_clock::time_point read_at_{};
};
}  // namespace

std::unique_ptr<PowerSource> make_sysfs_power_source(fs::path sys_root) {
  const bool machine = sys_root == "/sys";
  return std::make_unique<SysfsPowerSource>(std::move(sys_root), machine);
}

PowerSource& system_power_source() {
  static const auto source = make_sysfs_power_source();
  return *source;
}

}  // namespace tirvane_lib::platform
