/*
 * Tests the path of a desktop notification from the store to an event: a record is classified into
 * a payload, may get an avatar, and is emitted once per id by a listener that reacts to change
 * events, or polls when it cannot subscribe. The commands that check an app id, send sample
 * notifications and open a notification's source are tested on their own. Fakes and recorders
 * replace the store, the app, the launcher, the browser windows and the opener. The listener works
 * on a state object passed to it, and when it polls, that object has to be destroyed before the
 * store.
 */
#include "commands/notifications.h"

#include <gtest/gtest.h>

#include <thread>

#include "util/base64.h"

#include "fakes/fake_app.h"
#include "fakes/fake_opener.h"
#include "fakes/fake_toast_store.h"
#include "support.h"

namespace tirvane_lib::commands {
namespace {

using platform::ToastChange;
using platform::ToastRecord;

// A row that leaves out web_site expects none. The toast's values are id, app name, aumid, title,
// body and subtitle, the last of which carries a browser's attribution.
struct ClassifyCase {
  const char* what;
  ToastRecord toast;
  const char* app_id;
  const char* app_name;
  const char* kind;
  std::optional<std::string> web_site;
};

TEST(NotificationClassify, AppKindAndSite) {
  // Several rows fix the order of the rules: "Calendar Chat" is a message because chat words are
  // tried before calendar ones, and a Teams toast without a meeting word ends as system. Names are
  // matched as substrings, so "Online" contains "line". An app that is not recognised keeps its
  // lower-cased aumid as app_id.
  const ClassifyCase cases[] = {
      {"a chat app",
       {1, "WhatsApp", "5319275A.WhatsAppDesktop_cv1g1gvanyjgm!App", "Emma", "hi"},
       "whatsapp",
       "WhatsApp",
       "message"},
      {"a phone's call",
       {1, "Phone Link", "Microsoft.YourPhone!App", "Incoming call", "Liam"},
       "phonelink",
       "Phone Link",
       "call"},
      {"a phone's text",
       {1, "Phone Link", "Microsoft.YourPhone!App", "Liam", "see you"},
       "phonelink",
       "Phone Link",
       "message"},
      {"a phone app only the kind list knows",
       {1, "Link to Windows", "Vendor.LinkApp", "Liam", "Liam is calling"},
       "vendor.linkapp",
       "Link to Windows",
       "call"},
      {"a meeting",
       {1, "Microsoft Teams", "MSTeams", "Q3 review", "Starts at 3:00 PM"},
       "teams",
       "Microsoft Teams",
       "meeting"},
      {"a meeting app without a meeting word falls through",
       {1, "Microsoft Teams", "MSTeams", "Hello", "how are you"},
       "teams",
       "Microsoft Teams",
       "system"},
      {"a calendar",
       {1, "Calendar", "org.gnome.Calendar", "Design review", "at 2:30"},
       "org.gnome.calendar",
       "Calendar",
       "calendar"},
      {"a calendar that chats",
       {1, "Calendar Chat", "cal", "Design review", ""},
       "cal",
       "Calendar Chat",
       "message"},
      {"\"line\" inside a word",
       {1, "Online Helper", "helper", "Update", ""},
       "line",
       "Online Helper",
       "message"},
      {"an xcorp id",
       {1, "", "XCorp.Twitter!App", "New post", ""},
       "twitter",
       "Unknown",
       "message"},
      {"no display name", {1, "", "Foo.Bar", "Done", ""}, "foo.bar", "Unknown", "system"},
      {"a known site in the browser's attribution",
       {1, "Firefox", "firefox", "Emma", "hi", "(https://web.whatsapp.com:443/x?y=1),"},
       "whatsapp",
       "WhatsApp",
       "message",
       "web.whatsapp.com"},
      {"a sub-domain of a known site",
       {1, "Chromium", "chromium", "Emma", "hi", "app.discord.com"},
       "discord",
       "Discord",
       "message",
       "discord.com"},
      {"a domain's text without the dot",
       {1, "Firefox", "firefox", "Emma", "hi", "evilslack.com"},
       "firefox",
       "Firefox",
       "system"},
      {"a non-ASCII host",
       {1, "Firefox", "firefox", "Emma", "hi", "wéb.whatsapp.com"},
       "firefox",
       "Firefox",
       "system"},
      {"a page naming a known site in its own words",
       {1, "Firefox", "firefox", "web.whatsapp.com: Emma", "via https://slack.com", "evil.example"},
       "firefox",
       "Firefox",
       "system"},
      {"a page naming a known site, no attribution",
       {1, "Firefox", "firefox", "web.whatsapp.com: Emma", "hi", ""},
       "firefox",
       "Firefox",
       "system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto payload = classify_toast(c.toast);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->app_id, c.app_id);
    EXPECT_EQ(payload->app_name, c.app_name);
    EXPECT_EQ(payload->notif_kind, c.kind);
    // A site is taken from the attribution alone, since a web page writes its own title and body.
    // Sub-domains count only at a dot: app.discord.com gives discord.com, but evilslack.com gives
    // nothing.
    EXPECT_EQ(payload->web_site, c.web_site);
    // The aumid is passed on unchanged even where app_id was mapped or lower-cased, because it is
    // the id by which the app can be started.
    EXPECT_EQ(payload->aumid, c.toast.aumid);
  }
}

// A toast with only a subtitle yields no payload, so there is nothing to emit for it.
TEST(NotificationClassify, NeedsATitleOrABody) {
  EXPECT_TRUE(classify_toast({1, "App", "", "only a title", ""}));
  EXPECT_TRUE(classify_toast({1, "App", "", "", "only a body"}));
  EXPECT_FALSE(classify_toast({1, "App", "", "", "", "only a subtitle"}));
}

TEST(NotificationClassify, HostsInText) {
  // Text is split at white space, the no-break space included, and at signs such as | and ;.
  // Scheme, port, path and surrounding punctuation are removed and the host is lower-cased. The
  // first ASCII piece with a dot wins: "first" has none, so second.org is the answer, and ünï.com
  // is skipped whole instead of being cut to a shorter host.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"\"https://Web.WhatsApp.com:443/path?q=1#x\"", "web.whatsapp.com"},
      {"see <http://discord.com/app>, now", "discord.com"},
      {"…slack.com…", "slack.com"},
      {"first|second.org;third.net", "second.org"},
      {"a.b\u00a0c.d", "a.b"},
      {"ünï.com then x.y", "x.y"},
      {"no host here", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, host] : cases) EXPECT_EQ(first_host(text), host) << text;
}

TEST(NotificationCommands, ValidateAumid) {
  // The length is checked before the content, so 600 slashes are too long and not invalid
  // characters; 512 is still allowed. The dots in a..b are legal characters one at a time, so the
  // double dot needs a check of its own, with a different text from the character check.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", "empty aumid"},
      {std::string(512, 'a'), std::nullopt},
      {std::string(513, 'a'), "aumid too long"},
      {std::string(600, '/'), "aumid too long"},
      {"C:\\x", "invalid aumid"},
      {"\\x", "invalid aumid"},
      {"a..b", "invalid aumid"},
      {"a/b", "invalid characters in aumid"},
      {"café", "invalid characters in aumid"},
      {"Microsoft.YourPhone_8wekyb3d8bbwe!App", std::nullopt},
      {"My App (beta) & co, {x}+y-z", std::nullopt},
  };
  for (const auto& [aumid, error] : cases) EXPECT_EQ(validate_aumid(aumid), error) << aumid;
}

TEST(NotificationCommands, TestNotificationsEmitTheirRowInKeyOrder) {
  fakes::FakeApp app;
  fire_test_notification(*app.app, "Call");  // not "call": the last row
  fire_test_notification(*app.app, "meeting");
  const auto emitted = app.backend->emitted();
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0].event, "notification-incoming");
  // Comparing the text also fixes the order of the keys and shows that absent values are written
  // as null, not left out.
  EXPECT_EQ(emitted[0].payload.dump(),
            R"({"id":"test-sys-2","app_id":"windows","app_name":"Windows",)"
            R"("aumid":"Microsoft.Windows.Explorer","title":"Test notification","body":"",)"
            R"("subtitle":"","notif_kind":"system","avatar_base64":null,"web_site":null})");
  EXPECT_EQ(emitted[1].payload["id"], "test-meet-1");
  EXPECT_EQ(emitted[1].payload["notif_kind"], "meeting");
}

// Returns the ids as text, in the order of emission, and skips events with other names.
std::vector<std::string> emitted_ids(const fakes::FakeApp& app) {
  std::vector<std::string> ids;
  for (const auto& e : app.backend->emitted())
    if (e.event == "notification-incoming") ids.push_back(e.payload["id"]);
  return ids;
}

// The body is empty, so passing an empty title gives a toast with no text, which classification
// drops.
ToastRecord toast(std::uint32_t id, std::string title = "hi") {
  return {id, "WhatsApp", "whatsapp", std::move(title), ""};
}

TEST(NotificationListener, EmitsEachNewNotificationOnce) {
  struct Step {
    std::vector<ToastRecord> toasts;
    ToastChange change;
  };
  struct Case {
    const char* what;
    std::vector<ToastRecord> at_start;
    std::vector<Step> steps;
    std::vector<std::string> emitted;
  };
  // An id is remembered when it is first met, whatever becomes of it. Toast 10 is dropped for lack
  // of text, yet its later version with text is not emitted; removing toast 5 does not make the
  // listener forget it either.
  const Case cases[] = {
      {"those present at start never",
       {toast(1), toast(2)},
       {{{toast(1), toast(2), toast(3)}, ToastChange::Added}},
       {"3"}},
      {"two Added for one",
       {},
       {{{toast(5)}, ToastChange::Added}, {{toast(5)}, ToastChange::Added}},
       {"5"}},
      {"Removed does nothing", {}, {{{toast(7)}, ToastChange::Removed}}, {}},
      {"back after removal is not new",
       {},
       {{{toast(5)}, ToastChange::Added},
        {{}, ToastChange::Removed},
        {{toast(5)}, ToastChange::Added}},
       {"5"}},
      {"one Added brings every unseen",
       {},
       {{{toast(8), toast(9)}, ToastChange::Added}},
       {"8", "9"}},
      {"a dropped one stays seen",
       {},
       {{{toast(10, "")}, ToastChange::Added}, {{toast(10, "now with text")}, ToastChange::Added}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NotificationListenerState state;
    fakes::FakeToastStore store;
    fakes::FakeApp app;
    store.set(c.at_start);
    // The store has to be filled before this call, because what it holds now counts as already
    // seen. Filled afterwards, those toasts would be emitted at the next Added.
    install_notification_listener(app.app, store, state);
    EXPECT_EQ(store.subscriptions(), 1);
    for (const auto& step : c.steps) {
      // The list changes before the event fires: the event carries only the kind of change, so the
      // listener has to read the toasts from the store.
      store.set(step.toasts);
      store.fire(step.change);
    }
    EXPECT_EQ(emitted_ids(app), c.emitted);
  }
}

TEST(NotificationListener, PollsWhenItCannotSubscribeAndLogsARepeatedFailureOnce) {
  tirvane_test::LogCapture log;
  fakes::FakeToastStore store;
  fakes::FakeApp app;
  NotificationListenerState state;  // stops the poller before the store goes
  store.set({toast(1)});
  store.fail_subscribe_with("no monitor");
  // Toast 1 is in the store at this point and counts as seen, so the poller should emit only toast
  // 2. The last argument is the polling interval, kept at 10 ms for a quick test.
  install_notification_listener(app.app, store, state, std::chrono::milliseconds(10));
  store.set({toast(1), toast(2)});
  // Polling happens in the background, so the test waits for a first id, for about 500 x 10 ms = 5
  // s at most.
  for (int i = 0; i < 500 && emitted_ids(app).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(emitted_ids(app), std::vector<std::string>{"2"});

  store.fail_list_with("bus gone");
  // Waiting for five more reads makes the same failure occur several times; only then does a count
  // of 1 show that the repeats were held back.
  const int lists = store.lists();
  while (store.lists() < lists + 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A new text is logged at once, although less than a minute has passed since the last line.
  store.fail_list_with("bus refused");
  const int more = store.lists();
  while (store.lists() < more + 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  log.settle();
  EXPECT_EQ(log.count("Event listener failed (no monitor), falling back to polling"), 1u);
  EXPECT_EQ(log.count("Notification poll error: bus gone"), 1u);
  EXPECT_EQ(log.count("Notification poll error: bus refused"), 1u);
}

// The times are passed in, so nothing has to wait. The minute runs from the last logged line:
// after the line at 60 s, a call at 119 s is 59 s later and refused, and one at 120 s is accepted.
// The refused call does not start the minute again.
TEST(NotificationListener, RepeatedFailureLogWaitsAMinuteOrANewText) {
  RepeatedFailureLog repeats;
  const auto t0 = std::chrono::steady_clock::time_point{};
  EXPECT_TRUE(repeats.should_log("a", t0));
  EXPECT_FALSE(repeats.should_log("a", t0 + std::chrono::seconds(59)));
  EXPECT_TRUE(repeats.should_log("b", t0 + std::chrono::seconds(59)));
  EXPECT_TRUE(repeats.should_log("a", t0 + std::chrono::seconds(60)));
  EXPECT_FALSE(repeats.should_log("a", t0 + std::chrono::seconds(119)));
  EXPECT_TRUE(repeats.should_log("a", t0 + std::chrono::seconds(120)));
}

}  // namespace
}  // namespace tirvane_lib::commands

namespace tirvane_lib::commands {
namespace {

// Notes the id before deciding the outcome, so a failed start still shows which id was tried.
struct RecordingLauncher final : platform::AppLauncher {
  bool succeed = true;
  std::vector<std::string> launched;
  Result<void> launch(const std::string& app_id) override {
    launched.push_back(app_id);
    if (succeed) return {};
    return fail("no such app");
  }
};

TEST(NotificationAvatars, FitInto64By64BothWays) {
  // The longer side becomes 64, for small pictures too. 20 x 40 is scaled by 64 / 40 = 1.6 to 32 x
  // 64, and 3 x 5 gives a width of 38.4, cut to 38. 4000 x 1 would come out 0.016 high, so a side
  // never drops below 1.
  const struct {
    std::uint32_t w, h, fit_w, fit_h;
  } cases[] = {{128, 32, 64, 16}, {20, 40, 32, 64}, {64, 64, 64, 64}, {1, 1, 64, 64},
               {4000, 1, 64, 1}, {3, 5, 38, 64}};
  for (const auto& c : cases)
    EXPECT_EQ(avatar_size(c.w, c.h), std::make_pair(c.fit_w, c.fit_h)) << c.w << "x" << c.h;
}

TEST(NotificationAvatars, PixelsAreTakenOnlyWhenTheirFieldsDescribeTheBytes) {
  // 2 x 2 RGB with rows padded to 8 bytes.
  const std::string rgb("\x01\x02\x03\x04\x05\x06\0\0\x07\x08\x09\x0a\x0b\x0c", 14);
  // The fields are width, height, stride, alpha flag, bits per sample, channels and bytes. A row
  // uses 2 x 3 = 6 of its 8 bytes and the last row needs no padding, so 8 + 6 = 14 bytes are
  // enough. The result is RGBA without padding, with alpha filled in as 255.
  const auto image = rgba_from_pixels({2, 2, 8, false, 8, 3, rgb});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255,
                                                      10, 11, 12, 255}));
  // Fields that do not fit the bytes must give no image, not a read past the buffer: 13 bytes are
  // one short, and a stride of 5 cannot hold a row of 6.
  const struct {
    const char* what;
    platform::ToastPixels pixels;
  } bad[] = {
      {"bytes short of the last row", {2, 2, 8, false, 8, 3, rgb.substr(0, 13)}},
      {"a stride shorter than a row", {2, 2, 5, false, 8, 3, rgb}},
      {"alpha without four channels", {2, 2, 8, true, 8, 3, rgb}},
      {"16 bits a sample", {2, 2, 8, false, 16, 3, rgb}},
      {"no width", {0, 2, 8, false, 8, 3, rgb}},
      {"a negative stride", {2, 2, -8, false, 8, 3, rgb}},
      {"more pixels than the cap", {2048, 2048, 8192, true, 8, 4, rgb}},
  };
  for (const auto& c : bad) EXPECT_FALSE(rgba_from_pixels(c.pixels)) << c.what;
}

TEST(NotificationAvatars, OnlyMessagesGetThePictureTheyName) {
  fakes::FakeToastStore store;
  store.pictures["/tmp/avatar.png"] = util::RgbaImage{128, 32, std::vector<std::uint8_t>(128 * 32 * 4, 200)};
  ToastRecord message{7, "Signal", "signal-desktop", "Ann", "hi"};
  message.image_path = "/tmp/avatar.png";
  ToastRecord system{8, "Updates", "", "Ready", "restart"};
  system.image_path = "/tmp/avatar.png";
  ToastRecord unreadable{9, "Signal", "", "Bo", "yo"};
  // The fake store has no picture under this path, so the read yields nothing. The message is
  // still delivered, only without an avatar.
  unreadable.image_path = "/dev/zero";
  ToastRecord pixels{10, "Telegram", "", "Cy", "ok"};
  // These pixels travel with the toast itself, so no path is read for them.
  pixels.image_data = std::make_shared<const platform::ToastPixels>(
      platform::ToastPixels{1, 1, 4, true, 8, 4, std::string("\x10\x20\x30\x40", 4)});
  store.set({message, system, unreadable, pixels});
  // The set starts empty, so all four toasts are new; the payloads come back in the store's order.
  std::unordered_set<std::uint32_t> seen;
  const auto payloads = poll_toast_notifications(store, seen);
  ASSERT_TRUE(payloads);
  ASSERT_EQ(payloads->size(), 4u);
  // Two toasts name avatar.png but it is read once: the system toast is not a message, so its
  // picture is never asked for.
  EXPECT_EQ(store.read_paths, (std::vector<std::string>{"/tmp/avatar.png", "/dev/zero"}));
  // Keeps the first 24 bytes of the PNG: 8 of signature, 8 for the first chunk's length and type,
  // then width and height as 4-byte big-endian numbers. The size therefore starts at offset 16.
  const auto decoded = [](const std::optional<std::string>& base64) {
    auto png = util::from_base64(base64.value_or(""));
    return png ? png->substr(0, 24) : std::string();
  };
  // The PNG's IHDR: 64 x 16.
  EXPECT_EQ(decoded((*payloads)[0].avatar_base64).substr(16),
            std::string("\0\0\0\x40\0\0\0\x10", 8));
  EXPECT_FALSE((*payloads)[1].avatar_base64);
  EXPECT_FALSE((*payloads)[2].avatar_base64);
  // The 1 x 1 picture was enlarged to 64 x 64.
  EXPECT_EQ(decoded((*payloads)[3].avatar_base64).substr(16),
            std::string("\0\0\0\x40\0\0\0\x40", 8));
}

struct RecordingBrowsers final : platform::BrowserWindowRaiser {
  // The lower-cased titles of the browser windows, topmost first.
  std::vector<std::string> titles;
  std::vector<std::string> raised;
  // Goes through the windows before the words, so the topmost window with any of the words wins,
  // whichever word that is. The search respects case, so the words must be lower-case like the
  // titles. Returns false when no window matches.
  bool raise_browser_window(const std::vector<std::string_view>& words) override {
    for (const auto& title : titles)
      for (auto word : words)
        if (title.find(word) != std::string::npos) {
          raised.push_back(title);
          return true;
        }
    return false;
  }
};

// With a site, the aumid is neither checked nor used: a matching browser window is raised, and
// only if there is none is a page opened. Without a site, the aumid is validated and then given to
// the launcher.
TEST(NotificationCommands, OpenSourceOpensTheSiteOrStartsTheApp) {
  struct Case {
    const char* what;
    std::string aumid;
    std::optional<std::string> site;
    bool opener_works, launcher_works;
    Result<void> answer;
    std::vector<std::string> opened, launched;
    std::vector<std::string> raised = {};
  };
  // In the first row the opener is set to fail and the answer is still success, because raising
  // the window ended the work. Discord.com is refused since sites are matched by exact case. The
  // failures of opener and launcher are replaced by fixed texts, so "no browser" does not reach
  // the caller.
  const Case cases[] = {
      {"a site with a browser window", "", "teams.live.com", false, true, {}, {}, {},
       {"chat | microsoft teams - chromium"}},
      {"a site whose window is not there", "", "web.telegram.org", true, true, {},
       {"https://web.telegram.org/"}, {}},
      {"a known site",
       "ignored",
       "web.whatsapp.com",
       true,
       true,
       {},
       {"https://web.whatsapp.com/"},
       {}},
      {"the former domain opens the current page",
       "",
       "twitter.com",
       true,
       true,
       {},
       {"https://x.com/notifications"},
       {}},
      {"a site by another case", "", "Discord.com", true, true, fail("Unknown website."), {}, {}},
      {"a site the browser cannot open",
       "",
       "slack.com",
       false,
       true,
       fail("Couldn't open the website."),
       {"https://app.slack.com/"},
       {}},
      {"an app, id as one value",
       "My App & co (beta)",
       std::nullopt,
       true,
       true,
       {},
       {},
       {"My App & co (beta)"}},
      {"an app that does not start",
       "gone",
       std::nullopt,
       true,
       false,
       fail("Couldn't open the app."),
       {},
       {"gone"}},
      {"a bad id", "a/b", std::nullopt, true, true, fail("invalid characters in aumid"), {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets new recorders, so the lists compared below hold only that row's calls.
    RecordingLauncher launcher;
    launcher.succeed = c.launcher_works;
    fakes::RecordingOpener opener(c.opener_works ? Result<void>{} : fail("no browser"));
    RecordingBrowsers browsers;
    browsers.titles = {"inbox - mozilla firefox", "chat | microsoft teams - chromium"};
    EXPECT_EQ(open_notification_source(launcher, browsers, opener, c.aumid, c.site), c.answer);
    // A failed attempt is recorded too: the slack.com row expects its address here along with the
    // error.
    EXPECT_EQ(opener.opened(), c.opened);
    EXPECT_EQ(launcher.launched, c.launched);
    EXPECT_EQ(browsers.raised, c.raised);
  }
}

}  // namespace
}  // namespace tirvane_lib::commands
