/*
 * Checks which way a call goes by its name: to the given handler, to the plugin router, or back as
 * a refusal quoting the name. The checks share dispatched(), which builds a request on a fresh
 * fake app, dispatches it and takes whatever answer is there when dispatch returns.
 */
#include "shell/dispatch.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fakes/command_names.h"
#include "fakes/fake_app.h"
#include "features.h"

namespace tirvane_lib::shell {
namespace {

using fakes::Answer;

// The request is moved from only once the name is found, so a false return leaves it whole for the
// shell to refuse.
bool name_table(Request& request) {
  const Command* command = fakes::kNameTable.find(request.name);
  if (!command) return false;
  run(*command, std::move(request));
  return true;
}

Answer dispatched(std::string name, CommandHandler handler = name_table) {
  fakes::FakeApp fake;
  auto call = fake.request(std::move(name));
  dispatch(std::move(call.request), handler);
  // Inline commands and refusals are answered before dispatch returns.
  return call.reply->answer().value_or(Answer::rejected("no answer yet"));
}

TEST(Dispatch, HandsKnownNamesToTheHandler) {
  EXPECT_EQ(dispatched("quit_app"), Answer::resolved("quit_app"));
  EXPECT_EQ(dispatched("set_usage_meter_hotkey_enabled"),
            Answer::resolved("set_usage_meter_hotkey_enabled"));
}

TEST(Dispatch, RefusesUnknownNamesWithTheNameAsSent) {
  // Near misses: a capital, a trailing space, a plugin prefix without its colon, and 31
  // characters, one more than set_usage_meter_hotkey_enabled has.
  for (std::string name :
       std::initializer_list<std::string>{"Quit_app", "quit_app ", "nope", "", "pluginevent|emit",
                                          "Plugin:event|emit", std::string(31, 'x')}) {
    EXPECT_EQ(dispatched(name), Answer::rejected(fmt::format("Command {} not found", name)));
  }
}

TEST(Dispatch, SendsPluginNamesToTheRouterNeverToTheHandler) {
  const auto never = [](Request&) -> bool {
    ADD_FAILURE() << "handler called";
    return false;
  };
  EXPECT_EQ(dispatched("plugin:clipboard-manager|read_text", never),
            Answer::rejected("Command plugin:clipboard-manager|read_text not allowed by ACL"));
  EXPECT_EQ(dispatched("plugin:app|version", never), Answer::resolved("1.1.1"));
}

TEST(InvokeHandler, LeavesNamesItDoesNotKnowToTheShell) {
  EXPECT_EQ(dispatched("no_such_command", invoke_handler),
            Answer::rejected("Command no_such_command not found"));
}

}  // namespace
}  // namespace tirvane_lib::shell
