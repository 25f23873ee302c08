// The cost of one kept record on its way to the log file (standard output off).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "log/log.h"

namespace {

using namespace tirvane_lib;

// Times two logger paths: an info record going to a file in a fresh temporary folder, and a debug
// record sent without any init of its own. Folder, init and cleanup stay outside the timed loops,
// so only the logging calls are measured.
void BM_LogRecordToFile(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "tirvane-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  if (auto started = logging::init({.dir = dir, .to_stdout = false}); !started) {
    state.SkipWithError(started.error().c_str());
    return;
  }
  int n = 0;
  for (auto _ : state)
    logging::info("tirvane_lib::commands::fetch", "request {} done in {} ms", ++n, 42);
  // The logger stops before its folder is deleted.
  logging::shutdown();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LogRecordToFile);

void BM_DroppedDebugRecord(benchmark::State& state) {
  for (auto _ : state) logging::debug("tirvane_lib::mouse_hook", "pointer at {},{}", 10, 20);
}
BENCHMARK(BM_DroppedDebugRecord);

}  // namespace
