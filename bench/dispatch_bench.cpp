/*
 * Measures two parts of command dispatch with Google Benchmark: finding a command name in the name
 * table, and decoding JSON arguments into a typed handler call. The lookup cases differ in the
 * names they pass to one shared loop. Inputs are built before the timed loops, and results go
 * through DoNotOptimize so that the compiler cannot drop the work.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fakes/command_names.h"
#include "shell/command.h"

namespace tirvane_lib::shell {
namespace {

void match_all(benchmark::State& state, const std::vector<std::string>& names) {
  for (auto _ : state) {
    for (const auto& name : names) benchmark::DoNotOptimize(fakes::kNameTable.find(name));
  }
  // Counts single lookups, so lists of different lengths compare by items per second: 1000
  // iterations over 10 names are 10000 items.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}

void BM_MatchHits(benchmark::State& state) {
  match_all(state, {fakes::kCommandNames.begin(), fakes::kCommandNames.end()});
}
BENCHMARK(BM_MatchHits);

// Same length as a real name, differing in one letter at the end or in case at the start.
void BM_MatchNearMisses(benchmark::State& state) {
  std::vector<std::string> names;
  for (std::string_view name : fakes::kCommandNames) {
    std::string last(name), first(name);
    // Picks 'y' when the name already ends in 'x', so the copy always differs from the original.
    last.back() = last.back() == 'x' ? 'y' : 'x';
    // Relies on the name starting with a lower-case ASCII letter: 'g' - 'a' + 'A' is 'G'.
    first.front() = static_cast<char>(first.front() - 'a' + 'A');
    names.push_back(last);
    names.push_back(first);
  }
  match_all(state, names);
}
BENCHMARK(BM_MatchNearMisses);

void BM_MatchWrongLengths(benchmark::State& state) {
  std::vector<std::string> names;
  // Includes the empty name and lengths close to one another, as well as far longer ones.
  for (std::size_t length : {0, 3, 7, 23, 25, 28, 29, 31, 64, 200}) names.emplace_back(length, 'a');
  match_all(state, names);
}
BENCHMARK(BM_MatchWrongLengths);

void BM_DecodeArgs(benchmark::State& state) {
  const Request request{"bench_command",
                        Json{{"enabled", true},
                             {"aumid", "org.example.Terminal"},
                             {"webSite", nullptr},
                             {"paths", {"/home/a/one.txt", "/home/a/two.png"}},
                             {"width", 820},
                             {"positionMs", 123456789},
                             {"level", 0.5},
                             {"x", 10}},
                        "main", nullptr, nullptr};
  for (auto _ : state) {
    // The arg list follows the handler's parameter order, not the order of the JSON keys.
    // "webSite" is null for the optional parameter, and "x" is a JSON integer read as a double.
    auto result = call(
        request,
        [](bool enabled, const std::string& aumid, const std::optional<std::string>& site,
           const std::vector<std::string>& paths, std::uint32_t width, std::uint64_t position,
           float level, double x) {
          benchmark::DoNotOptimize(enabled);
          benchmark::DoNotOptimize(aumid.data());
          benchmark::DoNotOptimize(site.has_value());
          benchmark::DoNotOptimize(paths.data());
          // One sum uses all four numbers, so none of their conversions can be discarded.
          benchmark::DoNotOptimize(width + position + level + x);
        },
        arg<bool>("enabled"), arg<std::string>("aumid"), arg<std::optional<std::string>>("webSite"),
        arg<std::vector<std::string>>("paths"), arg<std::uint32_t>("width"),
        arg<std::uint64_t>("positionMs"), arg<float>("level"), arg<double>("x"));
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DecodeArgs);

void BM_DecodeArgFailure(benchmark::State& state) {
  // 1.5 is not a whole number, so it has no exact std::uint32_t value; this times the path where
  // an argument does not fit its type.
  const Request request{"resize_window", Json{{"width", 1.5}}, "main", nullptr, nullptr};
  for (auto _ : state) {
    benchmark::DoNotOptimize(call(
        request, [](std::uint32_t) {}, arg<std::uint32_t>("width")));
  }
}
BENCHMARK(BM_DecodeArgFailure);

}  // namespace
}  // namespace tirvane_lib::shell
