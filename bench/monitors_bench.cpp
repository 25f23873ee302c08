// What the lintel's polls cost: one sample and one audio reading through the command bridge,
// every 0.5 to 2 s. Process CPU time counts the pool thread that does the work.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "fakes/fake_reply.h"
#include "fakes/sound_server.h"
#include "features.h"

namespace tirvane_lib {
namespace {

bool invoke_and_wait(const char* name) {
  auto reply = std::make_shared<fakes::FakeReply>();
  shell::Request request{name, Json::object(), "main", nullptr, reply};
  invoke_handler(request);
  const auto answer = reply->wait();
  return answer && answer->ok;
}

// The audio poll against a real server: a private one with a null sink, where pulseaudio is
// installed (the machine's own default otherwise).
struct SoundServerForBench {
  SoundServerForBench() {
    if (!std::filesystem::exists("/usr/bin/pulseaudio")) return;
    char pattern[] = "/tmp/tirvane-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return;
    dir = pattern;
    server = std::make_unique<fakes::PrivateSoundServer>(dir);
    if (server->ready()) ::setenv("PULSE_SERVER", server->server().c_str(), 1);
  }
  ~SoundServerForBench() {
    server.reset();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::unique_ptr<fakes::PrivateSoundServer> server;
};

void BM_GetSystemStats(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(invoke_and_wait("get_system_stats"));
}
BENCHMARK(BM_GetSystemStats)->MeasureProcessCPUTime()->UseRealTime();

void BM_GetAudioInfo(benchmark::State& state) {
  static SoundServerForBench sound;
  if (!invoke_and_wait("get_audio_info")) state.SetLabel("no sound server: failure path");
  for (auto _ : state) benchmark::DoNotOptimize(invoke_and_wait("get_audio_info"));
}
BENCHMARK(BM_GetAudioInfo)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace tirvane_lib
