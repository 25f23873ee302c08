/*
 * Checks which meeting links are opened, how the calendar commands answer, and how an app gets its
 * calendar context. The link test calls the function directly with an opener that records what it
 * is given. The fixture instead sends named requests through the command table and waits for the
 * reply, so argument checks and rejections are covered too. The last test builds an app of its own
 * and looks at the context that the setup call leaves in it.
 */
#include "commands/google_calendar.h"

#include <gtest/gtest.h>

#include "fakes/fake_app.h"
#include "fakes/fake_opener.h"
#include "support.h"

namespace tirvane_lib::commands {
namespace {

TEST(OpenMeeting, OpensOnlyTheNormalisedAllowedLink) {
  fakes::RecordingOpener opener;
  // The opener receives the rewritten link, not the caller's text: scheme and host in lower case
  // and the default port 443 dropped, with path and query kept.
  EXPECT_TRUE(gcal_open_meeting(opener, "HTTPS://ZOOM.US:443/j/1?pwd=a;b"));
  // The allowed host is merely the beginning of this one, so a prefix comparison would let it
  // through.
  EXPECT_EQ(gcal_open_meeting(opener, "https://zoom.us.evil.example/j/1"),
            fail("That meeting link isn't allowed."));
  EXPECT_EQ(gcal_open_meeting(opener, "http://zoom.us/j/1"),
            fail("That meeting link isn't allowed."));
  EXPECT_EQ(opener.opened(), std::vector<std::string>{"https://zoom.us/j/1?pwd=a;b"});

  // The opener's own reason is replaced by a general message for the caller.
  fakes::RecordingOpener broken(fail("no application is set to open https links"));
  EXPECT_EQ(gcal_open_meeting(broken, "https://meet.google.com/abc-defg-hij"),
            fail("Couldn't open the meeting link."));
}

// The commands as the bridge runs them, on an app that manages its calendar context.
class GoogleCalendarCommands : public testing::Test {
 protected:
  GoogleCalendarCommands() {
    GcalSetup setup;
    setup.client = OAuthClient{"id", "secret"};
    setup.protector = platform::user_data_protector(dir.path() / "key");
    setup.app_data_dir = dir.path();
    fake.app->manage(std::make_shared<GcalContext>(std::move(setup)));
    // The explicit type registers the recorder as the UrlOpener interface; the fixture keeps its
    // own pointer to read the opened links.
    fake.app->manage<shell::UrlOpener>(opener);
  }

  fakes::Answer run(std::string name, Json args = Json::object()) {
    auto call = fake.request(std::move(name), std::move(args));
    // Looked up before the request is moved into the command, since the name is part of that
    // request.
    const auto* command = table.find(call.request.name);
    if (!command) return fakes::Answer::rejected("no such command");
    shell::run(*command, std::move(call.request));
    return call.reply->wait().value();
  }

  static constexpr shell::CommandTable<kGoogleCalendarCommands.size()> table{
      kGoogleCalendarCommands};
  tirvane_test::TempDir dir;
  fakes::FakeApp fake;
  std::shared_ptr<fakes::RecordingOpener> opener = std::make_shared<fakes::RecordingOpener>();
};

TEST_F(GoogleCalendarCommands, AnswerTheStatusAndOpenMeetings) {
  EXPECT_EQ(
      run("gcal_status"),
      fakes::Answer::resolved(Json::parse(
          R"({"configured":true,"signedIn":false,"needsReauth":false,"calendars":[],"eventCount":0})")));
  EXPECT_EQ(run("gcal_open_meeting", {{"url", "https://whereby.com/room"}}),
            fakes::Answer::resolved(nullptr));
  EXPECT_EQ(run("gcal_open_meeting", {{"url", "https://whereby.com.evil/room"}}),
            fakes::Answer::rejected("That meeting link isn't allowed."));
  // The missing key is rejected while the arguments are read, so the opener is not reached and the
  // list below holds one link.
  EXPECT_EQ(run("gcal_open_meeting"),
            fakes::Answer::rejected(shell::invalid_args(
                "gcal_open_meeting", "url", "command gcal_open_meeting missing required key url")));
  EXPECT_EQ(opener->opened(), std::vector<std::string>{"https://whereby.com/room"});
}

TEST(ManageGoogleCalendar, GivesTheAppItsContext) {
  tirvane_test::TempDir dir;
  fakes::FakeApp fake;
  EXPECT_EQ(gcal_status(*fake.app), fail("the calendar is not set up"));

  // Kept in a variable of its own so that the events sent through the context can be counted at
  // the end.
  auto backend = std::make_shared<fakes::FakeAppBackend>();
  shell::Paths paths;
  paths.roaming_data = dir.path();
  auto app = std::make_shared<shell::App>(paths, backend, shell::Runtime::shared());
  // Managed before the calendar is set up; the context must then share this very protector, which
  // the pointer comparison below checks.
  app->manage(platform::user_data_protector(dir.path() / "key"));
  manage_google_calendar(*app);
  const auto context = gcal_context(*app);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->app_data_dir, dir.path());
  EXPECT_EQ(context->protector, app->state<platform::DataProtector>());
  EXPECT_EQ(context->endpoints.calendar_api_base, "https://www.googleapis.com/calendar/v3");
  EXPECT_EQ(context->client, built_in_oauth_client());
  context->emit("gcal-changed", nullptr);
  EXPECT_EQ(backend->emitted().size(), 1u);
  EXPECT_EQ(backend->emitted().front().event, "gcal-changed");
}

}  // namespace
}  // namespace tirvane_lib::commands
