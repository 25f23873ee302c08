/*
 * Checks which Bluetooth connection changes are announced, and when. Small functions stand for the
 * reports of the classic and LE watchers; play() feeds them to a WatcherCore under a fake clock
 * and collects the events of each tick. The later tests run the thread's body over a fake watch
 * and read the events the application emitted. Time is simulated throughout, so a 4 second
 * settling period costs no waiting.
 */
#include "commands/device_watcher.h"

#include <gtest/gtest.h>

#include "fakes/fake_app.h"
#include "fakes/fake_bluetooth.h"
#include "support.h"

namespace tirvane_lib::commands {
namespace {

using namespace std::chrono_literals;
using Act = std::function<void(platform::WatchSink&)>;

// Reports of the classic watcher (0) unless `on` names the LE one (1).
Act add(std::string id, std::string name, std::optional<bool> connected, int on = 0) {
  // Captures by value, because the report is played long after the arguments are gone.
  return [=](platform::WatchSink& s) { s.added(on, id, name, connected); };
}
// An empty `connected` stands for an update that says nothing about the connection.
Act update(std::string id, std::optional<bool> connected, int on = 0) {
  return [=](platform::WatchSink& s) { s.updated(on, id, connected); };
}
// Takes no watcher number: a removal is reported by id alone.
Act remove(std::string id) {
  return [=](platform::WatchSink& s) { s.removed(id); };
}
Act done(int on = 0) {
  return [=](platform::WatchSink& s) { s.enumeration_completed(on); };
}
// Announces that a watcher lists its devices anew, so the additions that follow are not news until
// done() comes again.
Act restart(int on = 0) {
  return [=](platform::WatchSink& s) { s.enumeration_restarted(on); };
}

// A report and the moment on the fake clock when it arrives.
struct Timed {
  std::chrono::milliseconds at;
  Act act;
};
struct Seen {
  std::chrono::milliseconds at;  // the tick that gave it
  DeviceConnectionEvent event;
  friend bool operator==(const Seen&, const Seen&) = default;
};
// GoogleTest finds this by its name and argument type and uses it to print readable values when a
// comparison fails.
void PrintTo(const Seen& s, std::ostream* os) {
  *os << s.at.count() << "ms " << s.event.id << " " << s.event.name << " " << s.event.connected
      << " " << s.event.device_type;
}

// Plays `reports` at their times against a fake clock, ticking every 500 ms as the thread does
// (a report at a tick's time comes before it), and collects the events of each tick.
std::vector<Seen> play(const std::vector<Timed>& reports, std::chrono::milliseconds until) {
  std::chrono::milliseconds now{0};
  // The clock reads `now` by reference, so every change to it below is seen by the core at once.
  WatcherCore core([&] { return SteadyTime{} + now; });
  std::vector<Seen> seen;
  std::size_t next = 0;
  for (std::chrono::milliseconds tick = 500ms; tick <= until; tick += 500ms) {
    // Reports must be sorted by time, since the index only moves forward. The clock is set to each
    // report's own time first, so settling counts from the report and not from the tick.
    for (; next < reports.size() && reports[next].at <= tick; ++next) {
      now = reports[next].at;
      reports[next].act(core);
    }
    now = tick;
    // The events are stamped with the tick: a change at 1200 ms is due at 5200 ms and appears at
    // 5500 ms.
    for (auto& event : core.tick()) seen.push_back({tick, std::move(event)});
  }
  return seen;
}

TEST(WatcherCore, AnnouncesSettledChangesOnlyOnce) {
  struct Case {
    const char* name;
    std::vector<Timed> reports;
    std::vector<Seen> expected;
  };
  // In the classic and LE case the LE changes fall due at 5000 and 10000 ms, but the classic
  // device of that name is still connected, so both stay silent; only its own loss at 12000 ms is
  // told, at 16000 ms. In the restart case the device returns disconnected at 1500 ms without an
  // event, and the update at 3000 ms is told at 7000 ms. Most cases complete only the classic
  // enumeration, which is enough for classic reports.
  const Case cases[] = {
      {"connected at start: no event",
       {{0ms, add("a", "Aria", true)}, {0ms, add("b", "Keys", false)}, {0ms, done()}},
       {}},
      {"connected and disconnected again within 4 s: no event",
       {{0ms, add("a", "Aria", false)},
        {0ms, done()},
        {1000ms, update("a", true)},
        {3900ms, update("a", false)}},
       {}},
      {"connected and staying: one event at the first tick 4 s after the change",
       {{0ms, add("a", "Aria Stereo", false)}, {0ms, done()}, {1200ms, update("a", true)}},
       {{5500ms, {"a", "Aria", true, "bluetooth"}}}},
      {"an update without the connection state changes nothing",
       {{0ms, add("a", "Aria", true)}, {0ms, done()}, {1000ms, update("a", std::nullopt)}},
       {}},
      {"classic and LE under one clean name: while one is connected the other is silent",
       {{0ms, add("classic", "Buds Hands-Free", true)},
        {0ms, add("le", "Buds", false, 1)},
        {0ms, done()},
        {0ms, done(1)},
        {1000ms, update("le", true, 1)},
        {6000ms, update("le", false, 1)},
        {12000ms, update("classic", false)}},
       {{16000ms, {"classic", "Buds", false, "headphones"}}}},
      {"two devices of one clean name and state in one batch: one event",
       {{0ms, add("x", "Pen A2DP", true)},
        {0ms, add("y", "Pen", true)},
        {0ms, done()},
        {1000ms, update("x", false)},
        {1000ms, update("y", false)}},
       {{5000ms, {"x", "Pen", false, "stylus"}}}},
      {"an empty or white-space name: never",
       {{0ms, add("a", "", false)},
        {0ms, add("b", " \u00A0", false)},
        {0ms, done()},
        {1000ms, update("a", true)},
        {1000ms, update("b", true)}},
       {}},
      {"removed: silent, and forgotten with its name",
       {{0ms, add("a", "Aria", false)},
        {0ms, done()},
        {1000ms, update("a", true)},
        {2000ms, remove("a")},
        {3000ms, update("a", true)}},
       {}},
      {"updates before the enumeration completes are ignored",
       {{0ms, add("a", "Aria", false)}, {500ms, update("a", true)}, {1000ms, done()}},
       {}},
      {"paired while running: announced when connected, not when disconnected",
       {{0ms, done()}, {1000ms, add("k", "Keys", true)}, {1000ms, add("m", "Mouse", false)}},
       {{5000ms, {"k", "Keys", true, "keyboard"}}}},
      {"after a restart the devices are known again, later changes are news",
       {{0ms, add("a", "Aria", true)},
        {0ms, done()},
        {1000ms, remove("a")},
        {1000ms, restart()},
        {1500ms, add("a", "Aria", false)},
        {1500ms, done()},
        {3000ms, update("a", true)}},
       {{7000ms, {"a", "Aria", true, "bluetooth"}}}},
  };
  // Playing on to 20 s, past the last expected event at 16 s, also catches a change announced
  // twice.
  for (const auto& c : cases) EXPECT_EQ(play(c.reports, 20s), c.expected) << c.name;
}

// The thread over a fake watch whose clock is the test's.
struct Watched {
  fakes::FakeApp app;
  fakes::FakeWatch watch;

  // Runs the thread's body on the calling thread and returns when the watch ends, so the events
  // can be read without locking.
  void run() {
    device_watcher_thread(app.app, watch, [this] { return watch.now(); });
  }
  std::vector<Json> events() const {
    std::vector<Json> out;
    for (const auto& e : app.backend->emitted()) {
      // Checked for every emitted event, including those of other names that are left out of the
      // result.
      EXPECT_EQ(e.label, "");  // to every window
      if (e.event == "device-connection") out.push_back(e.payload);
    }
    return out;
  }
};

TEST(DeviceWatcherThread, AWatcherThatFailsToStartIsLoggedOnceAndTheOtherStillWatches) {
  tirvane_test::LogCapture log;
  Watched w;
  // Start results by watcher: classic succeeds, LE fails.
  w.watch.started = {Result<void>{}, fail("no LE selector")};
  // Long enough for the change at 500 ms to settle at 4500 ms.
  w.watch.run_for = 6s;
  w.watch.reports = {
      {0ms, add("a", "MX Master 3", false)}, {0ms, done()}, {500ms, update("a", true)}};
  w.run();
  EXPECT_EQ(w.events(),
            std::vector<Json>{Json::parse(
                R"({"id":"a","name":"MX Master 3","connected":true,"device_type":"mouse"})")});
  EXPECT_EQ(log.count("[tirvane_lib::device_watcher::imp][ERROR] device watcher failed to start: "
                      "no LE selector"),
            1u);
}

TEST(DeviceWatcherThread, EndsWhenNoWatcherStartsOrTheBodyFails) {
  tirvane_test::LogCapture log;
  Watched none;
  none.watch.started = {fail("no bus")};
  none.run();
  // With no watcher running there is nothing to wait for, so the loop must not be entered.
  EXPECT_EQ(none.watch.waits, 0);
  EXPECT_EQ(log.count("device watcher failed to start: no bus"), 1u);

  Watched broken;
  broken.watch.throw_on_start = true;
  // The exception has to be caught inside: one leaving the function of a std::thread ends the
  // process.
  broken.run();
  EXPECT_EQ(log.count("[tirvane_lib::device_watcher::imp][ERROR] device watcher thread panicked"),
            1u);
}

}  // namespace
}  // namespace tirvane_lib::commands
