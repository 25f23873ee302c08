/*
 * Drives Hotkeys against a fake grabber to separate two things: which keys are held, and which
 * presses become events. The toggle key stays held from begin() to end() and its switch only mutes
 * it, whereas the usage meter key is grabbed and released by sync() to follow its switch. The
 * switches are process-wide flags, so the fixture restores them around each test.
 */
#include "lintel/global_hotkey.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fakes/fake_lintel.h"

namespace tirvane_lib {
namespace {

using namespace global_hotkey;
using fakes::FakeGrabber;

struct HotkeyTest : ::testing::Test {
  void SetUp() override {
    hotkey_enabled = true;
    usage_meter_hotkey_enabled = false;
    usage_meter_enabled = false;
  }
  void TearDown() override { SetUp(); }
  FakeGrabber grabber;
  std::vector<std::string> events;
  // Declared last because its callback writes to events, which must therefore be constructed first
  // and destroyed later.
  Hotkeys hotkeys{grabber, [this](std::string_view e) { events.emplace_back(e); }};
};

TEST_F(HotkeyTest, ToggleKeyStaysGrabbedWhileMuted) {
  hotkeys.begin();
  EXPECT_EQ(grabber.held, std::set{Hotkey::ToggleLintel});
  hotkeys.pressed(Hotkey::ToggleLintel);
  set_hotkey_enabled(false);
  hotkeys.pressed(Hotkey::ToggleLintel);
  EXPECT_EQ(grabber.held, std::set{Hotkey::ToggleLintel});
  set_hotkey_enabled(true);
  hotkeys.pressed(Hotkey::ToggleLintel);  // auto-repeat: each press emits
  hotkeys.pressed(Hotkey::ToggleLintel);
  // One press before muting and two after give three; the muted press left nothing behind to be
  // sent later.
  EXPECT_EQ(events, (std::vector<std::string>(3, "toggle-lintel")));
  hotkeys.end();
  EXPECT_TRUE(grabber.held.empty());
}

TEST_F(HotkeyTest, UsageMeterFollowsItsSwitch) {
  hotkeys.begin();
  EXPECT_FALSE(hotkeys.usage_meter_grabbed());
  set_usage_meter_hotkey_enabled(true);
  EXPECT_TRUE(usage_meter_enabled.load());
  hotkeys.sync();
  hotkeys.sync();  // true twice: one grab
  // One grab is the toggle key from begin(), the other the usage meter key from the first sync().
  EXPECT_EQ(grabber.grabs, 2);
  hotkeys.pressed(Hotkey::UsageMeter);
  // Switched off but not yet released: the press is dropped.
  usage_meter_hotkey_enabled = false;
  hotkeys.pressed(Hotkey::UsageMeter);
  hotkeys.sync();
  EXPECT_FALSE(hotkeys.usage_meter_grabbed());
  EXPECT_EQ(events, std::vector<std::string>{"toggle-usage-meter"});
}

TEST_F(HotkeyTest, ASwitchSetBeforeTheThreadRunsIsApplied) {
  set_usage_meter_hotkey_enabled(true);
  // No sync() is needed here: begin() reads the switch itself.
  hotkeys.begin();
  EXPECT_TRUE(hotkeys.usage_meter_grabbed());
}

TEST_F(HotkeyTest, ATakenToggleKeyLeavesTheUsageMeterWorking) {
  grabber.taken = {Hotkey::ToggleLintel};
  hotkeys.begin();
  set_usage_meter_hotkey_enabled(true);
  hotkeys.sync();
  EXPECT_EQ(grabber.held, std::set{Hotkey::UsageMeter});
}

TEST_F(HotkeyTest, ATakenUsageMeterKeyIsTriedAgainOnTheNextRequest) {
  grabber.taken = {Hotkey::UsageMeter};
  hotkeys.begin();
  set_usage_meter_hotkey_enabled(true);
  hotkeys.sync();
  EXPECT_FALSE(hotkeys.usage_meter_grabbed());
  // The failed grab is not remembered as held, so once the key is free a plain sync() gets it
  // without the switch being set again.
  grabber.taken.clear();
  hotkeys.sync();
  EXPECT_TRUE(hotkeys.usage_meter_grabbed());
}

}  // namespace
}  // namespace tirvane_lib
