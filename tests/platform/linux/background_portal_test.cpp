// Launch at login of a Flatpak through the real backend, against a Background portal of our
// own on a private bus.
#include "platform/linux/background_portal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakes/fake_background_portal.h"
#include "fakes/fake_bus_service.h"
#include "support.h"

namespace tirvane_lib::platform {
namespace {

using Response = fakes::FakeBackgroundPortal::Response;

// One task and one fake portal serve the whole table, so the counts of requests and closes checked
// at the end add up over all the rows. Adding, removing or reordering rows may change those
// expectations.
TEST(BackgroundPortal, MapsThePortalsAnswerToTheStartupTasksState) {
  fakes::PrivateBus bus;
  if (!bus.up()) GTEST_SKIP() << "dbus-daemon is not installed";
  fakes::FakeBackgroundPortal portal(bus.address());
  ASSERT_TRUE(portal.owned());
  tirvane_test::TempDir dir;
  // The short timeout bounds the row without an answer. Its 300 ms also appears in that row's
  // expected error text, so the two must change together.
  auto task = background_portal(bus.address(), dir.path() / "com.tirvane.app.desktop",
                                std::chrono::milliseconds(300));

  // With code 0 the two flags decide: true and true give Enabled, true and false Disabled, false
  // and false DisabledByUser. Code 1 counts as the user's own refusal and code 2 does not. An
  // empty response makes the portal stay silent.
  const struct Case {
    const char* name;
    std::optional<Response> response;
    Result<StartupTaskState> state;
  } cases[] = {
      {"allowed", Response{0, true, true}, StartupTaskState::Enabled},
      {"background refused before", Response{0, false, false}, StartupTaskState::DisabledByUser},
      {"dialog cancelled", Response{1, true, false}, StartupTaskState::DisabledByUser},
      {"autostart not granted", Response{0, true, false}, StartupTaskState::Disabled},
      {"other failure", Response{2, true, false}, StartupTaskState::Disabled},
      {"no answer", std::nullopt,
       fail("StartupTask::RequestEnableAsync .get(): no answer from the portal within 300 ms")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    portal.answer_with(c.response);
    EXPECT_EQ(task->request_enable(), c.state);
  }
  // The unanswered question is taken back.
  for (int i = 0; i < 200 && portal.closes() == 0; ++i) {
    // The close reaches the portal some time after request_enable has returned, so it is polled
    // for, up to 200 times 10 ms, about two seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Exactly one close: the five answered requests must not be closed.
  EXPECT_EQ(portal.closes(), 1);

  portal.answer_with(Response{0, true, false});
  EXPECT_TRUE(task->disable());
  // Turning autostart off is a request to the portal as well, carrying false. Six rows give six
  // times true, then disable() adds the false.
  EXPECT_EQ(portal.requests(), (std::vector<bool>{true, true, true, true, true, true, false}));
}

TEST(BackgroundPortal, ReadsItsStateFromTheEntryThePortalWrites) {
  tirvane_test::TempDir dir;
  const auto entry = dir.path() / "com.tirvane.app.desktop";
  // The bus address leads nowhere on purpose: state() has to work from the entry file alone, and
  // the request at the end has to fail.
  auto task = background_portal("unix:path=/nonexistent", entry, std::chrono::milliseconds(300));
  // The entry does not exist yet, which reads as Disabled and not as an error.
  EXPECT_EQ(task->state(), StartupTaskState::Disabled);
  tirvane_test::spit(entry, "[Desktop Entry]\nType=Application\nExec=flatpak run com.tirvane.app\n");
  // An entry without the X-GNOME-Autostart-enabled key counts as enabled.
  EXPECT_EQ(task->state(), StartupTaskState::Enabled);
  tirvane_test::spit(entry, "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n");
  // An entry that is present but switched off is taken as the user's choice, unlike a missing one.
  EXPECT_EQ(task->state(), StartupTaskState::DisabledByUser);
  // Without a portal on the bus the request itself fails.
  auto enabled = task->request_enable();
  ASSERT_FALSE(enabled);
  // Just the prefix is compared, because the rest of the message depends on the failed connection.
  EXPECT_TRUE(enabled.error().starts_with("StartupTask::RequestEnableAsync: ")) << enabled.error();
}

}  // namespace
}  // namespace tirvane_lib::platform
