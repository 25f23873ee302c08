/*
 * Drives StatsSampler with fake counters and a clock moved by hand, so the expected rates are
 * plain arithmetic. A test fills the memory, CPU or link counters of its Rig, samples once for a
 * baseline, changes the counters and samples again. Network and CPU figures come from the
 * difference between two samples, so that order matters, while memory is right from the first one.
 * The last test stands apart and ties the install kind to the packaging flag.
 */
#include "commands/system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fakes/fake_platform.h"
#include "shell/packaging.h"

namespace tirvane_lib::commands {
namespace {

using namespace std::chrono_literals;
using platform::IfCounters;

constexpr std::uint64_t kGiB = 1ull << 30;

// The sampler's clock captures `this`, so a Rig has to stay where it was built: a moved one would
// go on reading the old object's `now`.
struct Rig {
  Rig() {
    auto owned = std::make_unique<fakes::FakeCounters>();
    // Borrowed before the move below empties `owned`; good only while the sampler lives.
    counters = owned.get();
    // Total, then available: 16 - 4 = 12 GiB used, which is 75 %.
    counters->mem = {16 * kGiB, 4 * kGiB};
    sampler = std::make_unique<StatsSampler>(std::move(owned), [this] { return now; });
  }
  fakes::FakeCounters* counters;
  std::chrono::steady_clock::time_point now{};
  std::unique_ptr<StatsSampler> sampler;
};

IfCounters link(std::string name, std::uint32_t index, std::uint64_t rx, std::uint64_t tx,
                bool physical = true) {
  return {std::move(name), index, rx, tx, false, physical};
}

TEST(StatsSampler, MemoryFiguresAndTheJsonRecord) {
  Rig rig;
  const auto stats = rig.sampler->sample();
  EXPECT_EQ(stats.ram_used_gb, 12.0f);
  EXPECT_EQ(stats.ram_total_gb, 16.0f);
  EXPECT_EQ(stats.ram_percent, 75.0f);
  EXPECT_EQ(
      Json(stats).dump(),
      R"({"cpu_percent":0.0,"ram_percent":75.0,"ram_used_gb":12.0,"ram_total_gb":16.0,"gpu_percent":null,"net_download_mbps":0.0,"net_upload_mbps":0.0})");

  // A total of zero has to give 0 %, not the NaN of 0 / 0.
  rig.counters->mem = {0, 0};
  EXPECT_EQ(rig.sampler->sample().ram_percent, 0.0f);
}

TEST(StatsSampler, RatesFollowTheCountersOverTheInjectedClock) {
  Rig rig;
  auto& list = rig.counters->list;
  list = {link("eth0", 2, 1'000'000, 0), {"lo", 1, 0, 0, true, false}};
  EXPECT_EQ(rig.sampler->sample().net_download_mbps, 0.0f) << "first sample";

  rig.now += 2s;
  list = {link("eth0", 2, 3'500'000, 250'000), {"lo", 1, 9'000'000, 9'000'000, true, false}};
  auto stats = rig.sampler->sample();
  // In megabits: 2,500,000 bytes x 8 / 2 s = 10 million bits a second.
  EXPECT_FLOAT_EQ(stats.net_download_mbps, 10.0f) << "2.5 MB over 2 s; loopback not counted";
  EXPECT_FLOAT_EQ(stats.net_upload_mbps, 1.0f);

  // No time passed: no rate, whatever the counters say.
  list = {link("eth0", 2, 4'000'000, 250'000)};
  EXPECT_EQ(rig.sampler->sample().net_download_mbps, 0.0f);

  // A counter going back (a reset) adds nothing; a new adapter starts from its baseline.
  rig.now += 1s;
  list = {link("eth0", 2, 10, 10), link("wlan0", 3, 5'000'000, 0)};
  EXPECT_EQ(rig.sampler->sample().net_download_mbps, 0.0f);
  rig.now += 1s;
  list = {link("eth0", 2, 125'010, 10), link("wlan0", 3, 5'125'000, 0)};
  // 125,000 bytes on each link in 1 s is 1 + 1; eth0 counts from 10, its value after the reset.
  EXPECT_FLOAT_EQ(rig.sampler->sample().net_download_mbps, 2.0f);
}

TEST(StatsSampler, StackedVirtualLinksAreNotCountedTwice) {
  Rig rig;
  auto& list = rig.counters->list;
  const auto at = [&](std::uint64_t n) {
    return std::vector<IfCounters>{link("eth0", 2, n, 0), link("br0", 4, n, 0, false),
                                   link("tun0", 5, n, 0, false)};
  };
  list = at(0);
  rig.sampler->sample();
  rig.now += 1s;
  list = at(125'000);
  // Counting all three links would give 3.
  EXPECT_FLOAT_EQ(rig.sampler->sample().net_download_mbps, 1.0f);

  // Virtual links only (a container): those are what there is to count.
  Rig container;
  container.counters->list = {link("veth0", 7, 0, 0, false)};
  container.sampler->sample();
  container.now += 1s;
  container.counters->list = {link("veth0", 7, 250'000, 0, false)};
  EXPECT_FLOAT_EQ(container.sampler->sample().net_download_mbps, 2.0f);
}

TEST(StatsSampler, CpuFromTheTickDifference) {
  Rig rig;
  rig.counters->cpu_times = {100, 1000};
  EXPECT_EQ(rig.sampler->sample().cpu_percent, 0.0f);
  rig.counters->cpu_times = {400, 2000};
  // Busy ticks, then total: 300 of 1000 is 30 %.
  EXPECT_FLOAT_EQ(rig.sampler->sample().cpu_percent, 30.0f);
}

TEST(StatsSampler, AFaultAnswersZerosAndStartsOver) {
  Rig rig;
  rig.counters->list = {link("eth0", 2, 0, 0)};
  rig.sampler->sample();
  rig.counters->throw_next = true;
  rig.now += 1s;
  EXPECT_EQ(rig.sampler->sample(), SystemStats{});
  // The next sample is a fresh baseline, and the one after has rates again.
  rig.now += 1s;
  rig.counters->list = {link("eth0", 2, 125'000, 0)};
  // Had the baseline from before the fault been kept, 125,000 bytes would show as a rate here.
  EXPECT_EQ(rig.sampler->sample().net_download_mbps, 0.0f);
  rig.now += 1s;
  rig.counters->list = {link("eth0", 2, 250'000, 0)};
  EXPECT_FLOAT_EQ(rig.sampler->sample().net_download_mbps, 1.0f);
}

TEST(StatsSampler, ConcurrentPollersShareOneSampler) {
  Rig rig;
  rig.counters->list = {link("eth0", 2, 0, 0)};
  std::atomic<int> bad{0};
  // Mismatches go into an atomic and are asserted after the joins; nothing changes the counters
  // meanwhile, so 75 is the only right answer.
  auto poll = [&] {
    for (int i = 0; i < 1000; ++i)
      if (rig.sampler->sample().ram_percent != 75.0f) ++bad;
  };
  std::thread a(poll), b(poll);
  a.join();
  b.join();
  EXPECT_EQ(bad, 0);
}

TEST(InstallKind, FollowsThePackagedFlag) {
  EXPECT_EQ(install_kind(), shell::is_packaged() ? "store" : "direct");
}

}  // namespace
}  // namespace tirvane_lib::commands
