// A real player from Debian (mpv with its MPRIS script) playing a sound file made here, read and
// steered through the program's own commands on a private bus.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "commands/support.h"
#include "fakes/fake_bus_service.h"
#include "fakes/fake_reply.h"
#include "invoke.h"
#include "shell/test_support.h"

extern char** environ;

namespace tirvane_lib {
namespace {

constexpr const char* kMprisScript = "/usr/lib/mpv-mpris/mpris.so";

// 20 s of a 440 Hz tone as 8 kHz mono WAV, titled in its INFO chunk.
void write_tone(const std::filesystem::path& file) {
  const auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); };
  const auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<char*>(&v), 2); };
  const auto chunk = [&](const char* id, std::string body) {
    if (body.size() % 2) body += '\0';
    return std::string(id, 4) + u32(static_cast<std::uint32_t>(body.size())) + body;
  };
  const auto text = [](const char* s) { return std::string(s, std::strlen(s) + 1); };
  std::string samples;
  for (int i = 0; i < 8000 * 20; ++i)
    samples += u16(static_cast<std::uint16_t>(std::lround(3000 * std::sin(i * 2 * M_PI * 440 / 8000))));
  const std::string info = "INFO" + chunk("INAM", text("Test Tone")) +
                           chunk("IART", text("Tirvane Band")) + chunk("IPRD", text("Sine Album"));
  const std::string body = "WAVE" + chunk("fmt ", u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) + u16(16)) +
                           chunk("LIST", info) + chunk("data", samples);
  std::ofstream(file, std::ios::binary) << "RIFF" << u32(static_cast<std::uint32_t>(body.size())) << body;
}

fakes::Answer invoke(const char* name, Json args = Json::object()) {
  auto reply = std::make_shared<fakes::FakeReply>();
  shell::Request request{name, std::move(args), "main", nullptr, reply};
  EXPECT_TRUE(invoke_handler(request)) << name;
  return reply->wait().value_or(fakes::Answer::rejected("never answered"));
}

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
  gchar* mpv = g_find_program_in_path("mpv");
  const bool have = mpv && std::filesystem::exists(kMprisScript);
  g_free(mpv);
  if (!have) GTEST_SKIP() << "mpv and mpv-mpris are not installed (scripts/setup installs them)";
  fakes::PrivateBus bus;
  if (!bus.up()) GTEST_SKIP() << "dbus-daemon is not installed";
  // The program's own backend finds the session bus through the environment.
  tirvane_test::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address());
  tirvane_test::TempDir dir;
  const auto tone = dir.path() / "tone.wav";
  write_tone(tone);

  const std::string script = std::string("--script=") + kMprisScript;
  const char* argv[] = {"mpv", "--no-config", script.c_str(), "--no-video", "--ao=null",
                        "--loop-file=inf", "--really-quiet", tone.c_str(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawnp(&pid, "mpv", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  struct Stop {
    pid_t pid;
    ~Stop() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } stop{pid};

  const Json playing =
      wait_for([](const Json& i) { return i["is_playing"] == true && i["album"] != ""; });
  EXPECT_EQ(playing["title"], "Test Tone");
  EXPECT_EQ(playing["artist"], "Tirvane Band");
  EXPECT_EQ(playing["album"], "Sine Album");
  EXPECT_EQ(playing["duration_ms"], 20'000);
  EXPECT_EQ(playing["source_app"], "mpv");
  EXPECT_TRUE(playing["album_art_base64"].is_null());

  EXPECT_EQ(invoke("media_play_pause"), fakes::Answer::resolved(nullptr));
  wait_for([](const Json& i) { return i["is_playing"] == false; });
  EXPECT_EQ(invoke("media_seek", {{"positionMs", 12'000}}), fakes::Answer::resolved(nullptr));
  // mpv lands near the asked position, not on it.
  const Json sought = wait_for([](const Json& i) { return i["position_ms"] >= 11'000; });
  EXPECT_LT(sought["position_ms"], 12'500) << "paused: the position stays where it was put";
  EXPECT_EQ(invoke("media_set_repeat", {{"mode", "none"}}), fakes::Answer::resolved(nullptr));
  wait_for([](const Json& i) { return i["repeat_mode"] == "none"; });
  EXPECT_EQ(invoke("media_set_repeat", {{"mode", "one"}}), fakes::Answer::resolved(nullptr));
  wait_for([](const Json& i) { return i["repeat_mode"] == "one"; });
  EXPECT_EQ(invoke("media_play_pause"), fakes::Answer::resolved(nullptr));
  wait_for([](const Json& i) { return i["is_playing"] == true && i["position_ms"] > 12'000; });

  EXPECT_EQ(invoke("media_seek", {{"positionMs", -1}}).ok, false) << "arguments come first";
}

}  // namespace
}  // namespace tirvane_lib
