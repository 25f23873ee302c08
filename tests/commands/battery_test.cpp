#include "commands/battery.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "fakes/fake_platform.h"
#include "shell/test_support.h"

namespace tirvane_lib::commands {
namespace {

using namespace platform;
constexpr auto U = kUnknownSeconds;

struct RecordCase {
  const char* name;
  PowerStatus status;
  BatteryInfo expected;
};

TEST(BatteryInfoFrom, AppliesTheRulesToEachRecord) {
  const RecordCase cases[] = {
      {"desktop", {1, 128, 255, U, U}, {0, false, true, std::nullopt, "ac"}},
      {"full with the charging bit",
       {1, 8 | 1, 100, U, 3600},
       {100, false, true, std::nullopt, "ac"}},
      {"on battery 5400 s", {0, 1, 80, 5400, U}, {80, false, false, 90, "battery"}},
      {"on battery, time unknown", {0, 1, 80, U, U}, {80, false, false, std::nullopt, "battery"}},
      {"on battery, time 0", {0, 1, 80, 0, U}, {80, false, false, std::nullopt, "battery"}},
      {"charging, time to full unknown", {1, 8, 40, U, U}, {40, true, true, std::nullopt, "ac"}},
      {"charging, 119 s to full", {1, 8, 40, U, 119}, {40, true, true, 1, "ac"}},
      {"flag unknown is not charging", {1, 255, 50, U, 600}, {50, false, true, std::nullopt, "ac"}},
      {"line unknown with a battery", {255, 2, 20, 900, U}, {20, false, false, 15, "battery"}},
      {"line unknown without a battery",
       {255, 128, 255, U, U},
       {0, false, true, std::nullopt, "ac"}},
      {"line and flag unknown", {255, 255, 255, U, U}, {0, false, false, std::nullopt, "battery"}},
  };
  for (const auto& c : cases) EXPECT_EQ(battery_info_from(c.status), c.expected) << c.name;
}

TEST(GetBatteryInfo, WritesTheFieldsInOrder) {
  fakes::FakePower power;
  power.answer = PowerStatus{0, 1, 75, 3000, U};
  const auto info = get_battery_info(power);
  ASSERT_TRUE(info);
  EXPECT_EQ(
      Json(*info).dump(),
      R"({"percent":75,"is_charging":false,"is_plugged_in":false,"time_remaining_min":50,"power_source":"battery"})");
}

TEST(GetBatteryInfo, FailsWithTheSourcesText) {
  fakes::FakePower power;
  power.answer = fail("power_supply unreadable");
  EXPECT_EQ(get_battery_info(power), fail("power_supply unreadable"));
}

// A sysfs power_supply folder written from a table of supplies and their attributes.
using Supplies = std::map<std::string, std::map<std::string, std::string>>;

void write_tree(const std::filesystem::path& dir, const Supplies& supplies) {
  for (const auto& [name, attrs] : supplies) {
    std::filesystem::create_directories(dir / name);
    for (const auto& [key, value] : attrs) std::ofstream(dir / name / key) << value << "\n";
  }
}

struct TreeCase {
  const char* name;
  Supplies supplies;
  PowerStatus expected;
};

TEST(ReadPowerSupplies, MapsFixtureTrees) {
  const std::map<std::string, std::string> ac_on{{"type", "Mains"}, {"online", "1"}};
  const std::map<std::string, std::string> ac_off{{"type", "Mains"}, {"online", "0"}};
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
