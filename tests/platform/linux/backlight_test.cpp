/*
 * Drives get_brightness and set_brightness over the sysfs backlight backend, using panel folders
 * made in a temporary directory. The tests cover which panel is chosen, how percentages turn into
 * raw levels and back, and the answer when there is no panel. The last one puts a fake login
 * manager on a private bus to show that writes go there first and reach the file when it refuses.
 */
#include "platform/linux/backlight.h"

#include <gtest/gtest.h>

#include <fstream>

#include "commands/brightness.h"
#include "fakes/fake_bus_service.h"
#include "fakes/fake_platform.h"
#include "support.h"

namespace tirvane_lib::commands {
namespace {

// Lays out the three files the tests need for a panel, each ending in a newline as in sysfs.
void write_panel(const std::filesystem::path& dir, const std::string& type, int now, int max) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "type") << type << "\n";
  std::ofstream(dir / "brightness") << now << "\n";
  std::ofstream(dir / "max_brightness") << max << "\n";
}

// A file that cannot be opened leaves -1, which matches no expected level.
int read_raw(const std::filesystem::path& file) {
  int raw = -1;
  std::ifstream(file) >> raw;
  return raw;
}

TEST(SysfsBacklight, ChoosesFirmwareOverRawAndRoundTrips) {
  tirvane_test::TempDir root;
  const auto cls = root.path() / "class" / "backlight";
  write_panel(cls / "acpi_video0", "firmware", 7, 7);
  write_panel(cls / "amdgpu_bl0", "raw", 100, 255);
  // "none" stands where the third test passes a bus address. No login manager can be reached
  // through it, so writes land in the files.
  auto opener = platform::make_backlight_opener({cls, "none"});
  fakes::FakePower power;

  // The firmware panel stands at 7 of 7, so 100 percent. The raw panel at 100 of 255 would give
  // about 39, which would reveal the wrong choice.
  EXPECT_EQ(get_brightness(*opener, power), 100u);
  ASSERT_TRUE(set_brightness(*opener, power, 41));
  EXPECT_EQ(read_raw(cls / "acpi_video0" / "brightness"), 3);  // round(41 * 7 / 100)
  EXPECT_EQ(read_raw(cls / "amdgpu_bl0" / "brightness"), 100);
  // A coarse panel reads back within one of its steps.
  const auto back = get_brightness(*opener, power);
  ASSERT_TRUE(back);
  // Level 3 of 7 reads back as about 43 percent, not 41. One step is 100 / 7, about 14 points,
  // which is the tolerance.
  EXPECT_NEAR(*back, 41.0, 100.0 / 7);
  // Zero would switch the panel off: the dimmest lit step instead.
  ASSERT_TRUE(set_brightness(*opener, power, 0));
  EXPECT_EQ(read_raw(cls / "acpi_video0" / "brightness"), 1);
}

TEST(SysfsBacklight, NoPanelMeansNoBrightnessSupport) {
  tirvane_test::TempDir empty;
  auto opener = platform::make_backlight_opener({empty.path(), "none"});
  fakes::FakePower power;
  // The folder exists but is empty, and this gives the same error as a machine without a
  // backlight.
  EXPECT_EQ(get_brightness(*opener, power), fail("no brightness support"));
  // This machine has no backlight either (read only: a set would change a laptop's screen).
  if (!std::filesystem::exists("/sys/class/backlight") ||
      std::filesystem::is_empty("/sys/class/backlight")) {
    EXPECT_EQ(get_brightness(platform::system_panel(), platform::system_power_source()),
              fail("no brightness support"));
  }
}

TEST(SysfsBacklight, WritesThroughTheLoginManagerFirst) {
  fakes::PrivateBus bus;
  if (!bus.up()) GTEST_SKIP() << "no dbus-daemon";
  // The fake offers just SetBrightness on the "auto" session object, taking two strings and an
  // unsigned number: the subsystem, the device name and the raw level.
  fakes::FakeBusService login(
      bus.address(), "org.freedesktop.login1", {"/org/freedesktop/login1/session/auto"},
      "<interface name='org.freedesktop.login1.Session'><method name='SetBrightness'>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='u' direction='in'/></method></interface>");
  ASSERT_TRUE(login.owned());
  tirvane_test::TempDir root;
  const auto panel = root.path() / "intel_backlight";
  write_panel(panel, "raw", 500, 1000);
  auto opener = platform::make_backlight_opener({root.path(), bus.address()});
  fakes::FakePower power;

  ASSERT_TRUE(set_brightness(*opener, power, 30));
  ASSERT_EQ(login.calls().size(), 1u);
  EXPECT_EQ(login.calls()[0].method, "SetBrightness");
  // The device name is the panel's folder name, and the level is already raw: 30 percent of 1000
  // is 300.
  EXPECT_EQ(login.calls()[0].args, "('backlight', 'intel_backlight', 300)");
  EXPECT_EQ(read_raw(panel / "brightness"), 500) << "the login manager did the writing";

  // Refused there (no session, an old login manager): the file itself.
  login.fail_methods_with("org.freedesktop.DBus.Error.AccessDenied");
  ASSERT_TRUE(set_brightness(*opener, power, 30));
  // The file still held 500 after the first write, so 300 here can only come from the fallback.
  EXPECT_EQ(read_raw(panel / "brightness"), 300);
}

}  // namespace
}  // namespace tirvane_lib::commands
