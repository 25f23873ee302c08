/*
 * Checks how a raw power status becomes the battery record shown to callers. The first test feeds
 * statuses straight into battery_info_from; the other two go through get_battery_info with a fake
 * source, to pin the JSON layout and the passing on of errors.
 */
#include "commands/battery.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"

namespace tirvane_lib::commands {
namespace {

using namespace platform;
constexpr auto U = kUnknownSeconds;

// A status lists line, flag, percent, seconds left and seconds to full. The expected record lists
// percent, charging, plugged in, minutes and source.
struct RecordCase {
  const char* name;
  PowerStatus status;
  BatteryInfo expected;
};

TEST(BatteryInfoFrom, AppliesTheRulesToEachRecord) {
  // Seconds become whole minutes, rounded down: 5400 gives 90 and 119 gives 1, while 0 counts as
  // unknown. The flag 255 has the charging bit 8 and the no-battery bit 128 set, so it must be
  // recognised before bits are tested. A charge of 100 overrides the charging bit and drops its
  // 3600 seconds.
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
  // Compared as text so that a change in key order fails; 3000 seconds appear as 50 minutes.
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
}  // namespace
}  // namespace tirvane_lib::commands
