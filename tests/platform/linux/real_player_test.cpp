// A real player from Debian (mpv with its MPRIS script) playing a sound file made here, read and
// steered through the program's own commands on a private bus.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakes/fake_bus_service.h"
#include "fakes/fake_reply.h"
#include "fakes/mpv_player.h"
#include "features.h"
#include "support.h"

namespace tirvane_lib {
namespace {

// Runs one command as a page would and waits for its answer. The reply is shared with the request,
// so it stays alive if the command answers later from elsewhere. A missing answer becomes a
// rejection, which fails the caller's comparison instead of stopping the test.
fakes::Answer invoke(const char* name, Json args = Json::object()) {
  auto reply = std::make_shared<fakes::FakeReply>();
  shell::Request request{name, std::move(args), "main", nullptr, reply};
  EXPECT_TRUE(invoke_handler(request)) << name;
  return reply->wait().value_or(fakes::Answer::rejected("never answered"));
}

// Asks up to 150 times with 40 ms between, about six seconds plus the calls themselves. Failed
// answers are skipped, since the player may not be on the bus yet. On timeout the test is marked
// failed but goes on with the last state seen.
Json wait_for(const std::function<bool(const Json&)>& done) {
  Json last;
  for (int i = 0; i < 150; ++i) {
    const auto answer = invoke("get_media_info");
    if (answer.ok) {
      last = answer.payload;
      if (done(last)) return last;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  ADD_FAILURE() << "never came; last " << last.dump();
  return last;
}

TEST(RealPlayer, MpvIsReadAndSteered) {
  if (!fakes::MpvPlayer::installed())
    GTEST_SKIP() << "mpv and mpv-mpris are not installed (scripts/setup installs them)";
  fakes::PrivateBus bus;
  if (!bus.up()) GTEST_SKIP() << "dbus-daemon is not installed";
  // The program's own backend finds the session bus through the environment.
  tirvane_test::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address());
  tirvane_test::TempDir dir;
  const auto tone = dir.path() / "tone.wav";
  fakes::MpvPlayer::write_tone(tone);
  fakes::MpvPlayer player(tone, bus.address());
  ASSERT_TRUE(player.started());

  // Playback can be reported before the tags are, so the wait covers the album too; the checks
  // below rely on both.
  const Json playing =
      wait_for([](const Json& i) { return i["is_playing"] == true && i["album"] != ""; });
  EXPECT_EQ(playing["title"], "Test Tone");
  EXPECT_EQ(playing["artist"], "Tirvane Band");
  EXPECT_EQ(playing["album"], "Sine Album");
  EXPECT_EQ(playing["duration_ms"], 20'000);
  EXPECT_EQ(playing["source_app"], "mpv");
  EXPECT_TRUE(playing["album_art_base64"].is_null());

  EXPECT_EQ(invoke("media_play_pause"), fakes::Answer::resolved(nullptr));
  // The command's answer doesn't mean that the player has changed yet. Seeking waits for the
  // pause, because the position check below needs a clock that stands still.
  wait_for([](const Json& i) { return i["is_playing"] == false; });
  EXPECT_EQ(invoke("media_seek", {{"positionMs", 12'000}}), fakes::Answer::resolved(nullptr));
  // mpv lands near the asked position, not on it.
  const Json sought = wait_for([](const Json& i) { return i["position_ms"] >= 11'000; });
  EXPECT_LT(sought["position_ms"], 12'500) << "paused: the position stays where it was put";
  EXPECT_EQ(invoke("media_set_repeat", {{"mode", "none"}}), fakes::Answer::resolved(nullptr));
  wait_for([](const Json& i) { return i["repeat_mode"] == "none"; });
  // The mode is first brought to none, so reaching one shows a real change.
  EXPECT_EQ(invoke("media_set_repeat", {{"mode", "one"}}), fakes::Answer::resolved(nullptr));
  wait_for([](const Json& i) { return i["repeat_mode"] == "one"; });
  EXPECT_EQ(invoke("media_play_pause"), fakes::Answer::resolved(nullptr));
  // A position past 12 seconds shows that playback went on from the sought place. From the start
  // it would take twelve seconds, about twice what the sleeps in the wait add up to.
  wait_for([](const Json& i) { return i["is_playing"] == true && i["position_ms"] > 12'000; });

  EXPECT_EQ(invoke("media_seek", {{"positionMs", -1}}).ok, false) << "arguments come first";
}

}  // namespace
}  // namespace tirvane_lib
