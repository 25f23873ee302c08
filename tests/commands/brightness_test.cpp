/*
 * Checks that brightness is read from and written to the byte belonging to the current power
 * source. Both commands ask the fake power source first to choose between the mains and battery
 * bytes of the panel's record. Writing starts from the record the panel reports, so the other byte
 * survives, and failures at the panel end in fixed texts.
 */
#include "commands/brightness.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"

namespace tirvane_lib::commands {
namespace {

using platform::BrightnessRecord;

// A BrightnessRecord holds the source (1 mains, 2 battery), then the mains level and the battery
// level.
struct Case {
  const char* name;
  Result<platform::PowerStatus> power;
  BrightnessRecord queried;
  std::uint32_t level;
  BrightnessRecord written;
  std::uint32_t read_after;
};

TEST(Brightness, ReadsAndWritesTheActiveSourcesByte) {
  const platform::PowerStatus mains{1, 128, 255}, battery{0, 0, 60}, unknown{255, 0, 60};
  const Case cases[] = {
      {"mains", mains, {1, 70, 30}, 40, {1, 40, 30}, 40},
      {"battery", battery, {1, 70, 30}, 40, {2, 70, 40}, 40},
      {"level capped", mains, {1, 70, 30}, 250, {1, 100, 30}, 100},
      {"power status failing counts as battery",
       fail("no status"),
       {1, 70, 30},
       10,
       {2, 70, 10},
       10},
      {"unknown line counts as mains", unknown, {2, 70, 30}, 55, {1, 55, 30}, 55},
  };
  for (const auto& c : cases) {
    fakes::FakePanel panel;
    fakes::FakePower power;
    power.answer = c.power;
    panel.record = c.queried;
    ASSERT_TRUE(set_brightness(panel, power, c.level)) << c.name;
    ASSERT_EQ(panel.written.size(), 1u) << c.name;
    EXPECT_EQ(panel.written[0], c.written) << c.name;
    // Reads back through the same panel and power state, so the choice of byte must agree between
    // the two commands.
    EXPECT_EQ(get_brightness(panel, power), c.read_after) << c.name;
  }
}

TEST(Brightness, CapsAPanelReportingOver100) {
  fakes::FakePanel panel;
  fakes::FakePower power;
  // Both bytes are too high, so the cap is tested whichever source the fake reports.
  panel.record = BrightnessRecord{1, 120, 120};
  EXPECT_EQ(get_brightness(panel, power), 100u);
}

TEST(Brightness, FailureTexts) {
  fakes::FakePower power;
  fakes::FakePanel absent;
  absent.present = false;
  EXPECT_EQ(get_brightness(absent, power), fail("no brightness support"));
  EXPECT_EQ(set_brightness(absent, power, 50), fail("no brightness support"));

  // This panel is present but yields no record. Callers get the same text as for an absent one,
  // and writing fails as well because it needs the record to start from.
  fakes::FakePanel mute;
  mute.record.reset();
  EXPECT_EQ(get_brightness(mute, power), fail("no brightness support"));
  EXPECT_EQ(set_brightness(mute, power, 50), fail("no brightness support"));

  fakes::FakePanel refusing;
  // Here the record can be read and just the write is turned down, which has its own text.
  refusing.accept = false;
  EXPECT_EQ(set_brightness(refusing, power, 50), fail("set brightness failed"));
}

}  // namespace
}  // namespace tirvane_lib::commands
