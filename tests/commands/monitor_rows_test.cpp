// The monitors' rows of the command table, through the dispatcher: names, argument keys and
// the answers the real backends give.
#include <gtest/gtest.h>

#include "fakes/fake_reply.h"
#include "features.h"

namespace tirvane_lib {
namespace {

fakes::Answer invoke(const char* name, Json args) {
  auto reply = std::make_shared<fakes::FakeReply>();
  shell::Request request{name, std::move(args), "main", nullptr, reply};
  EXPECT_TRUE(invoke_handler(request)) << name;
  const auto answer = reply->wait();
  EXPECT_TRUE(answer) << name << " was never answered";
  return answer.value_or(fakes::Answer{});
}

TEST(MonitorRows, AnswerThroughTheDispatcher) {
  const auto brightness = invoke("get_brightness", Json::object());
  if (!brightness.ok) {
    EXPECT_EQ(brightness, fakes::Answer::rejected("no brightness support"));
  }
  // Never a real set: on a laptop it would change the screen of whoever runs the tests.
  EXPECT_EQ(invoke("set_brightness", {{"level", -1}}).ok, false);
  const auto battery = invoke("get_battery_info", Json::object());
  EXPECT_TRUE(battery.payload["power_source"] == "ac" ||
              battery.payload["power_source"] == "battery");
  EXPECT_EQ(invoke("install_kind", Json::object()), fakes::Answer::resolved("direct"));
  EXPECT_TRUE(invoke("get_system_stats", Json::object()).payload["gpu_percent"].is_null());
  EXPECT_TRUE(invoke("get_network_status", Json::object()).ok);
  // A rejected symbol answers null at once, without a request.
  EXPECT_EQ(invoke("fetch_stock_quote", {{"symbol", "A B"}, {"range", "1d"}}),
            fakes::Answer::resolved(nullptr));
}

TEST(MonitorRows, ArgumentsAreCheckedFirst) {
  EXPECT_EQ(invoke("set_volume", Json::object()),
            fakes::Answer::rejected(
                "invalid args `level` for command `set_volume`: command set_volume missing "
                "required key level"));
}

}  // namespace
}  // namespace tirvane_lib
