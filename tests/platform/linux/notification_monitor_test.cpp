// The notification mirror on a private session bus with a notification server of our own, fed
// by the real notify-send as the other program.
#include "platform/linux/notification_monitor.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "commands/notifications.h"
#include "fakes/child_process.h"
#include "fakes/fake_app.h"
#include "fakes/fake_bus_service.h"
#include "fakes/fake_notification_server.h"
#include "features.h"
#include "shell/command.h"
#include "support.h"
#include "util/image.h"

// POSIX leaves this declaration to the program. Passing it to the child hands on the bus address
// that the fixture puts in the environment.
extern char** environ;

namespace tirvane_lib::platform::linux_notifications {
namespace {

// notify-send with these arguments, on the bus of DBUS_SESSION_BUS_ADDRESS; its exit status.
int notify_send(std::vector<std::string> args) {
  // The program name has to go in before any pointer is taken, because the insert moves the
  // strings. The pointers in argv then stay valid until args goes out of scope, after the child
  // has been reaped.
  args.insert(args.begin(), "notify-send");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawnp returns the error number itself. A failed start, a child not reaped in time and a
  // child ended by a signal all give -1, which no real exit status can equal.
  if (posix_spawnp(&pid, "notify-send", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  const auto status = fakes::reap_within(pid);
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// Polls for about five seconds, 500 rounds of 10 ms, and asks once more after the last sleep so
// that a late success still counts.
template <class F>
bool eventually(F&& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Payloads come in the order of emission, so an index here matches the order of sending as long as
// the senders run one after another.
std::vector<Json> incoming(const fakes::FakeApp& app) {
  std::vector<Json> out;
  for (const auto& e : app.backend->emitted())
    if (e.event == "notification-incoming") out.push_back(e.payload);
  return out;
}

// Members are destroyed in reverse order: the environment is restored first, then the server goes,
// and the bus it is connected to goes last. The two optionals are filled in SetUp because both
// need the address of a running bus. A failed assertion there keeps the test body from running.
struct NotificationMirror : ::testing::Test {
  fakes::PrivateBus bus;
  std::optional<fakes::FakeNotificationServer> server;
  std::optional<tirvane_test::ScopedEnv> session;
  void SetUp() override {
    ASSERT_TRUE(bus.up());
    server.emplace(bus.address());
    ASSERT_TRUE(server->owned());
    session.emplace("DBUS_SESSION_BUS_ADDRESS", bus.address());
  }
};

TEST_F(NotificationMirror, NotifySendArrivesClassifiedAndLeavesWhenClosed) {
  NotificationMonitor monitor(bus.address());
  ASSERT_TRUE(commands::request_notification_access(monitor));
  fakes::FakeApp app;
  commands::NotificationListenerState state;
  // The listener is installed before anything is sent, so both notifications below must arrive as
  // live events.
  commands::install_notification_listener(app.app, monitor, state);

  ASSERT_EQ(notify_send({"-a", "WhatsApp", "-h", "string:desktop-entry:com.example.WhatsApp",
                         "Emma Johnson", "Are you free tonight?"}),
            0);
  ASSERT_EQ(notify_send({"-a", "Calendar", "Design review", "Tomorrow at 2:30 PM"}), 0);
  // notify-send returns once the server has answered, but the mirror hears of it on its own time,
  // hence the wait.
  ASSERT_TRUE(eventually([&] { return incoming(app).size() == 2; }));
  const auto shown = server->shown();
  ASSERT_EQ(shown.size(), 2u);
  const auto first = incoming(app)[0];
  // The id is the number the server gave out, as a decimal string in the event; the monitor's own
  // list below keeps it as a number.
  EXPECT_EQ(first["id"], std::to_string(shown[0].id));
  EXPECT_EQ(first["app_id"], "whatsapp");
  EXPECT_EQ(first["app_name"], "WhatsApp");
  EXPECT_EQ(first["aumid"], "com.example.WhatsApp");
  EXPECT_EQ(first["title"], "Emma Johnson");
  EXPECT_EQ(first["body"], "Are you free tonight?");
  EXPECT_EQ(first["notif_kind"], "message");
  EXPECT_EQ(incoming(app)[1]["notif_kind"], "calendar");

  // Closing takes the entry out of the list without a further event: the count of incoming events
  // stays at two.
  server->close(shown[0].id);
  ASSERT_TRUE(eventually([&] { return monitor.list()->size() == 1; }));
  EXPECT_EQ(monitor.list()->front().id, shown[1].id);
  EXPECT_EQ(incoming(app).size(), 2u);
}

TEST_F(NotificationMirror, SenderPicturesFromImageHintsAndFileIcons) {
  tirvane_test::TempDir dir;
  const auto picture = dir.path() / "ann.png";
  {
    // The picture is 20 by 40 pixels with four bytes each, 3200 bytes in all. The stream is a
    // temporary, so the file is flushed and closed before notify-send names it.
    auto png = util::encode_png(util::RgbaImage{20, 40, std::vector<std::uint8_t>(20 * 40 * 4, 90)});
    ASSERT_TRUE(png);
    std::ofstream(picture, std::ios::binary) << *png;
  }
  const auto pipe = dir.path() / "never-ends";
  // Opening a FIFO for reading blocks until a writer comes, and none ever does. Code that opened
  // this path like a plain file would hang and the fifth event would not arrive.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  NotificationMonitor monitor(bus.address());
  fakes::FakeApp app;
  commands::NotificationListenerState state;
  commands::install_notification_listener(app.app, monitor, state);

  ASSERT_EQ(notify_send({"-a", "Signal", "-i", picture.string(), "Ann", "a file icon"}), 0);
  ASSERT_EQ(notify_send({"-a", "Signal", "-i", "dialog-information", "Bo", "a themed icon"}), 0);
  ASSERT_EQ(notify_send({"-a", "Signal", "-h", "string:image-path:" + pipe.string(), "Cy",
                         "a pipe"}),
            0);
  // The image-data hint carries raw pixels: width 1, height 1, 4 bytes a row, with alpha, 8 bits a
  // sample, 4 channels, then the bytes of the single pixel. The word "sent" is printed only if
  // gdbus succeeded.
  ASSERT_EQ(tirvane_test::run_sh(
                "gdbus call --session --dest org.freedesktop.Notifications --object-path "
                "/org/freedesktop/Notifications --method org.freedesktop.Notifications.Notify "
                "\"'Signal'\" 'uint32 0' \"''\" \"'Di'\" \"'pixels'\" '@as []' "
                "\"{'image-data': <(1, 1, 4, true, 8, 4, [byte 1, 2, 3, 4])>}\" 'int32 -1' "
                ">/dev/null "
                "&& echo sent",
                ""),
            "sent\n");
  // The same file gave the first message its picture, so a null here comes from the kind of
  // notification and not from the image.
  ASSERT_EQ(notify_send({"-a", "Updates", "-i", picture.string(), "Ready", "not a message"}), 0);
  ASSERT_TRUE(eventually([&] { return incoming(app).size() == 5; }));
  const auto got = incoming(app);
  EXPECT_TRUE(got[0]["avatar_base64"].is_string()) << got[0].dump();
  EXPECT_TRUE(got[1]["avatar_base64"].is_null()) << "a themed icon is the app's, not the sender's";
  EXPECT_TRUE(got[2]["avatar_base64"].is_null()) << "a pipe is never read";
  EXPECT_TRUE(got[3]["avatar_base64"].is_string()) << got[3].dump();
  EXPECT_TRUE(got[4]["avatar_base64"].is_null()) << "only messages carry a picture";
}

TEST_F(NotificationMirror, ShowNotificationReachesTheServer) {
  BusNotifier notifier(bus.address());
  ASSERT_TRUE(commands::show_notification(notifier, "Timer done", "Focus session over"));
  const auto shown = server->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].summary, "Timer done");
  EXPECT_EQ(shown[0].body, "Focus session over");
}

// A plain TEST, since the fixture would start the very server that has to be absent.
TEST(NotificationMirrorFailures, NoServerIsAnError) {
  fakes::PrivateBus bus;
  ASSERT_TRUE(bus.up());
  BusNotifier notifier(bus.address());
  const auto shown = commands::show_notification(notifier, "a", "b");
  ASSERT_FALSE(shown);
  EXPECT_NE(shown.error().find("org.freedesktop.Notifications"), std::string::npos)
      << shown.error();
  // Here even the bus can't be reached, and both the access request and the list must report
  // failure rather than an empty result.
  NotificationMonitor unreachable("unix:path=/nonexistent/bus");
  EXPECT_FALSE(commands::request_notification_access(unreachable));
  EXPECT_FALSE(unreachable.list());
}

// Through the command table and the session's store, as the pages start it.
TEST_F(NotificationMirror, StartingTwiceSeedsAndSubscribesOnce) {
  tirvane_test::LogCapture log;
  // Set before the first command runs, so that the session's store connects to the private bus.
  tirvane_test::ScopedEnv store_bus("TIRVANE_NOTIFICATIONS_BUS", bus.address());
  fakes::FakeApp app;
  // The second start must be answered just like the first, with a null result, though it has
  // nothing left to do.
  for (int i = 0; i < 2; ++i) {
    auto call = app.request("start_notification_listener");
    ASSERT_TRUE(tirvane_lib::invoke_handler(call.request));
    EXPECT_EQ(call.reply->wait(std::chrono::seconds(5)), fakes::Answer::resolved(Json()));
  }
  ASSERT_EQ(notify_send({"-a", "Slack", "#general", "Lunch?"}), 0);
  ASSERT_TRUE(eventually([&] { return incoming(app).size() == 1; }));
  EXPECT_EQ(incoming(app)[0]["app_id"], "slack");
  // The log is settled before counting, so that a line still on its way can't hide a second
  // subscription.
  log.settle();
  EXPECT_EQ(log.count("Notification listener: seeded 0 existing notification IDs"), 1u);
  EXPECT_EQ(log.count("Notification listener: event-driven mode active"), 1u);
}

}  // namespace
}  // namespace tirvane_lib::platform::linux_notifications
