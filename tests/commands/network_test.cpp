#include "commands/network.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <thread>

#include "fakes/fake_platform.h"
#include "shell/test_support.h"

namespace tirvane_lib::commands {
namespace {

using platform::Connectivity;
using platform::ProfileSnapshot;

TEST(NetworkKind, FirstMatchWins) {
  struct Case {
    std::optional<std::uint32_t> iana;
    bool wlan;
    const char* kind;
  };
  const Case cases[] = {
      {71, false, "wifi"},
      {6, true, "ethernet"},
      {243, false, "cellular"},
      {244, true, "cellular"},
      {131, true, "wifi"},
      {131, false, "other"},
      {std::nullopt, false, "other"},
      {std::nullopt, true, "wifi"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(network_kind(c.iana, c.wlan), c.kind) << c.iana.value_or(0) << " " << c.wlan;
}

TEST(NetworkStatusFrom, LevelsNamesAndNoProfile) {
  EXPECT_EQ(Json(network_status_from(std::nullopt)).dump(),
            R"({"online":false,"kind":"none","name":null})");
  const ProfileSnapshot portal{Connectivity::ConstrainedInternetAccess, "Cafe", true, 71};
  EXPECT_EQ(network_status_from(portal), (NetworkStatus{false, "wifi", "Cafe"}));
  const ProfileSnapshot unnamed{Connectivity::InternetAccess, "", false, 6};
  EXPECT_EQ(network_status_from(unnamed), (NetworkStatus{true, "ethernet", std::nullopt}));
  const ProfileSnapshot unreadable{std::nullopt, std::nullopt, false, std::nullopt};
  EXPECT_EQ(network_status_from(unreadable), (NetworkStatus{false, "other", std::nullopt}));
}

TEST(GetNetworkStatus, AFaultAnswersTheDefault) {
  fakes::FakeProfiles profiles;
  profiles.throw_on_read = true;
  EXPECT_EQ(get_network_status(profiles), NetworkStatus{});
}

TEST(RouteTable, FindsTheDefaultRoute) {
  const std::string v4 =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "wlan0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
      "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
  const std::string v6 =
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 wwan0\n";
  EXPECT_EQ(platform::default_route_interface(v4, v6), "wlan0");
  EXPECT_EQ(platform::default_route_interface("", v6), "wwan0");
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
    auto source =
        platform::make_network_source({"none", root.path() / "proc", root.path() / "sys"});
    EXPECT_EQ(get_network_status(*source), c.expected) << c.name;
  }
  tirvane_test::TempDir offline;
  auto source = platform::make_network_source({"none", offline.path(), offline.path()});
  EXPECT_EQ(get_network_status(*source), NetworkStatus{});
}

// A NetworkManager of our own on a private bus: the objects and properties the source reads.
class FakeNetworkManager {
 public:
  using Props = std::map<std::pair<std::string, std::string>, GVariant*>;  // (path, name)

  explicit FakeNetworkManager(std::string address) : address_(std::move(address)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_cv_.wait(lock, [this] { return ready_; });
  }
  ~FakeNetworkManager() {
    g_main_loop_quit(loop_);
    thread_.join();
    for (auto& [key, value] : props_) g_variant_unref(value);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  void set(const std::string& path, const std::string& name, GVariant* value) {
    std::lock_guard lock(mutex_);
    auto& slot = props_[{path, name}];
    if (slot) g_variant_unref(slot);
    slot = g_variant_ref_sink(value);
  }
  bool owned() const { return owned_; }

 private:
  static constexpr const char* kXml =
      "<node><interface name='org.freedesktop.DBus.Properties'>"
      "<method name='Get'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='v' direction='out'/></method></interface></node>";

  static void on_call(GDBusConnection*, const char*, const char* path, const char*, const char*,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
    auto* nm = static_cast<FakeNetworkManager*>(self);
    const char* iface = nullptr;
    const char* name = nullptr;
    g_variant_get(params, "(&s&s)", &iface, &name);
    std::lock_guard lock(nm->mutex_);
    const auto found = nm->props_.find({path, name});
    if (found == nm->props_.end()) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.DBus.Error.UnknownProperty", name);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", found->second));
  }

  void serve() {
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    for (const char* path :
         {"/org/freedesktop/NetworkManager", "/org/freedesktop/NetworkManager/ActiveConnection/1",
          "/org/freedesktop/NetworkManager/Devices/3"})
      g_dbus_connection_register_object(bus, path, info->interfaces[0], &vtable, this, nullptr,
                                        nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.NetworkManager", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    owned_ = reply != nullptr;
    if (reply) g_variant_unref(reply);
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    ready_cv_.notify_all();
    g_main_loop_run(loop_);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context_);
  }

  std::string address_;
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  bool owned_ = false;
  Props props_;
};

class PrivateBus : public testing::Test {
 protected:
  void SetUp() override {
    gchar* daemon = g_find_program_in_path("dbus-daemon");
    const bool found = daemon != nullptr;
    g_free(daemon);
    if (!found) GTEST_SKIP() << "no dbus-daemon";
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    address_ = g_test_dbus_get_bus_address(bus_);
  }
  void TearDown() override {
    if (bus_) {
      g_test_dbus_down(bus_);
      g_object_unref(bus_);
    }
  }
  GTestDBus* bus_ = nullptr;
  std::string address_;
};

TEST_F(PrivateBus, NetworkManagerDescribesThePrimaryConnection) {
  FakeNetworkManager nm(address_);
  ASSERT_TRUE(nm.owned());
  const std::string root = "/org/freedesktop/NetworkManager";
  const std::string active = root + "/ActiveConnection/1";
  nm.set(root, "PrimaryConnection", g_variant_new_object_path(active.c_str()));
  nm.set(root, "Connectivity", g_variant_new_uint32(4));
  nm.set(root, "State", g_variant_new_uint32(70));
  nm.set(active, "Id", g_variant_new_string("Home"));
  nm.set(active, "Type", g_variant_new_string("802-11-wireless"));
  const char* devices[] = {"/org/freedesktop/NetworkManager/Devices/3"};
  nm.set(active, "Devices", g_variant_new_objv(devices, 1));
  nm.set(devices[0], "DeviceType", g_variant_new_uint32(2));

  tirvane_test::TempDir empty;
  auto source = platform::make_network_source({address_, empty.path(), empty.path()});
  EXPECT_EQ(get_network_status(*source), (NetworkStatus{true, "wifi", "Home"}));

  nm.set(root, "Connectivity", g_variant_new_uint32(2));  // a captive portal
  EXPECT_EQ(get_network_status(*source), (NetworkStatus{false, "wifi", "Home"}));

  nm.set(root, "Connectivity", g_variant_new_uint32(0));  // checks off, connected globally
  nm.set(active, "Id", g_variant_new_string(""));
  nm.set(active, "Type", g_variant_new_string("802-3-ethernet"));
  nm.set(devices[0], "DeviceType", g_variant_new_uint32(1));
  EXPECT_EQ(get_network_status(*source), (NetworkStatus{true, "ethernet", std::nullopt}));

  nm.set(devices[0], "DeviceType", g_variant_new_uint32(8));
  EXPECT_EQ(get_network_status(*source).kind, "cellular");

  nm.set(root, "PrimaryConnection", g_variant_new_object_path("/"));
  EXPECT_EQ(get_network_status(*source), NetworkStatus{});
}

TEST_F(PrivateBus, WithoutNetworkManagerTheRouteTableAnswers) {
  tirvane_test::TempDir root;
  write(root.path() / "proc/net/route",
        "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
        "eth0\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\n");
  write(root.path() / "sys/class/net/eth0/type", "1\n");
  auto source =
      platform::make_network_source({address_, root.path() / "proc", root.path() / "sys"});
  EXPECT_EQ(get_network_status(*source), (NetworkStatus{true, "ethernet", std::nullopt}));
}

}  // namespace
}  // namespace tirvane_lib::commands
