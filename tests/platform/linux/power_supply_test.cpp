/*
 * Checks how sysfs power supply directories become a power status and then the battery information
 * that the commands give out. Small trees of attribute files stand in for laptops, desktops and
 * wireless devices, and a table pairs each with its expected status. A further test changes one
 * tree under a living source, which must follow each change, and the last one reads the real
 * machine if it has no system battery.
 */
#include "platform/linux/power_supply.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "commands/battery.h"
#include "support.h"

namespace tirvane_lib::commands {
namespace {

using namespace platform;
constexpr auto U = kUnknownSeconds;

using Supplies = std::map<std::string, std::map<std::string, std::string>>;

// Writes one directory per supply and one file per attribute. Files that exist are overwritten and
// others stay, so a later call can add a supply to a tree already in use. An empty map creates
// nothing, not even dir.
void write_tree(const std::filesystem::path& dir, const Supplies& supplies) {
  for (const auto& [name, attrs] : supplies) {
    std::filesystem::create_directories(dir / name);
    for (const auto& [key, value] : attrs) std::ofstream(dir / name / key) << value << "\n";
  }
}

// The expected values are, in order: mains state, battery flags, percent, seconds until empty and
// seconds until full. 255 stands for an unknown mains state or percent.
struct TreeCase {
  const char* name;
  Supplies supplies;
  PowerStatus expected;
};

TEST(ReadPowerSupplies, MapsFixtureTrees) {
  const std::map<std::string, std::string> ac_on{{"type", "Mains"}, {"online", "1"}};
  const std::map<std::string, std::string> ac_off{{"type", "Mains"}, {"online", "0"}};
  // Times are charge over rate: 25 of 50 Wh at 10 W last 2.5 hours, or 9000 seconds, and the 4 Ah
  // missing at 2 A take 7200. Two batteries are summed before dividing: 20 of 80 Wh is 25 percent,
  // and at 10 W together that is 7200 seconds again. Supplies with scope Device, such as a mouse
  // or keyboard, don't count. In the flags 8 is charging, 1 high, 2 low, 4 critical and 128 no
  // system battery.
  const TreeCase cases[] = {
      {"desktop", {}, {1, 128, 255, U, U}},
      {"a mouse battery only",
       {{"hid-mouse-battery",
         {{"type", "Battery"},
          {"scope", "Device"},
          {"capacity", "30"},
          {"status", "Discharging"}}}},
       {1, 128, 255, U, U}},
      {"laptop discharging",
       {{"AC", ac_off},
        {"BAT0",
         {{"type", "Battery"},
          {"status", "Discharging"},
          {"capacity", "50"},
          {"energy_now", "25000000"},
          {"energy_full", "50000000"},
          {"power_now", "10000000"}}}},
       {0, 0, 50, 9000, U}},
      {"laptop charging",
       {{"AC", ac_on},
        {"BAT0",
         {{"type", "Battery"},
          {"status", "Charging"},
          {"capacity", "20"},
          {"charge_now", "1000000"},
          {"charge_full", "5000000"},
          {"current_now", "2000000"}}}},
       {1, 8 | 2, 20, U, 7200}},
      {"laptop full",
       {{"AC", ac_on}, {"BAT0", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}}}},
       {1, 1, 100, U, U}},
      {"status and capacity unknown",
       {{"BAT0", {{"type", "Battery"}, {"status", "Unknown"}}}},
       {255, 0, 255, U, U}},
      {"two batteries and a keyboard",
       {{"AC", ac_off},
        {"BAT0",
         {{"type", "Battery"},
          {"status", "Discharging"},
          {"energy_now", "10000000"},
          {"energy_full", "40000000"},
          {"power_now", "5000000"}}},
        {"BAT1",
         {{"type", "Battery"},
          {"status", "Discharging"},
          {"energy_now", "10000000"},
          {"energy_full", "40000000"},
          {"power_now", "5000000"}}},
        {"hid-kbd", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "90"}}}},
       {0, 2, 25, 7200, U}},
      {"own estimate preferred",
       {{"BAT0",
         {{"type", "Battery"},
          {"status", "Discharging"},
          {"capacity", "3"},
          {"time_to_empty_now", "240"}}}},
       {0, 2 | 4, 3, 240, U}},
  };
  for (const auto& c : cases) {
    tirvane_test::TempDir dir;
    write_tree(dir.path(), c.supplies);
    EXPECT_EQ(read_power_supplies(dir.path()), c.expected) << c.name;
  }
}

// The kept reading follows every kind of change in the tree: a file rewritten, a supply added,
// a supply removed.
TEST(SysfsPowerSource, KeptReadingFollowsTheTree) {
  tirvane_test::TempDir root;
  const auto cls = root.path() / "class" / "power_supply";
  write_tree(cls, {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "80"}}}});
  // The same source serves all the readings below, so whatever it keeps between them must not
  // outlive a change.
  auto source = make_sysfs_power_source(root.path());
  auto info = get_battery_info(*source);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->percent, 80);
  EXPECT_FALSE(info->is_plugged_in);
  EXPECT_EQ(get_battery_info(*source), info) << "an unchanged tree reads the same";

  // The new text is as long as the old, so the file's size can't give the change away.
  std::ofstream(cls / "BAT0" / "capacity") << "79\n";
  EXPECT_EQ(get_battery_info(*source)->percent, 79);

  // Adds a directory beside BAT0 and leaves BAT0's own files alone; the status is rewritten
  // separately.
  write_tree(cls, {{"AC", {{"type", "Mains"}, {"online", "1"}}}});
  std::ofstream(cls / "BAT0" / "status") << "Charging\n";
  info = get_battery_info(*source);
  EXPECT_TRUE(info->is_plugged_in);
  EXPECT_TRUE(info->is_charging);

  // With no battery left the raw percent would be the unknown value 255, which the battery
  // information shows as 0.
  std::filesystem::remove_all(cls / "BAT0");
  info = get_battery_info(*source);
  EXPECT_TRUE(info->is_plugged_in);
  EXPECT_EQ(info->percent, 0) << "the removed battery's charge survived";
}

TEST(ReadPowerSupplies, ADesktopIsOnMains) {
  // Without a system battery the real source must never make the low-battery alert fire.
  if (read_power_supplies("/sys/class/power_supply").battery_flag != kNoSystemBattery)
    GTEST_SKIP() << "this machine has a battery";
  auto info = get_battery_info(platform::system_power_source());
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->is_plugged_in);
  EXPECT_EQ(info->power_source, "ac");
}

}  // namespace
}  // namespace tirvane_lib::commands
