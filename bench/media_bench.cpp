// What the music poll costs the core: one get_media_info through the command bridge, every
// second, with a real player (mpv) on a private bus. Process CPU time counts our threads only,
// not the player's answers.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "fakes/fake_bus_service.h"
#include "fakes/fake_reply.h"
#include "fakes/mpv_player.h"
#include "features.h"

namespace tirvane_lib {
namespace {

Json media_info() {
  auto reply = std::make_shared<fakes::FakeReply>();
  shell::Request request{"get_media_info", Json::object(), "main", nullptr, reply};
  invoke_handler(request);
  const auto answer = reply->wait();
  return answer && answer->ok ? answer->payload : Json();
}

struct PlayingTone {
  PlayingTone() {
    char pattern[] = "/tmp/tirvane-bench-XXXXXX";
    if (!fakes::MpvPlayer::installed() || !bus.up() || !::mkdtemp(pattern)) return;
    dir = pattern;
    // Before the first call: the backend reads the address once, when it connects.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    fakes::MpvPlayer::write_tone(dir / "tone.wav");
    player = std::make_unique<fakes::MpvPlayer>(dir / "tone.wav", bus.address());
    for (int i = 0; i < 200 && !playing; ++i) {
      const Json info = media_info();
      playing = info.is_object() && info["is_playing"] == true && info["album"] != "";
      if (!playing) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ~PlayingTone() {
    player.reset();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  fakes::PrivateBus bus;
  std::filesystem::path dir;
  std::unique_ptr<fakes::MpvPlayer> player;
  bool playing = false;
};

void BM_GetMediaInfo(benchmark::State& state) {
  static PlayingTone tone;
  if (!tone.playing) {
    state.SkipWithError("mpv with mpv-mpris and dbus-daemon are needed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(media_info());
}
BENCHMARK(BM_GetMediaInfo)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace tirvane_lib
