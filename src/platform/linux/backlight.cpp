// sysfs backlight, written through the login manager's session call (which needs no privilege)
// or, failing that, the brightness file itself.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "platform/linux/backlight.h"
#include "platform/linux/dbus.h"
#include "platform/linux/sysfs.h"

namespace tirvane_lib::platform {
namespace {

namespace fs = std::filesystem;
// The longest a brightness change waits for the login manager before it turns to the file.
constexpr int kBusTimeoutMs = 2000;

// Lower is preferred. An unknown or unreadable type comes last but stays usable, so a lone panel
// of an odd type is still found.
int type_rank(const std::string& type) {
  if (type == "firmware") return 0;
  if (type == "platform") return 1;
  if (type == "raw") return 2;
  return 3;
}

// False on any failure, without a reason, since the caller's next step is the same in each case.
// The address "none" skips the bus.
bool set_through_login_manager(const std::string& address, const std::string& name,
                               std::uint32_t raw) {
  if (address == "none") return false;
  GDBusConnection* bus = linux_dbus::open_bus(address);
  if (!bus) return false;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
      "org.freedesktop.login1.Session", "SetBrightness",
      g_variant_new("(ssu)", "backlight", name.c_str(), raw), nullptr, G_DBUS_CALL_FLAGS_NONE,
      kBusTimeoutMs, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

class Backlight final : public PanelDevice {
 public:
  Backlight(fs::path dir, std::string login_bus)
      : dir_(std::move(dir)), login_bus_(std::move(login_bus)) {}

  std::optional<BrightnessRecord> query() override {
    // `brightness`, not `actual_brightness`: what we wrote is what we read back.
    const auto now = linux_fs::read_u64(dir_ / "brightness");
    const auto max = linux_fs::read_u64(dir_ / "max_brightness");
    if (!now || !max || *max == 0) return std::nullopt;
    // With a maximum of 7, raw 3 is 42.86 and reads as 43; setting 43 gives 3.01 and so raw 3
    // again. The cap at 255 keeps the cast within a byte should the raw value exceed the maximum.
    const auto pct = static_cast<std::uint8_t>(
        std::min(255.0, std::round(100.0 * static_cast<double>(*now) / static_cast<double>(*max))));
    // The panel has one level, not one per power source, so both fields carry it.
    return BrightnessRecord{kPolicyAc, pct, pct};
  }

  bool set(const BrightnessRecord& record) override {
    const auto max = linux_fs::read_u64(dir_ / "max_brightness");
    if (!max || *max == 0) return false;
    // The policy says which field counts; anything but kPolicyDc takes `ac`. Values above 100 are
    // lowered to 100.
    const std::uint8_t pct =
        std::min<std::uint8_t>(100, record.policy == kPolicyDc ? record.dc : record.ac);
    // Raw 0 switches many panels off altogether; the dimmest lit level is 1.
    const auto raw = static_cast<std::uint32_t>(std::max<double>(
        1, std::round(static_cast<double>(pct) * static_cast<double>(*max) / 100.0)));
    if (set_through_login_manager(login_bus_, dir_.filename().string(), raw)) return true;
    std::ofstream out(dir_ / "brightness");
    if (!out) return false;
    out << raw << '\n';
    // Pushes the buffered text out now, so that a write the kernel refuses shows in the stream's
    // state returned below.
    out.flush();
    return static_cast<bool>(out);
  }

 private:
  fs::path dir_;
  std::string login_bus_;
};

class BacklightOpener final : public PanelOpener {
 public:
  explicit BacklightOpener(BacklightSettings settings) : settings_(std::move(settings)) {}

  std::unique_ptr<PanelDevice> open() override {
    struct Candidate {
      int rank;
      std::string name;
      fs::path dir;
    };
    std::vector<Candidate> found;
    std::error_code ec;
    // With `ec`, a missing or unreadable folder gives an empty loop instead of an exception, and
    // so a null device.
    for (const auto& entry :
         fs::directory_iterator(settings_.root, ec)) {
      const fs::path dir = entry.path();
      if (!linux_fs::read_u64(dir / "max_brightness")) continue;
      found.push_back({type_rank(linux_fs::read_attr(dir / "type").value_or("")),
                       dir.filename().string(), dir});
    }
    if (found.empty()) return nullptr;
    // The name breaks ties, because folder order is unspecified and the choice should not change
    // between runs. A firmware "b" beats a raw "a"; of two raw ones "a" wins.
    const auto best = std::ranges::min_element(found, [](const auto& a, const auto& b) {
      return a.rank != b.rank ? a.rank < b.rank : a.name < b.name;
    });
    return std::make_unique<Backlight>(best->dir, settings_.login_bus_address);
  }

 private:
  BacklightSettings settings_;
};

// Shared by the setter and system_panel(), and not locked.
BacklightSettings& system_backlight() {
  static BacklightSettings settings;
  return settings;
}

}  // namespace

std::unique_ptr<PanelOpener> make_backlight_opener(BacklightSettings settings) {
  return std::make_unique<BacklightOpener>(std::move(settings));
}

// The login manager writes only the system's own folder: another one is written directly.
void set_system_backlight_root(std::filesystem::path root) {
  system_backlight() = {.root = std::move(root), .login_bus_address = "none"};
}

PanelOpener& system_panel() {
  // Copies the settings once, on the first call; a root set later no longer has an effect.
  static const auto opener = make_backlight_opener(system_backlight());
  return *opener;
}

}  // namespace tirvane_lib::platform
