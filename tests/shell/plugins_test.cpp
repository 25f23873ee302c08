/*
 * Drives route_plugin with calls built on a fake app, compares the answers, and then looks at what
 * the fakes recorded: events, exits, opened links, drags and drawn areas. A call can be refused
 * for its name and calling window, for its arguments, or because the window it needs is gone.
 * Several tests therefore also check that a refused call left no trace. Windows and the opener
 * have to be added to the fake app before the call that uses them is routed.
 */
#include "shell/plugins.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_app.h"
#include "fakes/fake_opener.h"
#include "shell/opener.h"

namespace tirvane_lib::shell {
namespace {

using fakes::Answer;
using fakes::FakeApp;
using fakes::FakeAppBackend;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test gets a new fixture and with it a new fake app, so records start empty and add up over
// the calls of one test.
class PluginRouter : public ::testing::Test {
 protected:
  // Routes one call and waits for its answer.
  Answer route(std::string name, Json body = Json::object(), std::string window = "main") {
    auto call = fake_.request(std::move(name), std::move(body), std::move(window));
    route_plugin(std::move(call.request));
    // Waiting lets a command answer after route_plugin has returned. A missing answer fails the
    // test but still yields a default Answer, so the remaining checks run.
    auto answer = call.reply->wait();
    EXPECT_TRUE(answer) << "no answer";
    return answer.value_or(Answer{});
  }
  std::vector<FakeAppBackend::Emitted> emitted() const { return fake_.backend->emitted(); }

  FakeApp fake_;
};

TEST_F(PluginRouter, RefusesWhatThePermissionTableDoesNotGrant) {
  EXPECT_EQ(route("plugin:clipboard-manager|read_text"),
            Answer::rejected("Command plugin:clipboard-manager|read_text not allowed by ACL"));
  EXPECT_EQ(route("plugin:process|exit"),
            Answer::rejected("Command plugin:process|exit not allowed by ACL"));
  // The same command is granted to main and control-center in the next test, so here the window
  // label alone causes the refusal.
  EXPECT_EQ(route("plugin:app|version", Json::object(), "stranger"),
            Answer::rejected("Command plugin:app|version not allowed by ACL"));
  EXPECT_THAT(fake_.backend->exits(), IsEmpty());
}

TEST_F(PluginRouter, AnswersTheVersion) {
  EXPECT_EQ(route("plugin:app|version"), Answer::resolved("1.1.1"));
  EXPECT_EQ(route("plugin:app|version", Json::object(), "control-center"),
            Answer::resolved("1.1.1"));
}

TEST_F(PluginRouter, EmitsToEveryWindowOrToOne) {
  EXPECT_EQ(route("plugin:event|emit", {{"event", "settings-changed"}, {"payload", {{"a", 1}}}}),
            Answer::resolved(nullptr));
  // Without a payload the event still goes out, carrying null.
  EXPECT_EQ(route("plugin:event|emit", {{"event", "filedrop://dropped"}}),
            Answer::resolved(nullptr));
  EXPECT_EQ(route("plugin:event|emit_to",
                  {{"target", "control-center"}, {"event", "ping"}, {"payload", "x"}}),
            Answer::resolved(nullptr));
  // An empty target in the record stands for every window. ElementsAre also fixes the order and
  // rules out extra events.
  EXPECT_THAT(emitted(), ElementsAre(FakeAppBackend::Emitted{"", "settings-changed", {{"a", 1}}},
                                     FakeAppBackend::Emitted{"", "filedrop://dropped", nullptr},
                                     FakeAppBackend::Emitted{"control-center", "ping", "x"}));
}

TEST_F(PluginRouter, RefusesBadEventArgumentsAndEmitsNothing) {
  const auto bad_name = "an event name is one or more letters, digits, '-', '/', ':' or '_'";
  struct Case {
    const char* name;
    Json body;
    std::string text;
  };
  // Each text names the offending argument and the command, then the reason: a missing key, a
  // wrong type or a value that breaks the rule.
  const Case cases[] = {
      {"plugin:event|emit", Json::object(),
       "invalid args `event` for command `plugin:event|emit`: command plugin:event|emit missing "
       "required key event"},
      {"plugin:event|emit",
       {{"event", ""}},
       fmt::format("invalid args `event` for command `plugin:event|emit`: {}", bad_name)},
      {"plugin:event|emit",
       {{"event", "a b"}},
       fmt::format("invalid args `event` for command `plugin:event|emit`: {}", bad_name)},
      {"plugin:event|emit",
       {{"event", 3}},
       "invalid args `event` for command `plugin:event|emit`: invalid type: integer `3`, "
       "expected a string"},
      // An empty target would otherwise reach every window.
      {"plugin:event|emit_to",
       {{"target", ""}, {"event", "ping"}},
       "invalid args `target` for command `plugin:event|emit_to`: no window label"},
      {"plugin:event|emit_to",
       {{"event", "ping"}},
       "invalid args `target` for command `plugin:event|emit_to`: command plugin:event|emit_to "
       "missing required key target"},
  };
  for (const auto& c : cases) EXPECT_EQ(route(c.name, c.body), Answer::rejected(c.text));
  // Checked once after all the cases, since a stray event from any of them would show here.
  EXPECT_THAT(emitted(), IsEmpty());
}

TEST_F(PluginRouter, LogsPageRecordsWithALevelFromOneToFive) {
  EXPECT_EQ(route("plugin:log|log", {{"level", 5}, {"message", "[JS Error] x @ a.js:1"}}),
            Answer::resolved(nullptr));
  EXPECT_EQ(route("plugin:log|log", {{"level", 1}, {"message", "m"}, {"location", "f@a.js:1:2"}}),
            Answer::resolved(nullptr));
  // 0 and 6 lie just outside the range; its ends, 1 and 5, are accepted above.
  EXPECT_EQ(route("plugin:log|log", {{"level", 0}, {"message", "m"}}),
            Answer::rejected("invalid args `level` for command `plugin:log|log`: invalid value: "
                             "integer `0`, expected 1 to 5"));
  EXPECT_EQ(route("plugin:log|log", {{"level", 6}, {"message", "m"}}).ok, false);
  EXPECT_EQ(route("plugin:log|log", {{"level", 3}}),
            Answer::rejected("invalid args `message` for command `plugin:log|log`: command "
                             "plugin:log|log missing required key message"));
}

TEST_F(PluginRouter, OpensOnlyLinksInScope) {
  auto opener = std::make_shared<fakes::RecordingOpener>();
  // Registered under the UrlOpener interface, not the fake's own class, because the router knows
  // only the interface.
  fake_.app->manage<UrlOpener>(opener);
  EXPECT_EQ(route("plugin:opener|open_url", {{"url", "whatsapp://send?text=hi"}}),
            Answer::resolved(nullptr));
  EXPECT_EQ(route("plugin:opener|open_url", {{"url", "file:///etc/passwd"}}),
            Answer::rejected("url not allowed by the opener scope: file:///etc/passwd"));
  EXPECT_EQ(route("plugin:opener|open_url", {{"url", 1}}).ok, false);
  // Only the link in scope arrived; the file link and the number were stopped before the opener.
  EXPECT_THAT(opener->opened(), ElementsAre("whatsapp://send?text=hi"));
}

TEST_F(PluginRouter, PassesOnWhyALinkDidNotOpen) {
  fake_.app->manage<UrlOpener>(
      std::make_shared<fakes::RecordingOpener>(fail("no application handles tel links")));
  EXPECT_EQ(route("plugin:opener|open_url", {{"url", "tel:+1"}}),
            Answer::rejected("no application handles tel links"));
}

TEST_F(PluginRouter, DragsTheCallingWindowOnly) {
  auto main = fake_.backend->add_window("main");
  auto settings = fake_.backend->add_window("control-center");
  // The body names main, but the call comes from control-center and that window moves, so a page
  // cannot drag another window.
  EXPECT_EQ(route("plugin:window|start_dragging", {{"label", "main"}}, "control-center"),
            Answer::resolved(nullptr));
  EXPECT_EQ(settings->drags, 1);
  EXPECT_EQ(main->drags, 0);
}

TEST_F(PluginRouter, DraggingAWindowThatIsGoneFails) {
  EXPECT_EQ(route("plugin:window|start_dragging", Json::object(), "control-center"),
            Answer::rejected("window control-center not found"));
}

TEST_F(PluginRouter, TellsTheCallingWindowWhereItsPageDraws) {
  auto main = fake_.backend->add_window("main");
  // The page's numbers are multiplied by the scale: x 352 becomes 528, width 116 becomes 174,
  // height 36 becomes 54 and radius 14 becomes 21.
  main->scale = 1.5;
  EXPECT_EQ(route("plugin:window|set_drawn_area",
                  {{"x", 352}, {"y", 0}, {"w", 116}, {"h", 36}, {"radius", 14}}),
            Answer::resolved(nullptr));
  EXPECT_THAT(main->drawn, ElementsAre(std::pair{Area{528, 0, 174, 54}, 21}));
  // The radius is missing here, and it has no default.
  EXPECT_EQ(route("plugin:window|set_drawn_area", {{"x", 1}, {"y", 0}, {"w", 1}, {"h", 1}}).ok,
            false);
  EXPECT_EQ(route("plugin:window|set_drawn_area",
                  {{"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}, {"radius", 0}}, "control-center"),
            Answer::rejected("window control-center not found"));
  // Still the one area from the first call; neither refused call added to it.
  EXPECT_EQ(main->drawn.size(), 1u);
}

}  // namespace
}  // namespace tirvane_lib::shell
