// BlueZ's backend against python-dbusmock's BlueZ on a private bus.
#include <gtest/gtest.h>

#include <thread>

#include "commands/device_watcher.h"
#include "commands/devices.h"
#include "fakes/fake_app.h"
#include "fakes/fake_bluez.h"
#include "fakes/fake_platform.h"
#include "platform/linux/bluez.h"

namespace tirvane_lib::platform {
namespace {

using namespace std::chrono_literals;
using fakes::FakeBluez;
using Clock = std::chrono::steady_clock;

// A device's address gives its BlueZ object path, such as /org/bluez/hci0/dev_AA_BB_CC_DD_EE_01,
// which serves as its id. The node's address field has the colons removed instead: AABBCCDDEE01.
constexpr const char* kAria = "AA:BB:CC:DD:EE:01";
constexpr const char* kKeys = "AA:BB:CC:DD:EE:02";
constexpr const char* kPhone = "AA:BB:CC:DD:EE:03";
constexpr const char* kStranger = "AA:BB:CC:DD:EE:04";

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave the helper and the test would run on.
#define SKIP_WITHOUT_FAKE_BLUEZ(bus)                      \
  if (!(bus).up() || !FakeBluez::available()) {           \
    GTEST_SKIP() << "no dbus-daemon or python3-dbusmock"; \
  }

// The rows give address, name, paired, connected and battery. The phone is paired but not
// connected, and the speaker is connected but not paired, so together they tell apart the two
// filters: pairing makes a node, and connection puts it on the list.
TEST(BluezNodes, PairedDevicesAreTheNodesAndConnectedOnesAreListed) {
  fakes::PrivateBus bus;
  SKIP_WITHOUT_FAKE_BLUEZ(bus);
  FakeBluez bluez(bus.address());
  ASSERT_TRUE(bluez.start({
      {kAria, "Aria Headphones", true, true, 72},
      {kKeys, "MX Keys", true, true, std::nullopt},
      {kPhone, "Pixel 8", true, false, 90},
      {kStranger, "Stranger Speaker", false, true, 50},
  }));
  const auto nodes = make_bluez_nodes(bus.address());

  const auto raw = nodes->present_nodes();
  ASSERT_EQ(raw.size(), 3u);  // the unpaired speaker is no node of ours
  // Battery and connection are kept as raw bytes, here a single byte each: 72 for the percentage
  // and 1 for connected.
  EXPECT_EQ(raw[0], (RawNode{.instance_id = FakeBluez::path_of(kAria),
                             .name = "Aria Headphones",
                             .battery_a = RawNode::Bytes{72},
                             .connection = RawNode::Bytes{1},
                             .address = "AABBCCDDEE01",
                             .primary = true}));

  fakes::FakePower desktop;
  // With this power status the computer's own entry below has battery 0 and battery_known false.
  desktop.answer = PowerStatus{1, 128, 255, kUnknownSeconds, kUnknownSeconds};
  commands::DeviceListCache cache;
  // The computer comes first, then the connected nodes. An unknown battery is reported as 0 with
  // battery_known false, as for the keyboard, so the 0 must not be read as an empty battery.
  EXPECT_EQ(Json(commands::get_connected_devices(desktop, *nodes, cache)), Json::parse(R"([
    {"id":"laptop","name":"This PC","battery":0,"battery_known":false,"device_type":"laptop",
     "charging":false,"connected":true},
    {"id":"/org/bluez/hci0/dev_AA_BB_CC_DD_EE_01","name":"Aria Headphones","battery":72,
     "battery_known":true,"device_type":"headphones","charging":false,"connected":true},
    {"id":"/org/bluez/hci0/dev_AA_BB_CC_DD_EE_02","name":"MX Keys","battery":0,
     "battery_known":false,"device_type":"keyboard","charging":false,"connected":true}])"));
}

// Covers two kinds of absence: a working bus without a BlueZ service, and an address with no bus
// behind it. Both must give an empty list and not an error.
TEST(BluezNodes, NoBluetoothIsNoNodes) {
  fakes::PrivateBus bus;
  SKIP_WITHOUT_FAKE_BLUEZ(bus);
  const auto started = Clock::now();
  EXPECT_EQ(make_bluez_nodes(bus.address())->present_nodes(), std::vector<RawNode>{});
  EXPECT_EQ(make_bluez_nodes("unix:path=/nonexistent/bus")->present_nodes(),
            std::vector<RawNode>{});
  EXPECT_LT(Clock::now() - started, 2s);  // an absent service answers at once; nothing waits
}

// The watcher thread over the real backend, stopped and joined at the end.
class RunningWatcher {
 public:
  explicit RunningWatcher(const std::string& address)
      : watch_(make_bluez_watch(address)),
        thread_([this] { commands::device_watcher_thread(app_.app, *watch_); }) {}
  // The order matters: stop() makes the watcher function return, and without it join() would wait
  // forever. Skipping the join would terminate the program, since a std::thread must not be
  // destroyed while joinable.
  ~RunningWatcher() {
    watch_->stop();
    thread_.join();
  }

  std::vector<Json> events() const {
    std::vector<Json> out;
    // Other events the app emits are left out, so the tests can compare the whole list exactly.
    for (const auto& e : app_.backend->emitted()) {
      if (e.event == "device-connection") out.push_back(e.payload);
    }
    return out;
  }
  // Waits until there are `n` events, at most `limit`; answers how long it took.
  Clock::duration wait_for(std::size_t n, Clock::duration limit) const {
    const auto start = Clock::now();
    while (events().size() < n && Clock::now() - start < limit) std::this_thread::sleep_for(20ms);
    // Running out of time is not reported as a failure; the caller sees a duration of at least the
    // limit and has to check the events itself.
    return Clock::now() - start;
  }

 private:
  // The thread is declared last because members are built in declaration order, and it uses the
  // app and the watch source as soon as it starts.
  fakes::FakeApp app_;
  std::unique_ptr<WatchSource> watch_;
  std::thread thread_;
};

// Builds the payload a device-connection event should carry, with the id derived from the address
// as an object path.
Json event(const char* address, const char* name, bool connected, const char* kind) {
  return {{"id", FakeBluez::path_of(address)},
          {"name", name},
          {"connected", connected},
          {"device_type", kind}};
}

TEST(BluezWatch, AConnectionIsAnnouncedOnceItSettlesAndARestartAnnouncesNothing) {
  fakes::PrivateBus bus;
  SKIP_WITHOUT_FAKE_BLUEZ(bus);
  FakeBluez bluez(bus.address());
  // The headset is connected before the watcher starts. It must not be announced, and an event for
  // it would break the exact comparisons below.
  ASSERT_TRUE(bluez.start({{kAria, "Aria Headphones", true, true, 72}, {kKeys, "MX Keys"}}));
  RunningWatcher watcher(bus.address());
  std::this_thread::sleep_for(1s);  // the first enumeration

  ASSERT_TRUE(bluez.connect(kKeys));
  const auto took = watcher.wait_for(1, 10s);
  // A new connection is held back until it has lasted a few seconds. The lower bound shows that
  // the wait happens, and the upper one that it is not served twice.
  EXPECT_GE(took, 4s);
  EXPECT_LT(took, 6s);
  // wait_for returns at the first event, so this pause gives a duplicate time to arrive before the
  // list is compared.
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(watcher.events(), std::vector<Json>{event(kKeys, "MX Keys", true, "keyboard")});

  // bluetoothd restarts with the headset gone quiet: nothing is news but what happens next.
  bluez.stop();
  // The headset is now disconnected and the keyboard still connected. The watcher must take this
  // as its new starting point and announce neither.
  ASSERT_TRUE(
      bluez.start({{kAria, "Aria Headphones", true, false}, {kKeys, "MX Keys", true, true}}));
  // Lets the watcher read the new state first, so that the disconnect that follows is seen as a
  // change to it.
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(bluez.disconnect(kKeys));
  // Events pile up over the whole test, so 2 means the earlier connection plus this disconnection.
  watcher.wait_for(2, 10s);
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(watcher.events(), (std::vector<Json>{event(kKeys, "MX Keys", true, "keyboard"),
                                                 event(kKeys, "MX Keys", false, "keyboard")}));
}

TEST(BluezWatch, BluetoothThatStartsLaterIsWatchedOnceItAppears) {
  fakes::PrivateBus bus;
  SKIP_WITHOUT_FAKE_BLUEZ(bus);
  RunningWatcher watcher(bus.address());
  // Gives the watcher time to find the bus without BlueZ, so the service really does appear later
  // from its point of view.
  std::this_thread::sleep_for(500ms);
  FakeBluez bluez(bus.address());
  ASSERT_TRUE(bluez.start());
  std::this_thread::sleep_for(1s);

  // Paired while we run: not news while it stays disconnected, news once it connects.
  ASSERT_TRUE(bluez.add_paired(kPhone, "Boombox Mini"));
  // Leaves a gap between pairing and connecting, so the watcher can see the device while it is
  // still disconnected.
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(bluez.connect(kPhone));
  watcher.wait_for(1, 10s);
  std::this_thread::sleep_for(600ms);
  // A single event shows that pairing alone was silent; announcing it would have added an entry
  // with connected set to false.
  EXPECT_EQ(watcher.events(), std::vector<Json>{event(kPhone, "Boombox Mini", true, "speaker")});
}

}  // namespace
}  // namespace tirvane_lib::platform
