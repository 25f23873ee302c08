/*
 * Checks how the network status command tells whether the machine is online, over what kind of
 * link and under which connection name. The answer has two sources: NetworkManager on the bus,
 * and, where that service is absent, the kernel's route table with the interface's sysfs
 * directory. The tests drive the first through a fake service on a private bus and the second
 * through files in temporary directories.
 */
#include "platform/linux/network_status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "commands/network.h"
#include "fakes/fake_bus_service.h"
#include "fakes/fake_platform.h"
#include "support.h"

namespace tirvane_lib::commands {
namespace {

using platform::Connectivity;

TEST(RouteTable, FindsTheDefaultRoute) {
  // Addresses are hex in little-endian byte order, so 0102A8C0 is 192.168.2.1. The default route
  // is the row with destination and mask both zero; the row before it is only the local subnet.
  const std::string v4 =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "wlan0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
      "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
  const std::string v6 =
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 wwan0\n";
  EXPECT_EQ(platform::default_route_interface(v4, v6), "wlan0");
  // The IPv6 table decides only when the IPv4 one has no default: with both given above, wlan0
  // wins over wwan0.
  EXPECT_EQ(platform::default_route_interface("", v6), "wwan0");
  // The cut drops the row with the zero destination and leaves the subnet route, which must not
  // pass for a default.
  EXPECT_EQ(platform::default_route_interface(v4.substr(0, v4.rfind("wlan0\t0000")), ""),
            std::nullopt);
}

void write(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

TEST(RouteTable, FixtureTreesGiveTheKind) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // relative to the fixture's sys/class/net/dev0
    NetworkStatus expected;
  };
  // Three cases share type 1, so the type alone can't settle the kind: a wireless directory makes
  // it wifi, DEVTYPE=wwan makes it cellular, and neither leaves ethernet.
  const Case cases[] = {
      {"wifi", {{"type", "1"}, {"wireless/.keep", ""}}, {true, "wifi", std::nullopt}},
      {"ethernet",
       {{"type", "1"}, {"uevent", "INTERFACE=dev0\n"}},
       {true, "ethernet", std::nullopt}},
      {"modem", {{"type", "1"}, {"uevent", "DEVTYPE=wwan\n"}}, {true, "cellular", std::nullopt}},
      {"tunnel", {{"type", "65534"}}, {true, "other", std::nullopt}},
  };
  for (const auto& c : cases) {
    tirvane_test::TempDir root;
    write(root.path() / "proc/net/route",
          "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
          "dev0\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\n");
    for (const auto& [file, text] : c.files) write(root.path() / "sys/class/net/dev0" / file, text);
    // "none" is no bus address, so the answer has to come from the two trees.
    auto source =
        platform::make_network_source({"none", root.path() / "proc", root.path() / "sys"});
    EXPECT_EQ(get_network_status(*source), c.expected) << c.name;
  }
  // Without a route file there is no default route, and the status stays at its defaults.
  tirvane_test::TempDir offline;
  auto source = platform::make_network_source({"none", offline.path(), offline.path()});
  EXPECT_EQ(get_network_status(*source), NetworkStatus{});
}

TEST(NetworkManager, DescribesThePrimaryConnection) {
  fakes::PrivateBus bus;
  if (!bus.up()) GTEST_SKIP() << "no dbus-daemon";
  fakes::FakeBusService nm(
      bus.address(), "org.freedesktop.NetworkManager",
      {"/org/freedesktop/NetworkManager", "/org/freedesktop/NetworkManager/ActiveConnection/1",
       "/org/freedesktop/NetworkManager/Devices/3"});
  ASSERT_TRUE(nm.owned());
  const std::string root = "/org/freedesktop/NetworkManager";
  const std::string active = root + "/ActiveConnection/1";
  nm.set(root, "PrimaryConnection", g_variant_new_object_path(active.c_str()));
  // Connectivity 4 is full access and state 70 is connected globally.
  nm.set(root, "Connectivity", g_variant_new_uint32(4));
  nm.set(root, "State", g_variant_new_uint32(70));
  nm.set(active, "Id", g_variant_new_string("Home"));
  nm.set(active, "Type", g_variant_new_string("802-11-wireless"));
  const char* devices[] = {"/org/freedesktop/NetworkManager/Devices/3"};
  nm.set(active, "Devices", g_variant_new_objv(devices, 1));
  nm.set(devices[0], "DeviceType", g_variant_new_uint32(2));

  tirvane_test::TempDir empty;
  auto source = platform::make_network_source({bus.address(), empty.path(), empty.path()});
  EXPECT_EQ(get_network_status(*source), (NetworkStatus{true, "wifi", "Home"}));

  nm.set(root, "Connectivity", g_variant_new_uint32(2));  // a captive portal
  EXPECT_EQ(get_network_status(*source), (NetworkStatus{false, "wifi", "Home"}));

  // Connectivity 0 means unknown, so the state of 70 set earlier decides. The empty Id must come
  // back as no name, not as an empty one.
  nm.set(root, "Connectivity", g_variant_new_uint32(0));  // checks off, connected globally
  nm.set(active, "Id", g_variant_new_string(""));
  nm.set(active, "Type", g_variant_new_string("802-3-ethernet"));
  nm.set(devices[0], "DeviceType", g_variant_new_uint32(1));
  EXPECT_EQ(get_network_status(*source), (NetworkStatus{true, "ethernet", std::nullopt}));

  // The connection's Type still says ethernet here, so the device type, 8 for a modem, is what
  // decides the kind.
  nm.set(devices[0], "DeviceType", g_variant_new_uint32(8));
  EXPECT_EQ(get_network_status(*source).kind, "cellular");

  // NetworkManager gives the path "/" when there is no primary connection; that outweighs the
  // state, which is still 70.
  nm.set(root, "PrimaryConnection", g_variant_new_object_path("/"));
  EXPECT_EQ(get_network_status(*source), NetworkStatus{});
}

TEST(NetworkManager, WhereItDoesNotRunTheRouteTableAnswers) {
  // This bus is up but nobody owns NetworkManager's name on it.
  fakes::PrivateBus bus;
  if (!bus.up()) GTEST_SKIP() << "no dbus-daemon";
  tirvane_test::TempDir root;
  write(root.path() / "proc/net/route",
        "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
        "eth0\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\n");
  write(root.path() / "sys/class/net/eth0/type", "1\n");
  auto source =
      platform::make_network_source({bus.address(), root.path() / "proc", root.path() / "sys"});
  EXPECT_EQ(get_network_status(*source), (NetworkStatus{true, "ethernet", std::nullopt}));
}

}  // namespace
}  // namespace tirvane_lib::commands
