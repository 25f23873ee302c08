/*
 * Checks how raw system nodes become the list of connected devices, with the computer itself in
 * front. Nodes are filtered, grouped by Bluetooth address or else by clean name, and each group
 * yields one entry whose name and kind come from the helpers tested at the end. Further tests
 * cover the address parser, the power reading and the list cache, where a call made during a
 * running enumeration gets the last completed list. Fakes supply the nodes and the power status,
 * and can hold or fail an enumeration.
 */
#include "commands/devices.h"

#include <gtest/gtest.h>

#include <thread>

#include "commands/device_names.h"
#include "fakes/fake_bluetooth.h"
#include "fakes/fake_platform.h"

namespace tirvane_lib::commands {
namespace {

using Bytes = platform::RawNode::Bytes;
constexpr auto U = platform::kUnknownSeconds;

// A present, located node that reports itself connected, changed by the calls after it.
struct N : platform::RawNode {
  // One byte of 1 is the connected state. Tests that need another state replace it through conn().
  N(std::string id, std::optional<std::string> n) {
    instance_id = std::move(id);
    name = std::move(n);
    connection = Bytes{1};
  }
  // Battery bytes are read as a little-endian number: {40, 0} is 40 and {0x2C, 1, 0, 0} is 300.
  N bat(Bytes b) const {
    return with([&](N& c) { c.battery_a = b; });
  }
  // A second source for the level, used when the first gives no valid one: 0 in the first and 45
  // here is listed as 45.
  N bat2(Bytes b) const {
    return with([&](N& c) { c.battery_b = b; });
  }
  // No value means the node has no connection state, which is different from Bytes{0}, a node that
  // says it is not connected.
  N conn(std::optional<Bytes> b) const {
    return with([&](N& c) { c.connection = b; });
  }
  N problem() const {
    return with([](N& c) { c.ok = false; });
  }
  // Stands for a system that names the address and the primary node itself, so neither has to be
  // read from the instance ID.
  N system(std::string address) const {
    return with([&](N& c) {
      c.address = address;
      c.primary = true;
    });
  }

 private:
  // Changes a copy, so calls can be chained on a temporary. N adds no data members, so storing the
  // result as a plain RawNode loses nothing.
  template <class F>
  N with(F f) const {
    N copy = *this;
    f(copy);
    return copy;
  }
};

// The entry expected for a listed device: connected, not charging, and with a known level exactly
// when the battery is above 0.
ConnectedDevice dev(std::string id, std::string name, std::string type, std::uint8_t battery = 0) {
  return {std::move(id), std::move(name), battery, battery > 0, std::move(type), false, true};
}

// A headset as the configuration manager shows it: its own node and two profile nodes.
constexpr const char* kAria =
    R"(BTHENUM\DEV_A1B2C3D4E5F6\7&1A2B3C4D&0&BLUETOOTHDEVICE_A1B2C3D4E5F6)";
// Profile nodes carry the address in the last piece, before the underscore, and not after DEV_.
// All three IDs give A1B2C3D4E5F6, which makes them one group.
constexpr const char* kAriaHfp =
    R"(BTHENUM\{0000111E-0000-1000-8000-00805F9B34FB}_VID&0001005D_PID&223B\7&2C3D4E5F&0&A1B2C3D4E5F6_C00000000)";
constexpr const char* kAriaAvrcp =
    R"(BTHENUM\{0000110E-0000-1000-8000-00805F9B34FB}_LOCALMFG&005D\7&3D4E5F60&0&A1B2C3D4E5F6_C00000000)";

TEST(DevicesFromNodes, AdmitsGroupsAndDescribesTheNodeFamilies) {
  struct Case {
    const char* name;
    std::vector<platform::RawNode> nodes;
    std::vector<ConnectedDevice> expected;
  };
  // In the headset case the entry takes its ID from the profile node, as that one has the battery,
  // while its name loses the profile suffix. In the highest battery case the ID stays with the
  // first node although the 60 comes from the second. Among the absent values, 5000 bytes of
  // connection state, a battery of 3 bytes and a level of 300 each leave nothing to list. The
  // short GUID has 11 digits in its last group, the other a G, so neither marks a service node.
  const Case cases[] = {
      {"a headset's profile nodes are one device, named by the node with the battery",
       {N(kAria, "Aria Headphones"), N(kAriaHfp, "Aria Headphones Hands-Free AG Audio").bat({60}),
        N(kAriaAvrcp, "Aria Headphones Avrcp Transport")},
       {dev(kAriaHfp, "Aria Headphones", "headphones", 60)}},
      {"the highest battery of the group, read as 2 and 4 bytes",
       {N(R"(BTHLE\DEV_C0FFEE123456\8&1)", "Arc Mouse").bat({40, 0}),
        N(R"(BTHLE\DEV_C0FFEE123456\8&2)", "Arc Mouse").bat({60, 0, 0, 0})},
       {dev(R"(BTHLE\DEV_C0FFEE123456\8&1)", "Arc Mouse", "mouse", 60)}},
      {"every node not connected: not listed",
       {N(kAria, "Aria Headphones").conn(Bytes{0}),
        N(kAriaHfp, "Aria Headphones Hands-Free AG Audio").conn(Bytes{0}).bat({60})},
       {}},
      {"no connection state: listed only with a battery of 1 to 100",
       {N(R"(BTHLE\DEV_111111111111\1)", "Pencil").conn(std::nullopt).bat({35}),
        N(R"(BTHLE\DEV_222222222222\1)", "Other Pencil").conn(std::nullopt).bat({0})},
       {dev(R"(BTHLE\DEV_111111111111\1)", "Pencil", "stylus", 35)}},
      {"adapters, enumerators, services and nameless nodes give nothing, in any letter case",
       {N(R"(BTHENUM\DEV_000000000001\1)", "Microsoft Bluetooth Enumerator"),
        N(R"(BTHENUM\DEV_000000000002\1)", "GENERIC BLUETOOTH ADAPTER"),
        N(R"(BTHLE\DEV_000000000003\1)", "Microsoft Bluetooth LE Enumerator"),
        N(R"(BTHENUM\DEV_000000000004\1)", "Bluetooth Peripheral Device"),
        N(R"(BTHENUM\DEV_000000000005\1)", "  Generic Attribute Profile"),
        N(R"(BTHENUM\DEV_000000000006\1)", "Device Information Service"),
        N(R"(BTHENUM\DEV_000000000007\1)", "RFCOMM Protocol TDI"),
        N(R"(BTHENUM\DEV_000000000008\1)", "Standard Serial over Bluetooth link (COM5)"),
        N(R"(BTHENUM\DEV_000000000009\1)", "Hands-Free Audio Gateway Service"),
        N(R"(BTHENUM\DEV_00000000000A\1)", "\u00A0 "),
        N(R"(BTHENUM\DEV_00000000000B\1)", std::nullopt)},
       {}},
      {"twelve zeros are no address: grouped by the lower-cased clean name",
       {N(R"(BTHLE\DEV_000000000000\1)", "Travel Keys"),
        N(R"(BTHENUM\DEV_000000000000\2)", "travel keys Stereo").conn(std::nullopt).bat({50})},
       {dev(R"(BTHENUM\DEV_000000000000\2)", "travel keys", "keyboard", 50)}},
      {"one clean name at two addresses is two devices, in the order first seen",
       {N(R"(BTHENUM\DEV_222222222222\1)", "Pixel Buds A2DP"),
        N(R"(BTHENUM\DEV_111111111111\1)", "Pixel Buds")},
       {dev(R"(BTHENUM\DEV_222222222222\1)", "Pixel Buds", "headphones"),
        dev(R"(BTHENUM\DEV_111111111111\1)", "Pixel Buds", "headphones")}},
      {"a GUID-named service node is skipped, a malformed GUID kept",
       {N(R"(BTHLE\DEV_A4C1386F2E10\{0000180F-0000-1000-8000-00805F9B34FB})", "Key Finder"),
        N(R"(BTHLE\DEV_B4C1386F2E10\{0000180F-0000-1000-8000-00805F9B34F})", "Tag"),
        N(R"(BTHLE\DEV_C4C1386F2E10\{0000180G-0000-1000-8000-00805F9B34FB})", "Tag Two")},
       {dev(R"(BTHLE\DEV_B4C1386F2E10\{0000180F-0000-1000-8000-00805F9B34F})", "Tag", "bluetooth"),
        dev(R"(BTHLE\DEV_C4C1386F2E10\{0000180G-0000-1000-8000-00805F9B34FB})", "Tag Two",
            "bluetooth")}},
      {"oversized, odd-sized, zero and out-of-range values count as absent",
       {N(R"(BTHLE\DEV_300000000001\1)", "Big").conn(Bytes(5000, 1)),
        N(R"(BTHLE\DEV_300000000002\1)", "Odd").conn(std::nullopt).bat({50, 0, 0}),
        N(R"(BTHLE\DEV_300000000003\1)", "Far").conn(std::nullopt).bat({0x2C, 1, 0, 0}),
        N(R"(BTHLE\DEV_300000000004\1)", "Spare Keys").conn(std::nullopt).bat({0}).bat2({45})},
       {dev(R"(BTHLE\DEV_300000000004\1)", "Spare Keys", "keyboard", 45)}},
      {"a node with a problem is skipped", {N(kAria, "Aria Headphones").problem()}, {}},
      {"a primary node represents the profile nodes before it",
       {N(R"(BTHENUM\{0000110B-0000-1000-8000-00805F9B34FB}_LOCALMFG&0002\7&1&0&D0D0D0D0D0D0_C00000000)",
          "Boombox Mini"),
        N(R"(BTHENUM\DEV_D0D0D0D0D0D0\7&2&BLUETOOTHDEVICE_D0D0D0D0D0D0)", "Boombox Mini")},
       {dev(R"(BTHENUM\DEV_D0D0D0D0D0D0\7&2&BLUETOOTHDEVICE_D0D0D0D0D0D0)", "Boombox Mini",
            "speaker")}},
      // The rule read literally: a base name sorts after one that is not, before length counts.
      {"a base name comes after a stripped one, even a longer one",
       {N(R"(BTHENUM\DEV_5C5C5C5C5C5C\a)", "Surface Mouse"),
        N(R"(BTHENUM\DEV_5C5C5C5C5C5C\b)", "Surface Ergonomic Stereo")},
       {dev(R"(BTHENUM\DEV_5C5C5C5C5C5C\b)", "Surface Ergonomic", "bluetooth")}},
      {"an address and primary given by the system win over the instance ID",
       {N("/org/bluez/hci0/dev_AA_BB_CC_DD_EE_01", "Aria").bat({72}).system("AABBCCDDEE01"),
        N("/org/bluez/hci0/dev_AA_BB_CC_DD_EE_02", "Aria").system("AABBCCDDEE02")},
       {dev("/org/bluez/hci0/dev_AA_BB_CC_DD_EE_01", "Aria", "bluetooth", 72),
        dev("/org/bluez/hci0/dev_AA_BB_CC_DD_EE_02", "Aria", "bluetooth")}},
  };
  // The vectors are compared in order, so a changed order of devices fails as well as a wrong
  // entry.
  for (const auto& c : cases) EXPECT_EQ(devices_from_nodes(c.nodes), c.expected) << c.name;
}

TEST(AddressFromInstanceId, AfterDevElseTheLastPieceUpToTheUnderscore) {
  // A DEV_ piece that is not hexadecimal falls through to the last piece. Twelve zeros after DEV_
  // end the search instead: 112233445566 at the end of that ID is not used. An address needs all
  // 12 digits, so the one with 10 gives nothing.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"(BTHENUM\DEV_A1B2C3D4E5F6\7&1&0&BLUETOOTHDEVICE_A1B2C3D4E5F6)", "A1B2C3D4E5F6"},
      {R"(BTHENUM\{0000111E-0000-1000-8000-00805F9B34FB}_VID&0001005D\7&2C&0&A1B2C3D4E5F6_C00000000)",
       "A1B2C3D4E5F6"},
      {R"(BTHENUM\DEV_ZZZZZZZZZZZZ\7&1&0&A1B2C3D4E5F6_C0)", "A1B2C3D4E5F6"},
      {R"(SWD\AABBCCDDEEFF)", "AABBCCDDEEFF"},
      {R"(BTHENUM\DEV_000000000000\7&0&0&112233445566_C0)", std::nullopt},
      {R"(BTHLE\DEV_A1B2C3D4E5\X)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [id, address] : cases) EXPECT_EQ(address_from_instance_id(id), address) << id;
}

TEST(ComputerEntry, ReadsThePowerStatusAndKnowsWhenThereIsNoBattery) {
  struct Case {
    const char* name;
    Result<platform::PowerStatus> status;
    std::uint8_t battery;
    bool known, charging;
  };
  // A level of 255 means unknown and is listed as 0 with `known` false. At 100 percent the entry
  // is not charging even with the charging bit set.
  const Case cases[] = {
      {"a laptop charging", platform::PowerStatus{1, 8, 55, U, 1800}, 55, true, true},
      {"full with the charging bit", platform::PowerStatus{1, 8 | 1, 100, U, U}, 100, true, false},
      {"on battery", platform::PowerStatus{0, 2, 20, 900, U}, 20, true, false},
      {"a desktop", platform::PowerStatus{1, 128, 255, U, U}, 0, false, false},
      {"level unknown", platform::PowerStatus{0, 0, 255, U, U}, 0, false, false},
      {"the reading failed", fail("power_supply unreadable"), 0, false, false},
  };
  for (const auto& c : cases) {
    fakes::FakePower power;
    power.answer = c.status;
    const auto entry = computer_entry(power);
    // The ID, name and kind stay the same in every case, and the computer counts as connected even
    // when the reading fails.
    EXPECT_EQ(entry, (ConnectedDevice{"laptop", "This PC", c.battery, c.known, "laptop", c.charging,
                                      true}))
        << c.name;
  }
}

TEST(GetConnectedDevices, TheComputerFirstThenTheDevicesAsJson) {
  fakes::FakePower power;
  power.answer = platform::PowerStatus{1, 8, 55, U, 1800};
  fakes::FakeNodes nodes;
  nodes.nodes = {N(kAria, "Aria Headphones").bat({72})};
  DeviceListCache cache;
  // Compares the dumped text, so the names and order of the fields are fixed too, as are the
  // doubled backslashes in the ID.
  EXPECT_EQ(
      Json(get_connected_devices(power, nodes, cache)).dump(),
      R"([{"id":"laptop","name":"This PC","battery":55,"battery_known":true,"device_type":"laptop","charging":true,"connected":true},)"
      R"({"id":"BTHENUM\\DEV_A1B2C3D4E5F6\\7&1A2B3C4D&0&BLUETOOTHDEVICE_A1B2C3D4E5F6","name":"Aria Headphones","battery":72,"battery_known":true,"device_type":"headphones","charging":false,"connected":true}])");
}

TEST(EnumerateBluetoothDevices, AConcurrentCallGetsThePreviousListAtOnce) {
  fakes::FakeNodes nodes;
  nodes.nodes = {N(kAria, "Aria Headphones")};
  DeviceListCache cache;
  const std::vector<ConnectedDevice> aria{dev(kAria, "Aria Headphones", "headphones")};

  // Before the first enumeration completes, the cache is empty.
  nodes.hold();
  std::vector<ConnectedDevice> first;
  std::thread running([&] { first = enumerate_bluetooth_devices(nodes, cache); });
  // Without this the call below could come first and be the one that enumerates, and would then
  // block on the hold.
  nodes.wait_for_calls(1);
  EXPECT_EQ(enumerate_bluetooth_devices(nodes, cache), std::vector<ConnectedDevice>{});
  nodes.release();
  // Joining comes before reading `first`, which the other thread writes.
  running.join();
  EXPECT_EQ(first, aria);

  // Later, the last completed list.
  nodes.nodes.clear();
  nodes.hold();
  // Starts out filled, so the empty result checked at the end must have come from the call.
  std::vector<ConnectedDevice> second{aria};
  running = std::thread([&] { second = enumerate_bluetooth_devices(nodes, cache); });
  nodes.wait_for_calls(2);
  EXPECT_EQ(enumerate_bluetooth_devices(nodes, cache), aria);
  nodes.release();
  running.join();
  EXPECT_EQ(second, std::vector<ConnectedDevice>{});
  // Four calls were made but only two reached the nodes; the two concurrent ones were answered
  // from the cache.
  EXPECT_EQ(nodes.calls(), 2);
}

TEST(EnumerateBluetoothDevices, AFaultGivesTheComputerAloneAndLeavesNoCallerStuck) {
  fakes::FakePower power;
  fakes::FakeNodes nodes;
  nodes.nodes = {N(kAria, "Aria Headphones")};
  DeviceListCache cache;
  // Makes a single enumeration throw; the one after it works again.
  nodes.throw_next = true;
  const auto alone = get_connected_devices(power, nodes, cache);
  // Stops the test here if the list is empty, since the next line reads its first entry.
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].id, "laptop");
  // The next call enumerates afresh instead of answering the cache.
  EXPECT_EQ(enumerate_bluetooth_devices(nodes, cache).size(), 1u);
  // Two calls to the nodes show that the running mark was cleared on the way out of the failure.
  // Had it stayed set, the second call would have returned the cached list and the count would be
  // 1.
  EXPECT_EQ(nodes.calls(), 2);
}

TEST(StripProfileSuffix, CutsTrailingProfileNamesAfterWhiteSpace) {
  // A suffix goes only when white space and some name stand before it, so a name that is nothing
  // but a profile stays whole. Cutting repeats: "Aria Stereo Stereo" loses both words. Matching
  // ignores case, and white space around the result is trimmed. Where lower-casing changes a
  // name's length, positions in the lowered text no longer fit the original, and the name is left
  // uncut.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"Hands-Free AG Audio", "Hands-Free AG Audio"},
      {"Stereo", "Stereo"},
      {"Aria Hands-Free AG Audio", "Aria"},
      {"  Aria A2DP SNK  ", "Aria"},
      {"Aria Hands-Free AG Stereo", "Aria"},
      {"Aria Stereo Stereo", "Aria"},
      {"Aria a2dp snk", "Aria"},
      {"Aria AVRCP TRANSPORT", "Aria"},
      {"Aria-Stereo", "Aria-Stereo"},
      {"MyStereo", "MyStereo"},
      {"Aria\tStereo\n", "Aria"},
      {"Aria\u00A0Stereo", "Aria"},              // no-break space
      {"Aria\u3000Stereo", "Aria"},              // ideographic space
      {"Aria\u200BStereo", "Aria\u200BStereo"},  // zero-width space is not white space
      {"\u2003Aria\u2003", "Aria"},
      {"\u0130 Stereo", "\u0130 Stereo"},  // İ lowers to two characters: kept whole
      {"\u212A Stereo", "\u212A Stereo"},  // the Kelvin sign lowers to one byte
      {"Stra\u00DFe Stereo", "Stra\u00DFe"},
  };
  for (const auto& [name, clean] : cases) EXPECT_EQ(strip_profile_suffix(name), clean) << name;
}

TEST(ClassifyDeviceKind, TheFirstKeywordInTableOrderDecides) {
  // Several names match more than one kind, and table order settles it, not the position in the
  // name: "Pen Mouse" is a mouse although the pen comes first. Moving a table row can therefore
  // change the kind of names that already work. Without any match, as for the empty name, the kind
  // is "bluetooth".
  const std::pair<const char*, const char*> cases[] = {
      {"Sound Keyboard", "headphones"},
      {"Galaxy Buds Pro", "headphones"},
      {"Galaxy Watch", "watch"},
      {"Pen Mouse", "mouse"},
      {"Boombox Mini", "speaker"},
      {"Travel Keys", "keyboard"},
      {"Wireless Controller", "gamepad"},
      {"Sketch Pencil", "stylus"},
      {"Drawing Pen", "stylus"},
      {"Pixel Watch", "phone"},
      {"MX MASTER 3S", "mouse"},
      {"Sony WH-1000XM5", "headphones"},
      {"DualSense Wireless", "gamepad"},
      {"\u0130PHONE", "phone"},
      {"", "bluetooth"},
      {"  ", "bluetooth"},
      {"Tag", "bluetooth"},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(classify_device_kind(name), kind) << name;
}

}  // namespace
}  // namespace tirvane_lib::commands
